// Return sources and owners far beyond ordinary code: a function of
// thousands of returns over many parameters, and a variable that takes one
// of a hundred parameters in thousands of ifs. Past a few sources or owners
// the checker keeps "any of them", which is the worst case: each must give
// its exact result, and promptly.
#include <string>

#include <gtest/gtest.h>

#include "check/check_text.h"

namespace {

using checktest::checkText;

const char* kTypes = "struct T {\n  n int\n}\n\nstruct H {\n  p *T\n}\n\n";

std::string params(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i > 0 ? ", " : "") + std::string("a") + std::to_string(i) + " *T";
  return s;
}

std::string args(int n, int local) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i > 0 ? ", " : "") + (i == local ? std::string("x") : "pp");
  return s;
}

// pick returns one of its 50 parameters at each of 2,000 ifs, the first
// parameter on the first if only.
std::string manyReturns(int local) {
  std::string s = kTypes;
  s += "func pick(k int, " + params(50) + ") *T {\n";
  for (int i = 0; i < 2000; ++i) {
    s += "  if k == " + std::to_string(i) + " {\n    return a" + std::to_string(i % 50) + "\n  }\n";
  }
  s += "  return a49\n}\n\n";
  s += "func use(pp *T) *T {\n  x := T\n  return pick(1, " + args(50, local) + ")\n}\n";
  return s;
}

// q takes one of 100 parameters in each of 2,000 ifs, then goes into out.
std::string manyOwners(bool local) {
  std::string s = kTypes;
  s += "func keep(out *H, k int, " + params(100) + ") {\n  q := a0\n";
  for (int i = 0; i < 2000; ++i) {
    s += "  if k == " + std::to_string(i) + " {\n    q = a" + std::to_string(i % 100) + "\n  }\n";
  }
  s += "  out.p = q\n}\n\n";
  s += "func use(out *H, pp *T) {\n  x := T\n  keep(out, 1, " + args(100, local ? 77 : -1) + ")\n}\n";
  return s;
}

TEST(DeepSources, TwoThousandReturnsOverFiftyParameters) {
  std::string out;
  // A local in any position some return names is refused, the first one's
  // as the last one's.
  out = checkText(manyReturns(0));
  EXPECT_EQ(out, "a.qv:6015:3: the pointer does not escape the call");
  out = checkText(manyReturns(49));
  EXPECT_EQ(out, "a.qv:6015:3: the pointer does not escape the call");
  out = checkText(manyReturns(-1));
  EXPECT_EQ(out, "");
}

TEST(DeepSources, VariableFromAHundredParametersInTwoThousandIfs) {
  std::string out;
  out = checkText(manyOwners(true));
  EXPECT_EQ(out, "a.qv:6016:3: the pointer does not escape the call");
  out = checkText(manyOwners(false));
  EXPECT_EQ(out, "");
}

}  // namespace
