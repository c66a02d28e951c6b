// Instantiation ends on every input: a generic struct whose fields need
// ever larger arguments in two directions at once would make a new
// instance for every argument tree; the count of instances that one use
// brings in stops it. Uses written in the source are not counted against
// each other: a package may have as many instances as it writes.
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

// 1,500 structs, each with a field of its own instance of Box and a
// function calling its own instance of a generic function: every one of
// them is made, and the package is clean.
TEST(InstBound, ManyInstancesWrittenInTheSource) {
  std::string src =
      "struct Box[T] {\n  v T\n}\n\n"
      "func (me Box[T]) get() T {\n  return me.v\n}\n\n"
      "func pick[T](x T) T {\n  return x\n}\n\n";
  for (int i = 0; i < 1500; ++i) {
    const std::string n = std::to_string(i);
    src += "struct S" + n + " {\n  n int\n}\n\n";
    src += "struct H" + n + " {\n  b Box[S" + n + "]\n}\n\n";
    src += "func use" + n + "(h H" + n + ") int {\n  s := pick[S" + n + "](h.b.get())\n  return s.n\n}\n\n";
  }
  EXPECT_EQ(checkText(src), "");
}

}  // namespace
