// Conversions between UTF-16 protocol characters and source columns.
#include "lsp/position.h"

#include <gtest/gtest.h>

#include <limits>

namespace lsp {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// "aé😀b": a (1 byte, 1 unit), é (2 bytes, 1 unit), 😀 (4 bytes, 2 units), b.
const std::string_view kLine = "a\xC3\xA9\xF0\x9F\x98\x80" "b";

TEST(Utf16, ToBytesAndCharacters) {
  struct Case {
    int64_t units, byte, chr;
  } cases[] = {
      {0, 0, 0},   {1, 1, 1},   {2, 3, 2},    {3, -1, -1},  // inside the astral character
      {4, 7, 3},   {5, 8, 4},   {6, 9, 5},    {-1, -1, -1},
      {kMax, kMax, kMax - 1},  // far past the end: never overflows
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf16ToByte(kLine, c.units), c.byte) << c.units;
    EXPECT_EQ(utf16ToChar(kLine, c.units), c.chr) << c.units;
  }
}

TEST(Utf16, FromCharacters) {
  struct Case {
    int64_t chars, units;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 5}, {6, 7}, {kMax, kMax}};
  for (const Case& c : cases) EXPECT_EQ(charsToUtf16(kLine, c.chars), c.units) << c.chars;
}

TEST(Utf16, ToProtocolFollowsTheLexersLines) {
  // Lines break at "\n", "\r\n" and a lone "\r"; a leading byte-order mark is not counted.
  const std::string_view text = "\xEF\xBB\xBF\xC3\xA9x\r\n\xF0\x9F\x98\x80y\rz";
  EXPECT_EQ(toProtocol(text, {1, 2}), (Position{0, 1}));
  EXPECT_EQ(toProtocol(text, {2, 2}), (Position{1, 2}));
  EXPECT_EQ(toProtocol(text, {3, 1}), (Position{2, 0}));
  EXPECT_EQ(toProtocol(text, {0, 5}), (Position{0, 0}));
}

}  // namespace
}  // namespace lsp
