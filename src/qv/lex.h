// The lexer: a source text to its tokens, or its first lexical error.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qv/error.h"
#include "qv/token.h"

namespace qv {

// Storage of token lists. The list of a large text keeps its block for the
// next lex on the same thread: the server lexes a document again on every
// request, and a block of tens of megabytes taken anew from the allocator
// is mostly fresh pages that the kernel clears first, which costs more
// than the lexing. One block is kept per thread, up to kKeepMax bytes.
namespace tokenStore {
inline constexpr std::size_t kKeepMin = std::size_t{1} << 20;
inline constexpr std::size_t kKeepMax = std::size_t{64} << 20;
void* take(std::size_t bytes);
void give(void* p, std::size_t bytes);
}  // namespace tokenStore

template <class T>
struct tokenAllocator {
  using value_type = T;
  tokenAllocator() = default;
  template <class U>
  tokenAllocator(const tokenAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(tokenStore::take(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { tokenStore::give(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const tokenAllocator<U>&) const {
    return true;
  }
};

using TokenList = std::vector<Token, tokenAllocator<Token>>;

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

  TokenList tokens;  // ends with the end-of-file token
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
