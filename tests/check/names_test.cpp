// The name order must be exactly the byte order of std::string (walks and
// the reports that follow them depend on it), and the flat index of the
// named tables must find every name it holds and no other, however it grew.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "check/named_table.h"
#include "check/names.h"

namespace {

using check::nameLess;

int sign(int v) { return (v > 0) - (v < 0); }

// -1, 0 or 1 as nameLess orders a and b.
int order(const std::string& a, const std::string& b) {
  const nameLess less;
  return less(a, b) ? -1 : less(b, a) ? 1 : 0;
}

TEST(Names, OrderIsByteOrder) {
  using namespace std::string_literals;
  // Prefixes, equal heads, NULs and bytes above 0x7f on both sides of the
  // eight-byte head.
  const std::vector<std::string> words = {
      "",          "a",          "ab",         "a\0"s,       "a\0b"s,      "abcdefg",   "abcdefgh",
      "abcdefghi", "abcdefgh\0"s, "abcdefgg",   "abcdefgi",   "abcdefghij", "abcdefghiz", "\xff",
      "\x7f",      "a\xff",      "abcdefg\xff", "abcdefgh\xff", "p.next",   "p.nums",    "p.next.next",
      "Box[Node1]", "Box[Node12]", "Box[Node2]", "\0\0\0\0\0\0\0\0"s, "\0\0\0\0\0\0\0"s};
  for (const std::string& a : words) {
    for (const std::string& b : words) {
      EXPECT_EQ(order(a, b), sign(a.compare(b))) << '"' << a << "\" vs \"" << b << '"';
    }
  }
}

TEST(Names, OrderMatchesOnRandomTexts) {
  std::mt19937 rng(7);
  // Few letters, so that long common prefixes are frequent.
  const std::string alphabet = std::string("ab.[]\0\xfe", 7);
  auto text = [&] {
    std::string s(rng() % 20, ' ');
    for (char& ch : s) ch = alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::string a = text(), b = rng() % 4 == 0 ? a + text() : text();
    ASSERT_EQ(order(a, b), sign(a.compare(b))) << i;
  }
}

TEST(Names, FlatIndexFindsWhatItHolds) {
  check::namedTable<int> table;
  std::vector<std::string> held;
  for (int i = 0; i < 5000; ++i) {
    held.push_back("Node" + std::to_string(i));
    table[held.back()] = i;
    // Every name added so far is found at each growth of the index.
    if ((i & (i + 1)) == 0) {
      for (int j = 0; j <= i; ++j) ASSERT_EQ(table.at(held[j]), j) << held[j];
    }
  }
  EXPECT_EQ(table.size(), held.size());
  for (int i = 0; i < 5000; ++i) {
    EXPECT_TRUE(table.contains(held[i]));
    EXPECT_FALSE(table.contains("Node" + std::to_string(i) + "x"));
    EXPECT_FALSE(table.contains("Nod" + std::to_string(i)));
  }
  EXPECT_EQ(table.find("nowhere"), table.end());
  // A name added again keeps its entry.
  table["Node7"] = 70;
  EXPECT_EQ(table.size(), held.size());
  EXPECT_EQ(table.at("Node7"), 70);
  // Walks go in name order.
  std::string last;
  for (const auto& [name, _] : table) {
    EXPECT_LT(last, name);
    last = name;
  }
  // A copy has its own index over its own entries.
  check::namedTable<int> copy = table;
  copy["Node1"] = -1;
  EXPECT_EQ(table.at("Node1"), 1);
  EXPECT_EQ(copy.at("Node1"), -1);
  EXPECT_EQ(copy.size(), table.size());
}

}  // namespace
