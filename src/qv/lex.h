// The lexer: a source text to its tokens, or its first lexical error.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qv/error.h"
#include "qv/token.h"

namespace qv {

// The tokens of one text. Token literals view the source text given to Lex,
// or `owned` for string contents that had to be rewritten, so the source
// must outlive the result. Move-only: each owned text sits in its own heap
// block, so moving the result keeps the literals valid, and a copy (which
// would leave them viewing the original) cannot be made.
struct LexResult {
  LexResult() = default;
  LexResult(LexResult&&) noexcept = default;
  LexResult& operator=(LexResult&&) noexcept = default;
  LexResult(const LexResult&) = delete;
  LexResult& operator=(const LexResult&) = delete;

  std::vector<Token> tokens;  // ends with the end-of-file token
  std::vector<std::unique_ptr<const std::string>> owned;
  ErrorPtr err;  // set: no tokens
};

LexResult Lex(std::string_view path, std::string_view src);

// One decoded UTF-8 character: its code point (-1 when the bytes at the
// offset are not valid UTF-8) and its width in bytes (1 when invalid, 0 at
// or past the end of the text).
struct Rune {
  int32_t cp;
  int width;
};
Rune decodeRune(std::string_view s, std::size_t off);
// Appends the UTF-8 encoding of a code point.
void appendRune(std::string& out, int32_t cp);

}  // namespace qv
