// Token kinds, tokens and source positions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// What a token is; the values are part of the language's external form.
enum class Kind : int32_t {
#define TOKEN(name, text) name,
#include "qv/tokens.def"
  Count_
};

// Printed form of a kind; the words of kinds 0 to 4 and of unknown kinds
// follow the language in force.
std::string KindString(Kind k);
bool isKeyword(Kind k);
// The keyword kind of a word, or Kind::Ident.
Kind lookup(std::string_view word);

// A source position, 1-based; Col counts characters. Line 0 means none.
struct Pos {
  int Line = 0;
  int Col = 0;
  friend bool operator==(const Pos&, const Pos&) = default;
};

// One lexical token. Lit views the source text or a keyword's spelling, or
// the lexer's owned contents for strings, so it stays valid as long as the
// source text and the token list do.
struct Token {
  Kind kind = Kind::EOF_;
  std::string_view Lit;
  int Line = 0;
  int Col = 0;

  Pos pos() const { return Pos{Line, Col}; }
  // Lit when set (and not end of file or newline), else the kind's form.
  std::string String() const;
};

}  // namespace qv
