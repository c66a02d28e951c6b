// Instantiation ends on every input: a generic struct whose fields need
// ever larger arguments in two directions at once would make a new
// instance for every argument tree; the package's count of instances
// stops it.
#include <string>

#include <gtest/gtest.h>

#include "check/check.h"
#include "check/check_text.h"

namespace {

using checktest::checkText;

TEST(InstBound, ArgumentsGrowingInTwoDirections) {
  const std::string src =
      "struct P[T, U] {\n"
      "  a *P[P[T, U], U]\n"
      "  b *P[T, P[T, U]]\n"
      "}\n"
      "\n"
      "struct Use {\n"
      "  p P[int, bool]\n"
      "}\n";
  const std::string out = checkText(src);
  EXPECT_NE(out.find("a.qv:2:5: P[P["), std::string::npos) << out.substr(0, 400);
  EXPECT_NE(out.find("]: recursive struct"), std::string::npos) << out.substr(0, 400);
}

}  // namespace
