// Bodies far beyond ordinary code: an operator chain of 50,000 terms is
// one expression tree 50,000 nodes deep, checked in every place a
// statement takes a value.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "check/check_text.h"

namespace {

using checktest::checkText;

constexpr int kTerms = 50000;

// first, then kTerms - 1 times op and term.
std::string chain(const std::string& first, const std::string& op, const std::string& term) {
  std::string out = first;
  out.reserve(first.size() + (op.size() + term.size()) * kTerms);
  for (int i = 1; i < kTerms; ++i) out += op + term;
  return out;
}


TEST(DeepBody, OperatorChainInEveryStatement) {
  const std::string ints = chain("n", " + ", "n");
  const std::string bools = chain("b", " && ", "b");
  const std::string src = "func f(n int, b bool, xs []int) int {\n"
                          "  x := " + ints + "\n"
                          "  x = " + ints + "\n"
                          "  x += " + ints + "\n"
                          "  if " + bools + " {\n"
                          "    x = 1\n"
                          "  }\n"
                          "  for " + bools + " {\n"
                          "    b = false\n"
                          "  }\n"
                          "  xs[" + ints + "] = 2\n"
                          "  return " + ints + "\n"
                          "}\n";
  EXPECT_EQ(checkText(src), "");
}

TEST(DeepBody, OperatorChainFaultReportedOnce) {
  // The innermost operator fails; every enclosing one stays silent.
  const std::string src = "func f(n int) int {\n"
                          "  return \"a\"" + chain("", " + ", "n") + "\n"
                          "}\n";
  EXPECT_EQ(checkText(src), "a.qv:2:14: expected int");
}

// One body holding thousands of slices, then as many blocks: ifs with and
// without an else, arenas and loops, each declaring a name that the next
// one declares again. Leaving a block drops its own names, and the
// merges behind the ifs keep every storage group of the body; the names
// of the blocks are unknown behind them.
TEST(DeepBody, ThousandsOfNamesAndBlocks) {
  constexpr int n = 4000;
  std::string src = "func f(a int) int {\n";
  for (int i = 0; i < n; ++i) src += "  v" + std::to_string(i) + " := []int{a, " + std::to_string(i) + "}\n";
  for (int i = 0; i < n; ++i) {
    const std::string v = "v" + std::to_string(i);
    switch (i % 4) {
      case 0: src += "  if a > " + std::to_string(i) + " {\n    w := " + v + "\n    a = a + w[0]\n  }\n"; break;
      case 1: src += "  if a > 1 {\n    w := " + v + "\n    a = a + w[1]\n  } else {\n    w := 2\n    a = a - w\n  }\n"; break;
      case 2: src += "  arena tmp {\n    w := tmp.make([]int, a)\n    a = a + len(w) + len(" + v + ")\n  }\n"; break;
      default: src += "  for a > 3 {\n    w := " + v + "\n    a = a - len(w)\n  }\n"; break;
    }
  }
  const auto line = 1 + std::count(src.begin(), src.end(), '\n');
  src += "  return a + len(w) + len(v" + std::to_string(n - 1) + ")\n}\n";
  EXPECT_EQ(checkText(src), "a.qv:" + std::to_string(line) + ":18: unknown w");
}

// One pointer re-pointed by thousands of ifs may designate any of
// thousands of channels: past a few candidates it is taken as designating
// any slot, so each merge stays small, and once any channel has moved a
// send through it is refused.
TEST(DeepBody, ThousandsOfRepointings) {
  constexpr int n = 2000;
  std::string src = "struct X {\n  c *chan[int]\n}\n\nfunc take(c chan[int]) {\n}\n\nfunc f(b bool) error {\n";
  for (int i = 0; i < n; ++i) src += "  c" + std::to_string(i) + " := chan[int](1)\n";
  src += "  x := X\n  x.c = c0\n";
  for (int i = 1; i < n; ++i) src += "  if b {\n    x.c = c" + std::to_string(i) + "\n  }\n";
  src += "  x.c.send(1) or return\n  take(c7)\n";
  const auto line = 1 + std::count(src.begin(), src.end(), '\n');
  src += "  x.c.send(2) or return\n  return nil\n}\n";
  EXPECT_EQ(checkText(src), "a.qv:" + std::to_string(line) + ":5: moved guard");
}

}  // namespace
