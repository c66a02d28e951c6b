// The storage groups behind an if: the table logs what the branches change
// instead of being copied, and must end exactly as the merge of copies
// would: behind one branch, what it left plus what it erased from before;
// behind two, only the branches that fall through, the second winning.
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/storage_table.h"

namespace {

using check::storageTable;
using groups = check::strMap<int>;

storageTable tableOf(const groups& g) {
  storageTable t;
  for (const auto& [root, group] : g) t.set(root, group);
  return t;
}

TEST(StorageTable, OneBranch) {
  for (bool ends : {false, true}) {
    storageTable t = tableOf({{"xs", 2}, {"ys", 3}});
    const storageTable::mark m = t.open();
    t.set("xs", 1);
    t.erase("ys");
    t.set("zs", 4);
    t.closeOne(m, ends);
    EXPECT_EQ(t.groups(), ends ? (groups{{"xs", 2}, {"ys", 3}}) : (groups{{"xs", 1}, {"ys", 3}, {"zs", 4}}))
        << "ends " << ends;
  }
}

TEST(StorageTable, TwoBranches) {
  struct want {
    bool thenEnds, otherEnds;
    groups after;
  };
  const want cases[] = {
      {false, false, {{"a", 1}, {"p", 5}, {"xs", 2}}},  // the second's, then the first's where it has none
      {true, false, {{"xs", 2}}},                      // the second alone
      {false, true, {{"a", 1}, {"p", 5}, {"xs", 1}}},  // the first alone
      {true, true, {{"p", 5}}},                        // as before the if
  };
  for (const want& w : cases) {
    storageTable t = tableOf({{"p", 5}});
    const storageTable::mark m = t.open();
    t.set("xs", 1);
    t.set("a", 1);
    const storageTable::arm first = t.rewind(m);
    EXPECT_EQ(t.groups(), (groups{{"p", 5}})) << "the second branch starts from before the if";
    t.set("xs", 2);
    t.erase("p");
    t.closeTwo(m, first, w.thenEnds, w.otherEnds);
    EXPECT_EQ(t.groups(), w.after) << w.thenEnds << w.otherEnds;
  }
}

// The same statements run on copies, merged as whole tables: the
// behaviour the log must give.
struct model {
  groups g;
  static groups join(const groups& a, const groups& b) {
    groups out = a;
    for (const auto& [root, group] : b) out[root] = group;
    return out;
  }
};

// A random body of sets, erases and ifs (one or two branches, each maybe
// ending), run on both; nesting is bounded.
struct runner {
  std::mt19937 rng;
  storageTable real;
  model copy;

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  std::string root() { return "r" + std::to_string(pick(6)); }

  void body(int depth) {
    const int n = pick(4);
    for (int i = 0; i < n; ++i) step(depth);
  }

  void step(int depth) {
    const int k = pick(depth < 3 ? 4 : 2);
    if (k == 0) {
      const std::string r = root();
      const int g = pick(9);
      real.set(r, g);
      copy.g[r] = g;
    } else if (k == 1) {
      const std::string r = root();
      real.erase(r);
      copy.g.erase(r);
    } else if (k == 2) {
      const groups pre = copy.g;
      const storageTable::mark m = real.open();
      body(depth + 1);
      const bool ends = pick(2) == 1;
      real.closeOne(m, ends);
      copy.g = ends ? pre : model::join(pre, copy.g);
    } else {
      const groups pre = copy.g;
      const storageTable::mark m = real.open();
      body(depth + 1);
      const groups then = copy.g;
      copy.g = pre;
      const storageTable::arm first = real.rewind(m);
      body(depth + 1);
      const groups other = copy.g;
      const bool thenEnds = pick(2) == 1, otherEnds = pick(2) == 1;
      real.closeTwo(m, first, thenEnds, otherEnds);
      if (thenEnds && otherEnds) {
        copy.g = pre;
      } else if (thenEnds) {
        copy.g = other;
      } else if (otherEnds) {
        copy.g = then;
      } else {
        copy.g = model::join(then, other);
      }
    }
    ASSERT_EQ(real.groups(), copy.g);
  }
};

TEST(StorageTable, NestedIfsEndAsMergedCopies) {
  for (unsigned seed = 0; seed < 3000; ++seed) {
    runner r{std::mt19937(seed), {}, {}};
    for (int i = 0; i < 6; ++i) {
      r.step(0);
      if (::testing::Test::HasFatalFailure()) {
        ADD_FAILURE() << "seed " << seed;
        return;
      }
    }
  }
}

}  // namespace
