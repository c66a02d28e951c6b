// Exits far beyond ordinary code: a callee of 2,000 early returns over a
// struct of 50 guards, each return after it spends or refills one of
// them. Every exit's states reach the summary: the caller's
// later use of a guard some exit spends is a moved guard.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "check/check_text.h"

namespace {

using checktest::checkText;

constexpr int kGuards = 50;
constexpr int kReturns = 2000;

// pick spends guard g(i % 50) at return i when spend holds, else moves it
// out and puts a fresh one back; use then keeps g<used> of its own struct.
std::string manyExits(bool spend, int used) {
  std::string s = "struct G garde {\n  n int\n}\n\nstruct H {\n";
  for (int i = 0; i < kGuards; ++i) s += "  g" + std::to_string(i) + " G\n";
  s += "}\n\nfunc keep(g G) {\n}\n\nfunc mk() G {\n  g := G\n  return g\n}\n\n";
  s += "func pick(p *H, k int) {\n";
  for (int i = 0; i < kReturns; ++i) {
    const std::string g = "p.g" + std::to_string(i % kGuards);
    s += "  if k == " + std::to_string(i) + " {\n    keep(" + g + ")\n";
    if (!spend) s += "    " + g + " = mk()\n";
    s += "    return\n  }\n";
  }
  s += "}\n\nfunc use(k int) {\n  h := H\n  pick(h, k)\n  keep(h.g" + std::to_string(used) + ")\n}\n";
  return s;
}

TEST(DeepExits, TwoThousandEarlyReturns) {
  std::string out;
  const std::string src = manyExits(true, 0);
  const std::string head = src.substr(0, src.rfind("  keep(h.g"));
  const auto line = 1 + std::count(head.begin(), head.end(), '\n');
  out = checkText(src);
  EXPECT_EQ(out, "a.qv:" + std::to_string(line) + ":10: moved guard");
  out = checkText(manyExits(true, kGuards - 1));
  EXPECT_EQ(out, "a.qv:" + std::to_string(line) + ":10: moved guard");
  // Refilled before every return: nothing of the caller's is gone.
  out = checkText(manyExits(false, 0));
  EXPECT_EQ(out, "");
}

}  // namespace
