// Slot paths on generated input: a long chain of calls that each return a
// copy of their receiver, and structs that reach themselves through
// several pointer fields, check promptly; so does a long selection chain
// once a guard has moved.
#include <gtest/gtest.h>

#include <string>

#include "check/check_text.h"

namespace {

TEST(GuardPaths, CopyChain) {
  std::string chain = "newB()";
  for (int i = 0; i < 40; ++i) chain += ".with(" + std::to_string(i) + ")";
  const std::string src =
      "struct B {\n  n int\n}\n\n"
      "func newB() B {\n  b := B\n  return b\n}\n\n"
      "func (me B) with(n int) B {\n  me.n = n\n  return me\n}\n\n"
      "func f() int {\n  b := " + chain + "\n  c := b\n  c = " + chain + "\n  return c.n\n}\n";
  EXPECT_EQ(checktest::checkText(src), "");
}

TEST(GuardPaths, SelfReachingStruct) {
  const std::string src =
      "struct N {\n  a *N\n  b *N\n  c *N\n  d *chan[int]\n}\n\n"
      "struct M {\n  x *M\n  y *M\n  z *M\n}\n\n"
      "func f(n N, m M, p *N) int {\n  k := n\n  l := m\n  q := p\n  k = n\n  l = m\n  return 0\n}\n";
  EXPECT_EQ(checktest::checkText(src), "");
}

TEST(GuardPaths, LongChainAfterMove) {
  std::string chain;
  for (int i = 0; i < 100000; ++i) chain += ".next";
  const std::string src =
      "struct P {\n  next *P\n  x int\n}\n\n"
      "func take(c chan[int]) {\n}\n\n"
      "func use(n int) {\n}\n\n"
      "func f(p *P, c chan[int]) {\n  take(c)\n  use(p" + chain + ".x)\n  take(c)\n}\n";
  EXPECT_EQ(checktest::checkText(src), "a.qv:15:8: moved guard");
}

}  // namespace
