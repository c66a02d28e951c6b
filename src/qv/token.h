// Token kinds, tokens and source positions.
#pragma once

#include <cstddef>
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

namespace detail {

// The keyword table: open addressing over a cheap hash of the length and the
// first and last letters, built at compile time. Every identifier goes
// through it, so it must not cost more than a few compares.
class keywordTable {
 public:
  constexpr keywordTable() {
#define KEYWORD(name, text) insert(text, Kind::name);
#include "qv/tokens.def"
  }

  constexpr Kind find(std::string_view w) const {
    if (w.size() < kMinLen || w.size() > kMaxLen) return Kind::Ident;
    for (std::size_t i = hash(w);; i = (i + 1) % kSlots) {
      const Slot& s = slots_[i];
      if (s.word.empty()) return Kind::Ident;
      if (s.word == w) return s.kind;
    }
  }

 private:
  static constexpr std::size_t kSlots = 128;  // > 2 x the 25 keywords
  static constexpr std::size_t kMinLen = 2, kMaxLen = 9;
  struct Slot {
    std::string_view word;
    Kind kind = Kind::Ident;
  };

  static constexpr std::size_t hash(std::string_view w) {
    const auto first = static_cast<unsigned char>(w.front());
    const auto last = static_cast<unsigned char>(w.back());
    return (w.size() * 31 + first * 7 + last) % kSlots;
  }
  constexpr void insert(std::string_view w, Kind k) {
    std::size_t i = hash(w);
    while (!slots_[i].word.empty()) i = (i + 1) % kSlots;
    slots_[i] = Slot{w, k};
  }

  Slot slots_[kSlots] = {};
};

inline constexpr keywordTable kKeywords{};

}  // namespace detail

// The keyword kind of a word, or Kind::Ident.
inline Kind lookup(std::string_view word) { return detail::kKeywords.find(word); }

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
