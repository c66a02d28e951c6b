// Conversion between protocol positions and source positions. Protocol
// characters count UTF-16 code units of a line; source columns (qv::Pos)
// count characters (code points, an invalid byte counting as one); texts
// are scanned by bytes. Nothing else does arithmetic on columns.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qv/token.h"

namespace lsp {

// A protocol position: 0-based line, 0-based character in UTF-16 units.
struct Position {
  int64_t Line = 0;
  int64_t Character = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct Range {
  Position Start;
  Position End;
  friend bool operator==(const Range&, const Range&) = default;
};

// Calls f(start) for the byte offset of the start of each line that begins
// after `from`, in order, until f returns false. A line ends at a "\n" or
// at a "\r" that no "\n" follows (a "\r\n" is one break, after its "\n").
// Texts are looked at eight bytes at a time, so long texts of short lines
// split quickly.
template <class F>
void eachLineStart(std::string_view text, std::size_t from, F&& f);

// Offset in bytes within `line` of the UTF-16 position `units`: -1 when
// units is negative or falls inside a character; past the end of the line,
// the line's length plus the excess units, at most INT64_MAX (so callers
// that clamp or refuse a position past the end see it as such).
int64_t utf16ToByte(std::string_view line, int64_t units);
// Character index within `line` of the UTF-16 position `units`: -1 when
// negative or inside a character; past the end, the character count plus
// the excess units.
int64_t utf16ToChar(std::string_view line, int64_t units);
// UTF-16 units taken by the first `chars` characters of `line`; characters
// past the end count one unit each.
int64_t charsToUtf16(std::string_view line, int64_t chars);

// The protocol position of a source position on `text` as the lexer read
// it (lines broken at "\n", "\r\n" and a lone "\r"; a leading byte-order
// mark dropped). Line <= 0 gives (0, 0).
Position toProtocol(std::string_view text, qv::Pos p);

// Finds the lexer's line `line` (1-based) of a text: its bytes, without the
// line break. Past the last line: empty.
std::string_view sourceLine(std::string_view text, int line);

// The lexer's lines of one text, found in one pass, for callers that
// convert many positions of a document or look at one of its lines.
// Conversions continue from the previous one when it was on the same line
// and not further right, so positions asked in source order cost one pass
// over the text in all.
class SourceLines {
 public:
  explicit SourceLines(std::string_view text);
  std::size_t size() const { return starts_.size(); }
  // Line `line` (1-based) without its break; empty below 1 or past the end.
  std::string_view line(int64_t line) const;
  // As toProtocol(text, p).
  Position toProtocol(qv::Pos p);

 private:
  // Byte offset where line i + 1 ends, before its break.
  std::size_t end(std::size_t i) const;

  std::string_view text_;  // without the byte-order mark
  std::vector<std::size_t> starts_;  // bytes
  // Where the last conversion stopped: line, characters, bytes and units
  // into that line.
  int line_ = 0;
  int64_t chars_ = 0, units_ = 0;
  std::size_t off_ = 0;
};

// ---- internals of eachLineStart -------------------------------------------

namespace lines {
// One bit (the high bit of the byte) for each byte of w, read in memory
// order, that is a "\n" or a "\r"; exact, with no carry between bytes.
inline uint64_t breakBytes(uint64_t w) {
  constexpr uint64_t ones = 0x0101010101010101ULL, low7 = 0x7F7F7F7F7F7F7F7FULL;
  const auto zeros = [](uint64_t x) { return ~(((x & low7) + low7) | x) & ~low7; };
  return zeros(w ^ (ones * '\n')) | zeros(w ^ (ones * '\r'));
}
}  // namespace lines

template <class F>
void eachLineStart(std::string_view text, std::size_t from, F&& f) {
  const char* p = text.data();
  const std::size_t n = text.size();
  // The break byte at j: gives whether to go on.
  const auto brk = [&](std::size_t j) {
    if (p[j] == '\r' && j + 1 < n && p[j + 1] == '\n') return true;  // the "\n" ends the line
    return static_cast<bool>(f(j + 1));
  };
  std::size_t i = from;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      for (uint64_t m = lines::breakBytes(w); m != 0; m &= m - 1) {
        if (!brk(i + static_cast<std::size_t>(std::countr_zero(m)) / 8)) return;
      }
    }
  }
  for (; i < n; ++i) {
    if ((p[i] == '\n' || p[i] == '\r') && !brk(i)) return;
  }
}

// JSON forms: {"line", "character"} and {"start", "end"}.
nlohmann::ordered_json toJSON(const Position& p);
nlohmann::ordered_json toJSON(const Range& r);

}  // namespace lsp
