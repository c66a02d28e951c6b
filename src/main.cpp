// qel-lsp: the qel language server, on standard input and output.
int main() { return 0; }
