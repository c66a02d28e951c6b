// Bodies far beyond ordinary code: an operator chain of 50,000 terms is
// one expression tree 50,000 nodes deep, checked in every place a
// statement takes a value.
#include <string>

#include <gtest/gtest.h>

#include "check/check.h"
#include "msg/msg.h"
#include "qv/parse.h"

namespace {

constexpr int kTerms = 50000;

// first, then kTerms - 1 times op and term.
std::string chain(const std::string& first, const std::string& op, const std::string& term) {
  std::string out = first;
  out.reserve(first.size() + (op.size() + term.size()) * kTerms);
  for (int i = 1; i < kTerms; ++i) out += op + term;
  return out;
}

// The errors of checking src as a one-file package, one per line; "" when
// it checks.
std::string checkText(const std::string& src) {
  msg::setLanguage("en");
  qv::Parsed p = qv::Parse("a.qv", src);
  std::string out;
  if (p.err) {
    out = "parse: " + p.err->Text();
  } else if (msg::Err e = check::Check(*p.arena, {p.file})) {
    out = e->Text();
  }
  msg::setLanguage("");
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
