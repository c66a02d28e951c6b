// The call-summary fixed point of the package driver: a chain of calls
// declared callers first gains one level of composed sinks per round, so
// a long enough chain runs out of rounds and the package gets the
// convergence error, without a line, on its first file.
#include <gtest/gtest.h>

#include <string>

#include "check_text.h"

namespace {

// f0 calls f1 ... calls f<n-1>, which stores its pointer into b.
std::string chain(int n) {
  std::string src = "struct C {\n  s []int\n}\n\nstruct B {\n  p *C\n}\n\n";
  for (int i = 0; i + 1 < n; ++i) {
    src += "func f" + std::to_string(i) + "(b *B, q *C) {\n  f" + std::to_string(i + 1) + "(b, q)\n}\n\n";
  }
  src += "func f" + std::to_string(n - 1) + "(b *B, q *C) {\n  b.p = q\n}\n";
  return src;
}

// An arena pointer given to f0 with a destination outside the arena.
std::string escaping(int n) {
  return chain(n) +
         "\nfunc use() {\n  out := B\n  arena a {\n    cs := a.make([]C, 1)\n    f0(out, cs[0])\n  }\n}\n";
}

TEST(SummaryRounds, StopsAtTheLimit) {
  // 65 levels of composition need 65 rounds; the limit is 64.
  EXPECT_EQ(checktest::checkText(chain(66)), "a.qv: call-summary analysis did not converge within 64 iterations");
}

TEST(SummaryRounds, LastRoundStillAdding) {
  // 64 levels: the 64th round adds the last one, and the limit is reached
  // before a round could find nothing new.
  EXPECT_EQ(checktest::checkText(chain(65)), "a.qv: call-summary analysis did not converge within 64 iterations");
}

TEST(SummaryRounds, ConvergesWithinTheLimit) {
  // 63 levels: the 64th round adds nothing.
  EXPECT_EQ(checktest::checkText(chain(64)), "");
}

TEST(SummaryRounds, ComposedSinkReachesTheCaller) {
  const int n = 10;
  const int line = 8 + 4 * (n - 1) + 3 + 6;
  EXPECT_EQ(checktest::checkText(escaping(n)), "a.qv:" + std::to_string(line) + ":5: the pointer does not escape");
}

TEST(SummaryRounds, French) {
  qv::Parsed p = qv::Parse("a.qv", chain(66));
  ASSERT_FALSE(p.err);
  msg::setLanguage("fr");
  msg::Err e = check::Check(*p.arena, {p.file});
  msg::setLanguage("");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Text(), "a.qv: le résumé des appels ne converge pas en 64 itérations");
}

}  // namespace
