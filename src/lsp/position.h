// Conversion between protocol positions and source positions. Protocol
// characters count UTF-16 code units of a line; source columns (qv::Pos)
// count characters (code points, an invalid byte counting as one); texts
// are scanned by bytes. Nothing else does arithmetic on columns.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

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

// The lines of a text split at every "\n" (a "\r" before it stays in its
// line), found in one pass.
class Lines {
 public:
  explicit Lines(std::string_view text);
  std::size_t size() const { return starts_.size(); }
  std::string_view line(std::size_t i) const;
  // Byte offset of the start of line i.
  std::size_t start(std::size_t i) const { return starts_[i]; }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

// Offset in bytes within `line` of the UTF-16 position `units`: -1 when
// units is negative or falls inside a character; past the end of the line,
// the line's length plus the excess units (so callers that clamp or refuse
// a position past the end see it as such).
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
  std::string_view text_;  // without the byte-order mark
  std::vector<std::size_t> starts_, ends_;  // bytes; ends before the break
  // Where the last conversion stopped: line, characters, bytes and units
  // into that line.
  int line_ = 0;
  int64_t chars_ = 0, units_ = 0;
  std::size_t off_ = 0;
};

}  // namespace lsp
