#include "lsp/position.h"

#include <limits>

#include "qv/lex.h"

namespace lsp {
namespace {

// UTF-16 units of the character at the offset, and its width in bytes.
struct Unit {
  int units;
  int width;
};
Unit unitAt(std::string_view s, std::size_t off) {
  const qv::Rune r = qv::decodeRune(s, off);
  return {r.cp >= 0x10000 ? 2 : 1, r.width};
}

// a + b for b >= 0, held at the largest value instead of overflowing.
int64_t addSat(int64_t a, int64_t b) {
  return a > std::numeric_limits<int64_t>::max() - b ? std::numeric_limits<int64_t>::max() : a + b;
}

}  // namespace

int64_t utf16ToByte(std::string_view line, int64_t units) {
  if (units < 0) return -1;
  std::size_t off = 0;
  int64_t seen = 0;
  while (off < line.size() && seen < units) {
    const Unit u = unitAt(line, off);
    if (seen + u.units > units) return -1;
    seen += u.units;
    off += u.width;
  }
  return addSat(static_cast<int64_t>(off), units - seen);
}

int64_t utf16ToChar(std::string_view line, int64_t units) {
  if (units < 0) return -1;
  std::size_t off = 0;
  int64_t seen = 0, chars = 0;
  while (off < line.size() && seen < units) {
    const Unit u = unitAt(line, off);
    if (seen + u.units > units) return -1;
    seen += u.units;
    off += u.width;
    ++chars;
  }
  return addSat(chars, units - seen);
}

int64_t charsToUtf16(std::string_view line, int64_t chars) {
  std::size_t off = 0;
  int64_t units = 0, n = 0;
  while (off < line.size() && n < chars) {
    const Unit u = unitAt(line, off);
    units += u.units;
    off += u.width;
    ++n;
  }
  return addSat(units, chars > n ? chars - n : 0);
}

std::string_view sourceLine(std::string_view text, int line) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // Start and end of the line, ends after its break.
  std::size_t start = 0, end = std::string_view::npos;
  int at = 1;
  eachLineStart(text, 0, [&](std::size_t s) {
    if (at >= line) {
      end = s;
      return false;
    }
    ++at;
    start = s;
    return true;
  });
  if (at < line) return {};
  if (end == std::string_view::npos) return text.substr(start);
  // Without the break: "\n", "\r" or "\r\n".
  --end;
  if (text[end] == '\n' && end > start && text[end - 1] == '\r') --end;
  return text.substr(start, end - start);
}

SourceLines::SourceLines(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  text_ = text;
  // About one line in 32 bytes to begin with; the list grows from there.
  starts_.reserve(text.size() / 32 + 1);
  starts_.push_back(0);
  eachLineStart(text, 0, [this](std::size_t s) {
    starts_.push_back(s);
    return true;
  });
}

std::size_t SourceLines::end(std::size_t i) const {
  if (i + 1 == starts_.size()) return text_.size();
  // The break before the next line: "\n", "\r" or "\r\n".
  std::size_t e = starts_[i + 1] - 1;
  if (text_[e] == '\n' && e > starts_[i] && text_[e - 1] == '\r') --e;
  return e;
}

std::string_view SourceLines::line(int64_t line) const {
  if (line < 1 || line > static_cast<int64_t>(starts_.size())) return {};
  const std::size_t i = static_cast<std::size_t>(line - 1);
  return text_.substr(starts_[i], end(i) - starts_[i]);
}

Position SourceLines::toProtocol(qv::Pos p) {
  if (p.Line <= 0) return {0, 0};
  const int64_t want = p.Col > 0 ? p.Col - 1 : 0;  // characters
  if (p.Line > static_cast<int64_t>(starts_.size())) return {p.Line - 1, want};
  if (p.Line != line_ || want < chars_) {
    line_ = p.Line;
    chars_ = units_ = 0;
    off_ = starts_[static_cast<std::size_t>(p.Line - 1)];
  }
  const std::size_t end = this->end(static_cast<std::size_t>(p.Line - 1));
  while (off_ < end && chars_ < want) {
    const Unit u = unitAt(text_, off_);
    units_ += u.units;
    off_ += u.width;
    ++chars_;
  }
  // Characters past the end of the line count one unit each.
  return {p.Line - 1, units_ + (want - chars_)};
}

Position toProtocol(std::string_view text, qv::Pos p) {
  if (p.Line <= 0) return {0, 0};
  const std::string_view line = sourceLine(text, p.Line);
  return {p.Line - 1, charsToUtf16(line, p.Col > 0 ? p.Col - 1 : 0)};
}

nlohmann::ordered_json toJSON(const Position& p) {
  nlohmann::ordered_json j;
  j["line"] = p.Line;
  j["character"] = p.Character;
  return j;
}

nlohmann::ordered_json toJSON(const Range& r) {
  nlohmann::ordered_json j;
  j["start"] = toJSON(r.Start);
  j["end"] = toJSON(r.End);
  return j;
}

}  // namespace lsp
