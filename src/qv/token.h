// Token kinds, tokens and source positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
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

// The text of a token: a view of at most 4 GiB in 12 bytes aligned to 4,
// where a string_view takes 16 aligned to 8, so that a token takes 24
// bytes (a large text has millions of tokens, and their list is most of
// what lexing writes).
class TokenText {
 public:
  TokenText() = default;
  TokenText(std::string_view s) : n_(static_cast<uint32_t>(s.size())) {
    const char* p = s.data();
    std::memcpy(p_, &p, sizeof p);
  }
  TokenText(const char* s) : TokenText(std::string_view(s)) {}
  operator std::string_view() const { return {data(), n_}; }
  const char* data() const {
    const char* p;
    std::memcpy(&p, p_, sizeof p);
    return p;
  }
  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  friend bool operator==(TokenText a, std::string_view b) { return std::string_view(a) == b; }
  friend std::ostream& operator<<(std::ostream& os, TokenText t) { return os << std::string_view(t); }

 private:
  unsigned char p_[sizeof(const char*)] = {};
  uint32_t n_ = 0;
};

// One lexical token. Lit views the source text or a keyword's spelling, or
// the lexer's owned contents for strings, so it stays valid as long as the
// source text and the token list do.
struct Token {
  Kind kind = Kind::EOF_;
  TokenText Lit;
  int Line = 0;
  int Col = 0;

  Pos pos() const { return Pos{Line, Col}; }
  // Lit when set (and not end of file or newline), else the kind's form.
  std::string String() const;
};

}  // namespace qv
