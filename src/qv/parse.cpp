#include "qv/parse.h"

#include "qv/lex.h"

namespace qv {

// Placeholder until the parser lands: lexes, and gives an empty file.
ParseResult Parse(Arena& arena, std::string_view path, std::string_view src) {
  LexResult lx = Lex(path, src);
  if (lx.err) return {nullptr, lx.err};
  File* f = arena.make<File>();
  f->Path = std::string(path);
  return {f, nullptr};
}

Parsed Parse(std::string_view path, std::string_view src) {
  Parsed out;
  out.arena = std::make_unique<Arena>();
  ParseResult r = Parse(*out.arena, path, src);
  out.file = r.file;
  out.err = r.err;
  return out;
}

}  // namespace qv
