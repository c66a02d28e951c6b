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

// The keyword table: one slot per keyword, chosen by the first two letters
// and the length, so that a word costs one slot and one compare (every name
// goes through it). The slot function is checked at compile time to give
// each keyword its own slot; a new keyword that collides stops the build,
// and the factors in slotOf must then be chosen anew.
class keywordTable {
 public:
  static constexpr std::size_t kSlots = 64;
  static constexpr std::size_t kMinLen = 2, kMaxLen = 15;
  // A keyword padded with zero bytes to 16, so that the lexer can compare
  // it in one vector step; len 0 marks an empty slot.
  struct alignas(16) Slot {
    char text[16] = {};
    uint8_t len = 0;
    Kind kind = Kind::Ident;
  };

  constexpr keywordTable() {
#define KEYWORD(name, text) insert(text, Kind::name);
#include "qv/tokens.def"
  }

  static constexpr std::size_t slotOf(unsigned char first, unsigned char second, std::size_t len) {
    return (first + 3 * std::size_t{second} + 2 * len) % kSlots;
  }
  constexpr const Slot& at(std::size_t i) const { return slots_[i]; }

  constexpr Kind find(std::string_view w) const {
    if (w.size() < kMinLen || w.size() > kMaxLen) return Kind::Ident;
    const auto first = static_cast<unsigned char>(w[0]), second = static_cast<unsigned char>(w[1]);
    const Slot& s = slots_[slotOf(first, second, w.size())];
    if (s.len != w.size() || std::string_view(s.text, s.len) != w) return Kind::Ident;
    return s.kind;
  }

 private:
  constexpr void insert(std::string_view w, Kind k) {
    if (w.size() < kMinLen || w.size() > kMaxLen) throw "keyword length out of range";
    Slot& s = slots_[slotOf(static_cast<unsigned char>(w[0]), static_cast<unsigned char>(w[1]), w.size())];
    if (s.len != 0) throw "two keywords share a slot";
    for (std::size_t i = 0; i < w.size(); ++i) s.text[i] = w[i];
    s.len = static_cast<uint8_t>(w.size());
    s.kind = k;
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
