// The name tables the loop rounds copy, seen through their shared base and
// list of changes: a copy changed on one side leaves the other as it was,
// walks read the entries in key order with the changes over the base, a
// walk may go on from an entry found by key, and folding a long list at a
// copy changes no entry.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/fork_map.h"

namespace {

using check::depthLists;
using check::forkMap;
using flat = std::map<std::string, int>;

flat entries(const forkMap<int>& t) {
  flat out;
  std::string last;
  for (const auto& [k, v] : t) {
    EXPECT_TRUE(out.empty() || last < k) << k << " after " << last;
    last = k;
    out[k] = v;
  }
  return out;
}

TEST(ForkMap, CopiesChangeApart) {
  forkMap<int> a;
  a["p"] = 1;
  a["q"] = 2;
  forkMap<int> b = a;
  b["p"] = 3;
  b.erase("q");
  b["r"] = 4;
  EXPECT_EQ(entries(a), (flat{{"p", 1}, {"q", 2}}));
  EXPECT_EQ(entries(b), (flat{{"p", 3}, {"r", 4}}));
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(b.size(), 2u);
  // An erased key given again reads the new value, in both orders of copy.
  forkMap<int> c = b;
  c["q"] = 5;
  EXPECT_EQ(entries(c), (flat{{"p", 3}, {"q", 5}, {"r", 4}}));
  EXPECT_EQ(entries(b), (flat{{"p", 3}, {"r", 4}}));
  EXPECT_FALSE(b.contains("q"));
  EXPECT_TRUE(c.contains("q"));
}

TEST(ForkMap, ReadsThroughFolds) {
  // Copies taken between changes fold the list more than once; every
  // copy reads as a plain map changed the same way up to that point.
  forkMap<int> t;
  flat want;
  std::vector<std::pair<forkMap<int>, flat>> copies;
  for (int i = 0; i < 400; ++i) {
    const std::string k = "v" + std::to_string(i % 53) + (i % 3 == 0 ? ".f" : "");
    if (i % 5 == 4) {
      EXPECT_EQ(t.erase(k), want.erase(k)) << i;
    } else {
      t[k] = i;
      want[k] = i;
    }
    ASSERT_EQ(t.size(), want.size()) << i;
    if (i % 17 == 0) copies.emplace_back(t, want);
  }
  EXPECT_EQ(entries(t), want);
  for (const auto& [copy, then] : copies) EXPECT_EQ(entries(copy), then);
  for (const auto& [k, v] : want) {
    auto it = t.find(k);
    ASSERT_NE(it, t.end()) << k;
    EXPECT_EQ(it->second, v);
  }
  EXPECT_EQ(t.find("v999"), t.end());
}

TEST(ForkMap, WalksOnFromAFoundEntry) {
  forkMap<int> base;
  for (int i = 0; i < 100; ++i) base["k" + std::to_string(100 + i)] = i;
  forkMap<int> t = base;  // folded: the entries are in the base
  t["k150x"] = -1;        // between two base entries, in the changes
  t.erase("k151");
  auto it = t.find("k150");
  ASSERT_NE(it, t.end());
  ++it;
  ASSERT_NE(it, t.end());
  EXPECT_EQ(it->first, "k150x");
  ++it;
  ASSERT_NE(it, t.end());
  EXPECT_EQ(it->first, "k152");
  // From a prefix, the entries under it.
  std::vector<std::string> under;
  for (auto u = t.lower_bound("k15"); u != t.end() && u->first.starts_with("k15"); ++u) under.push_back(u->first);
  EXPECT_EQ(under, (std::vector<std::string>{"k150", "k150x", "k152", "k153", "k154", "k155", "k156", "k157",
                                             "k158", "k159"}));
  t.erase(t.find("k150x"));
  EXPECT_FALSE(t.contains("k150x"));
  EXPECT_EQ(t.size(), 99u);
  EXPECT_EQ(base.size(), 100u);
}

// The keys two copies differ in, whether they still share a base (read
// from their lists) or one was folded apart (read whole): a key changed
// and put back, or erased and put back, is no difference.
TEST(ForkMap, DifferingKeys) {
  forkMap<int> a;
  for (int i = 0; i < 100; ++i) a["k" + std::to_string(i)] = i;
  forkMap<int> b = a;
  EXPECT_TRUE(forkMap<int>::differing(a, b).empty());
  EXPECT_TRUE(forkMap<int>::same(a, b));
  b["k1"] = 7;
  b["k2"] = 7;
  b["k2"] = 2;
  b.erase("k3");
  b.erase("k4");
  b["k4"] = 4;
  b["new"] = 1;
  const std::vector<std::string> want{"k1", "k3", "new"};
  EXPECT_EQ(forkMap<int>::differing(a, b), want);
  EXPECT_EQ(forkMap<int>::differing(b, a), want);
  EXPECT_FALSE(forkMap<int>::same(a, b));
  // Past its fold a copy has a base of its own.
  forkMap<int> c = b;
  for (int i = 10; i < 60; ++i) c["k" + std::to_string(i)] = i;
  forkMap<int> d = c;
  EXPECT_EQ(forkMap<int>::differing(a, d), want);
  EXPECT_EQ(forkMap<int>::differing(d, b), std::vector<std::string>{});
}

TEST(DepthLists, CopiesChangeApart) {
  depthLists a;
  a.resize(2);
  a.mut(0).push_back("x");
  depthLists b = a;
  b.mut(0).push_back("y");
  b.mut(1).push_back("z");
  EXPECT_EQ(a[0], (std::vector<std::string>{"x"}));
  EXPECT_TRUE(a[1].empty());
  EXPECT_EQ(b[0], (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(b[1], (std::vector<std::string>{"z"}));
}

}  // namespace
