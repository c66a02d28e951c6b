// Interface calls whose implementations disagree on their sinks. No body
// records a sink yet, so the implementations here are extern methods, which
// are never checked and keep the sinks the test gives them; the package
// driver runs the bodies again after the first pass (the call used the
// implementations), and the message stands once, at the method's name.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "check/check.h"
#include "msg/msg.h"
#include "qv/parse.h"

namespace {

using namespace qv;

// B's and C's keep are extern: "extern has no receiver" at each, every run.
const std::string kSrc =
    "interface Keeper {\n  keep(p *int, q *int)\n}\n\n"
    "struct B {\n  n int\n}\n\n"
    "struct C {\n  n int\n}\n\n"
    "extern func (me B) keep(p *int, q *int)\n\n"
    "extern func (me C) keep(p *int, q *int)\n\n"
    "func use(k Keeper, p *int) int {\n  k.keep(p, p)\n  return 0\n}\n";

const std::string kExterns =
    "t.qv:13:20: extern has no receiver\n"
    "t.qv:15:20: extern has no receiver";

struct Row {
  const char* what;
  std::vector<Sink> b, c;
  bool disagree;
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.what; }

class Disagree : public ::testing::TestWithParam<Row> {};

// The package's messages, with B's and C's sinks set first.
std::string checked(const Row& row, const char* lang) {
  Parsed p = Parse("t.qv", kSrc);
  if (p.err) return "parse: " + p.err->Text();
  for (Fn* fn : p.file->Decls) {
    if (fn->Recv == nullptr) continue;
    fn->sum(*p.arena).Sinks = fn->Recv->Type->Name == "B" ? row.b : row.c;
  }
  msg::setLanguage(lang);
  msg::Err e = check::Check(*p.arena, {p.file});
  msg::setLanguage("");
  return e ? e->Text() : "";
}

TEST_P(Disagree, Reported) {
  const Row& row = GetParam();
  std::string want = kExterns;
  if (row.disagree) want += "\nt.qv:18:5: the methods do not agree";
  EXPECT_EQ(checked(row, "en"), want);
}

TEST(Disagree, French) {
  EXPECT_EQ(checked(Row{"one side only", {{0, 1}}, {}, true}, "fr"),
            "t.qv:13:20: extern n'a pas de receveur\n"
            "t.qv:15:20: extern n'a pas de receveur\n"
            "t.qv:18:5: les méthodes ne s'accordent pas");
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, Disagree,
    ::testing::Values(Row{"none on either side", {}, {}, false},
                      Row{"the same sinks", {{0, 1}}, {{0, 1}}, false},
                      Row{"the same sinks in another order", {{0, 1}, {1, 0}}, {{1, 0}, {0, 1}}, false},
                      Row{"one side only", {{0, 1}}, {}, true},
                      Row{"another source", {{0, 1}}, {{0, -2}}, true},
                      Row{"another count", {{0, 1}}, {{0, 1}, {1, 0}}, true},
                      // Only the first implementation's entries are looked
                      // for in the others.
                      Row{"a repeat of one of the other's", {{0, 1}, {0, 1}}, {{0, 1}, {1, 0}}, false}));

}  // namespace
