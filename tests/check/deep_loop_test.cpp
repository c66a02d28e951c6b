// Loops whose iterations hand each other pointers and slices, nested far
// beyond ordinary code or holding thousands of statements: a body is
// checked again only while what it hands on changes.
#include <string>

#include <gtest/gtest.h>

#include "check/check_text.h"

namespace {

using checktest::checkText;

const std::string kTypes = "struct T {\n  n int\n}\n\nstruct H {\n  p *T\n  s []int\n}\n\n";

std::string indent(int n) { return std::string(static_cast<std::size_t>(n) * 2, ' '); }

// 64 loops one inside the other; the innermost stores q, which a later
// statement re-points to a local, so a later iteration stores the local.
TEST(DeepLoop, SixtyFourNestedLoops) {
  constexpr int n = 64;
  std::string src = kTypes + "func f(out *H, ns []int) {\n  x := T\n  q := *T\n";
  for (int i = 0; i < n; ++i) src += indent(i + 1) + "for k" + std::to_string(i) + " in ns {\n";
  const int line = 12 + n + 1;
  src += indent(n + 1) + "out.p = q\n" + indent(n + 1) + "q = x\n";
  for (int i = n - 1; i >= 0; --i) src += indent(i + 1) + "}\n";
  src += "}\n";
  EXPECT_EQ(checkText(src), "a.qv:" + std::to_string(line) + ":" + std::to_string(2 * n + 7) +
                                ": the pointer does not escape the call");
}

// Every level stores before its inner loop and re-points after it, each
// level through a call: 64 stores reported, each once.
TEST(DeepLoop, SixtyFourNestedLoopsEachChanging) {
  constexpr int n = 64;
  std::string src = kTypes + "func put(out *H, q *T) {\n  out.p = q\n}\n\n" +
                    "func f(out *H, pp *T, ns []int) {\n  x := T\n  q := pp\n  r := *T\n";
  std::string want;
  int line = 17;
  for (int i = 0; i < n; ++i) {
    src += indent(i + 1) + "for k" + std::to_string(i) + " in ns {\n";
    src += indent(i + 2) + "put(out, r)\n";
    line += 2;
    want += "a.qv:" + std::to_string(line) + ":" + std::to_string(2 * i + 5) + ": the pointer does not escape the call\n";
  }
  src += indent(n + 1) + "r = x\n";
  for (int i = n - 1; i >= 0; --i) src += indent(i + 1) + "}\n";
  src += "}\n";
  want.pop_back();
  EXPECT_EQ(checkText(src), want);
}

// One loop of 10,000 statements: the slice stored first is refilled with
// a call-local literal last, so a later iteration stores the literal.
TEST(DeepLoop, TenThousandStatementLoop) {
  constexpr int n = 10000;
  std::string src = kTypes + "func f(out *H, ys []int, ns []int) int {\n  a := 0\n  for k in ns {\n";
  src += "    out.s = ys\n";
  for (int i = 0; i < n - 2; ++i) src += "    a = a + len(ys) + " + std::to_string(i) + "\n";
  src += "    ys = []int{a}\n  }\n  return a\n}\n";
  EXPECT_EQ(checkText(src), "a.qv:13:9: the slice does not escape the call");
}

}  // namespace
