// The one-pass line table: lexer lines and source-to-protocol positions,
// asked in any order on one table.
#include <gtest/gtest.h>

#include "lsp/position.h"

namespace lsp {
namespace {

// "\r\n", a lone "\r" and "\n" all end lines; the byte-order mark is not
// part of line 1.
constexpr std::string_view kText = "\xEF\xBB\xBF" "a\r\nb\xC3\xA9\rc\xF0\x9F\x98\x80" "d\n";

TEST(SourceLines, Lines) {
  const SourceLines lines(kText);
  EXPECT_EQ(lines.size(), 4u);
  const struct {
    int64_t line;
    std::string_view want;
  } rows[] = {
      {0, ""}, {1, "a"}, {2, "b\xC3\xA9"}, {3, "c\xF0\x9F\x98\x80" "d"}, {4, ""}, {5, ""}, {-3, ""},
  };
  for (const auto& r : rows) EXPECT_EQ(lines.line(r.line), r.want) << "line " << r.line;
}

TEST(SourceLines, ToProtocolInAnyOrder) {
  SourceLines lines(kText);
  // In the order given: forwards on one line, back on it, across lines.
  const struct {
    qv::Pos pos;
    Position want;
  } rows[] = {
      {{3, 1}, {2, 0}},  // c
      {{3, 2}, {2, 1}},  // the astral character, two units
      {{3, 3}, {2, 3}},  // d
      {{3, 6}, {2, 6}},  // past the end: one unit per character
      {{3, 2}, {2, 1}},  // back on the same line
      {{2, 3}, {1, 2}},  // after é (one unit)
      {{1, 1}, {0, 0}},  // the byte-order mark is not counted
      {{1, 2}, {0, 1}},
      {{9, 4}, {8, 3}},  // past the last line
      {{0, 5}, {0, 0}},
      {{2, 0}, {1, 0}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(lines.toProtocol(r.pos), r.want) << r.pos.Line << ":" << r.pos.Col;
    EXPECT_EQ(toProtocol(kText, r.pos), r.want) << r.pos.Line << ":" << r.pos.Col;
  }
}

}  // namespace
}  // namespace lsp
