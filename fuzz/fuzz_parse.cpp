// Arbitrary bytes through the lexer and the parser.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qv/lex.h"
#include "qv/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view src(reinterpret_cast<const char*>(data), size);
  qv::LexResult lx = qv::Lex("f.qv", src);
  if (!lx.err && lx.tokens.empty()) __builtin_trap();  // always ends with end of file
  qv::Parsed p = qv::Parse("f.qv", src);
  if ((p.file == nullptr) == (p.err == nullptr)) __builtin_trap();  // exactly one of them
  if (p.err && p.err->Line < 1) __builtin_trap();                  // first errors are positioned
  return 0;
}
