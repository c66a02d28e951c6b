// Expressions that chain far beyond ordinary code: the checker walks them
// on its large stack, reports a fault once at its place, and stays linear
// on long selection chains.
#include <gtest/gtest.h>

#include <string>

#include "check/check.h"
#include "msg/msg.h"
#include "check/check_text.h"
#include "qv/parse.h"

namespace {

std::string checkText(const std::string& src) { return checktest::checkText(src, "t.qv"); }


std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(DeepExpr, LongOperatorChain) {
  constexpr int kTerms = 50000;
  const std::string head = "  return a";
  const std::string chain = head + repeat(" + a", kTerms - 2) + " + ";
  const std::string src = "func f(a int) int {\n" + chain + "ghost\n}\n";
  EXPECT_EQ(checkText(src), "t.qv:2:" + std::to_string(chain.size() + 1) + ": unknown ghost");

  const std::string mixed = "func f(a int, b bool) bool {\n  return b" +
                            repeat(" && a * a - a < a / a % a == b || b", 10000) + "\n}\n";
  EXPECT_EQ(checkText(mixed), "");
}

TEST(DeepExpr, LongPrefixChain) {
  constexpr int kLen = 100000;
  const std::string head = "  return ";
  // Only the innermost fault is reported; the operators over it stay quiet.
  const std::string src = "func f() int {\n" + head + repeat("-", kLen) + "ghost\n}\n";
  EXPECT_EQ(checkText(src), "t.qv:2:" + std::to_string(head.size() + kLen + 1) + ": unknown ghost");

  const std::string nots = "func f(b bool) bool {\n  return " + repeat("!", kLen) + "b\n}\n";
  EXPECT_EQ(checkText(nots), "");
}

TEST(DeepExpr, LongSelectionChain) {
  constexpr int kLen = 100000;
  const std::string decls = "struct P {\n  next *P\n  x int\n}\n\nfunc use(n int) {\n}\n\n";
  const std::string head = "  use(p" + repeat(".next", kLen) + ".";
  const std::string src = decls + "func f(p *P) {\n" + head + "nope)\n}\n";
  EXPECT_EQ(checkText(src), "t.qv:10:" + std::to_string(head.size() + 1) + ": unknown field nope");

  const std::string ok = decls + "func f(p *P) {\n  use(p" + repeat(".next", kLen) + ".x)\n}\n";
  EXPECT_EQ(checkText(ok), "");
}

}  // namespace
