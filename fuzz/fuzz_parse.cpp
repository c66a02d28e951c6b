// Arbitrary bytes through the lexer and the parser.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "lsp/hover_text.h"
#include "qv/lex.h"
#include "qv/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view src(reinterpret_cast<const char*>(data), size);
  qv::LexResult lx = qv::Lex("f.qv", src);
  if (!lx.err && (lx.tokens.empty() || lx.tokens.back().kind != qv::Kind::EOF_)) __builtin_trap();
  if (lx.err && !lx.tokens.empty()) __builtin_trap();
  qv::Parsed p = qv::Parse("f.qv", src);
  if ((p.file == nullptr) == (p.err == nullptr)) __builtin_trap();  // exactly one of them
  if (p.err && (p.err->Line < 1 || p.err->Col < 1 || p.err->Path != "f.qv")) __builtin_trap();
  // A lexical error is the parse's error too.
  if (lx.err && (!p.err || p.err->Text() != lx.err->Text())) __builtin_trap();
  // The tree owns its texts: declarations still print once the text
  // parsed (a heap copy, so a stale view is caught) is gone.
  if (p.file) {
    auto copy = std::make_unique<char[]>(size);
    std::memcpy(copy.get(), data, size);
    qv::Parsed q = qv::Parse("f.qv", std::string_view(copy.get(), size));
    copy.reset();
    if (!q.file) __builtin_trap();
    std::string out;
    for (const qv::Import& im : q.file->Imports) out += im.Name + im.Path;
    for (const qv::Struct* s : q.file->Structs) lsp::writeStructSig(out, *s);
    for (const qv::Iface* i : q.file->Ifaces) lsp::writeIfaceSig(out, *i);
    for (const qv::Fn* fn : q.file->Decls) lsp::writeFnSig(out, *fn);
  }
  return 0;
}
