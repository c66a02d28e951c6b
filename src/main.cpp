// qel-lsp: the qel language server, on standard input and output. It takes
// no arguments; only the message language comes from the environment.
#include <csignal>
#include <string>

#include "load/errstream.h"
#include "lsp/protocol.h"
#include "lsp/server.h"

int main() {
  // A write to an editor that has gone away must fail as a write, and end
  // the server with its fatal line, not kill it.
  std::signal(SIGPIPE, SIG_IGN);
  lsp::Server server = lsp::NewServer();
  lsp::FdSource in(0, "/dev/stdin");
  lsp::FdWriter out(1, "/dev/stdout");
  if (msg::Err err = server.Serve(in, out)) {
    load::writeErr("qel-lsp: " + err->Text() + "\n");
    return 1;
  }
  return 0;
}
