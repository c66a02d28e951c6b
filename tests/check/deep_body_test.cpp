// Bodies far beyond ordinary code: an operator chain of 50,000 terms is
// one expression tree 50,000 nodes deep, checked in every place a
// statement takes a value.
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

}  // namespace
