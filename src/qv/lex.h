// The lexer: a source text to its tokens, or its first lexical error.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "qv/error.h"
#include "qv/token.h"

namespace qv {

// The tokens of one text. Token literals view the source text given to Lex,
// or `owned` for string contents that had to be rewritten, so the source
// must outlive the result.
struct LexResult {
  std::vector<Token> tokens;  // ends with the end-of-file token
  std::deque<std::string> owned;
  ErrorPtr err;  // set: no tokens
};

LexResult Lex(std::string_view path, std::string_view src);

// One decoded UTF-8 character: its code point (-1 when the bytes at the
// offset are not valid UTF-8) and its width in bytes (1 when invalid).
struct Rune {
  int32_t cp;
  int width;
};
Rune decodeRune(std::string_view s, std::size_t off);

}  // namespace qv
