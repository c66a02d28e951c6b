// The line splitting that looks at eight bytes at a time: every break is
// found wherever it falls in a word, bytes that merely look like breaks
// once their high bit is dropped are not, and "\r\n" pairs split across
// two words stay one break.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lsp/document.h"
#include "lsp/position.h"

namespace lsp {
namespace {

// Byte by byte: the start of every line after the first.
std::vector<std::size_t> slowStarts(std::string_view t, std::size_t from) {
  std::vector<std::size_t> out;
  for (std::size_t i = from; i < t.size(); ++i) {
    if (t[i] == '\n' || (t[i] == '\r' && (i + 1 == t.size() || t[i + 1] != '\n'))) out.push_back(i + 1);
  }
  return out;
}

std::vector<std::size_t> starts(std::string_view t, std::size_t from) {
  std::vector<std::size_t> out;
  eachLineStart(t, from, [&](std::size_t s) {
    out.push_back(s);
    return true;
  });
  return out;
}

TEST(EachLineStart, Table) {
  const struct {
    std::string text;
    std::vector<std::size_t> want;
  } rows[] = {
      {"", {}},
      {"abcdefg\nabcdefg\n", {8, 16}},              // breaks ending the first and second words
      {"abcdefgh\nabcdefg\r\n", {9, 18}},           // starting the second word; "\r\n" across words
      {"abcdef\r\n", {8}},                          // "\r\n" ending a word
      {"abcdefg\r\nx", {9}},                        // "\r" ends a word, "\n" starts the next
      {"abcdefg\r", {8}},                           // a lone "\r" at the very end
      {"\r\r\n\n\r", {1, 3, 4, 5}},
      {"\x8A\x8D\x0B\x0C\xFF\xFE\x80\x00\x8A\x8D", {}},  // no break: high-bit and neighbouring bytes
      {"ab\x8A\ncd\x8D\rxyz\n\xFF\xFF\xFF\xFF\xFF\xFF\xFF\n", {4, 8, 12, 20}},
      {std::string(1000, 'x') + "\n" + std::string(13, 'y'), {1001}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(starts(r.text, 0), r.want) << testing::PrintToString(r.text);
    EXPECT_EQ(slowStarts(r.text, 0), r.want) << testing::PrintToString(r.text);
  }
}

// Texts over an alphabet of breaks, look-alikes and plain bytes, from
// every starting offset; and stopping early.
TEST(EachLineStart, MatchesAByteByByteSplit) {
  const char alphabet[] = {'a', '\n', '\r', '\x8A', '\x8D', '\x0B', '\xFF', '\0'};
  uint64_t s = 0x243F6A8885A308D3ULL;
  for (int n = 0; n < 400; ++n) {
    std::string t;
    for (int len = n % 40; len > 0; --len) {
      s ^= s << 13;
      s ^= s >> 7;
      s ^= s << 17;
      t += alphabet[s % sizeof alphabet];
    }
    for (std::size_t from = 0; from <= t.size(); ++from) {
      ASSERT_EQ(starts(t, from), slowStarts(t, from)) << testing::PrintToString(t) << " from " << from;
    }
    const std::vector<std::size_t> all = slowStarts(t, 0);
    std::vector<std::size_t> two;
    eachLineStart(t, 0, [&](std::size_t x) {
      two.push_back(x);
      return two.size() < 2;
    });
    EXPECT_EQ(two, std::vector<std::size_t>(all.begin(), all.begin() + std::min<std::size_t>(2, all.size())));
  }
}

// Lines, positions and edits far into a long text of short lines: line i
// (0-based) is "ab" ended by "\r\n", "éz" ended by a lone "\r", or ten
// digits ended by "\n", as i % 3 is 0, 1 or 2.
TEST(EachLineStart, LongTextUsers) {
  std::string t;
  for (int i = 0; i < 1000; ++i) t += i % 3 == 0 ? "ab\r\n" : i % 3 == 1 ? "\xC3\xA9z\r" : "0123456789\n";
  SourceLines lines(t);
  EXPECT_EQ(lines.size(), 1001u);
  const struct {
    int64_t line;  // 1-based
    std::string_view want;
  } rows[] = {{1, "ab"}, {2, "\xC3\xA9z"}, {998, "\xC3\xA9z"}, {999, "0123456789"}, {1000, "ab"}, {1001, ""}};
  for (const auto& r : rows) {
    EXPECT_EQ(lines.line(r.line), r.want) << r.line;
    EXPECT_EQ(sourceLine(t, static_cast<int>(r.line)), r.want) << r.line;
  }
  EXPECT_EQ(lines.toProtocol({998, 3}), (Position{997, 2}));
  // Line 997 starts after 332 groups of 19 bytes and one "ab\r\n".
  const int64_t l997 = 332 * 19 + 4;
  const struct {
    Position pos;
    int64_t want;
  } offsets[] = {
      {{997, 1}, l997 + 2},  // after é
      {{997, 2}, l997 + 3},  // the end of the line, before its lone "\r"
      {{997, 3}, -1},
      {{999, 3}, static_cast<int64_t>(t.size()) - 1},  // the "\r" of "\r\n" stays in its line
      {{999, 4}, -1},
      {{1000, 0}, static_cast<int64_t>(t.size())},
      {{1001, 0}, -1},
  };
  for (const auto& o : offsets) EXPECT_EQ(posToOffset(t, o.pos), o.want) << o.pos.Line << ":" << o.pos.Character;
  std::string e = t;
  EXPECT_TRUE(applyEdit(e, {999, 0}, {1000, 0}, ""));
  EXPECT_EQ(e, t.substr(0, t.size() - 4));
}

}  // namespace
}  // namespace lsp
