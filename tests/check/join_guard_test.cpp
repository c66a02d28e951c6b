// The join of slot states where two flows meet, cell by cell: equal states
// stay, an empty or frozen slot against no state stays so, every other
// difference is maybe spent; neither input changes.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "check/names.h"
#include "check/own/slots.h"

namespace {

using states = check::strMap<int>;

TEST(JoinGuard, Table) {
  const int none = 0, spent = 1, maybe = 2, empty = 3, frozen = 4;
  struct Row {
    int a, b, want;
  };
  const Row rows[] = {
      {none, none, none},     {none, spent, maybe},   {none, maybe, maybe},   {none, empty, empty},
      {none, frozen, frozen}, {spent, spent, spent},  {spent, maybe, maybe},  {spent, empty, maybe},
      {spent, frozen, maybe}, {maybe, maybe, maybe},  {maybe, empty, maybe},  {maybe, frozen, maybe},
      {empty, empty, empty},  {empty, frozen, maybe}, {frozen, frozen, frozen},
  };
  for (const Row& r : rows) {
    for (bool swap : {false, true}) {
      states a, b;
      if (r.a != none) a["s.c"] = r.a;
      if (r.b != none) b["s.c"] = r.b;
      if (swap) std::swap(a, b);
      const states a0 = a, b0 = b;
      const states got = check::own::joinGuard(a, b);
      const states want = r.want == none ? states{} : states{{"s.c", r.want}};
      EXPECT_EQ(got, want) << r.a << " against " << r.b << (swap ? " (swapped)" : "");
      EXPECT_EQ(a, a0);
      EXPECT_EQ(b, b0);
    }
  }
}

TEST(JoinGuard, PathsOfEitherSide) {
  const states a{{"x", 1}, {"y", 4}}, b{{"y", 4}, {"z", 3}};
  EXPECT_EQ(check::own::joinGuard(a, b), (states{{"x", 2}, {"y", 4}, {"z", 3}}));
}

}  // namespace
