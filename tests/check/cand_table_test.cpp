// The candidate table seen through its shared base and list of changes:
// a copy changed on one side leaves the other as it was, the entries read
// back in key order with the changes over the base, the keys two tables
// differ at are the same whether or not they share a base, and folding a
// long list into a new base changes no entry.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/cand_table.h"

namespace {

using check::candTable;
using check::ptrCands;
using flat = std::map<std::string, std::vector<std::string>>;

ptrCands of(std::vector<std::string> slots) { return ptrCands{std::move(slots), false}; }

flat entries(const candTable& t, std::string_view prefix = "") {
  flat out;
  std::string last;
  t.eachUnder(prefix, [&](const std::string& k, const ptrCands& cs) {
    EXPECT_TRUE(out.empty() || last < k) << k << " after " << last;
    last = k;
    out[k] = cs.slots;
  });
  return out;
}

TEST(CandTable, CopiesChangeApart) {
  candTable a;
  a.insert_or_assign("p", of({"x"}));
  a.insert_or_assign("q", of({"y"}));
  candTable b = a;
  b.insert_or_assign("p", of({"x", "z"}));
  b.erase("q");
  b.insert_or_assign("r.f", of({"w"}));
  EXPECT_EQ(entries(a), (flat{{"p", {"x"}}, {"q", {"y"}}}));
  EXPECT_EQ(entries(b), (flat{{"p", {"x", "z"}}, {"r.f", {"w"}}}));
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(b.size(), 2u);
  EXPECT_EQ(candTable::differing(a, b), (std::vector<std::string>{"p", "q", "r.f"}));
  EXPECT_TRUE(candTable::differing(a, a).empty());
}

TEST(CandTable, ReadsThroughFolds) {
  // Enough changes to fold the list more than once, against a plain map.
  candTable t;
  std::map<std::string, std::vector<std::string>> want;
  for (int i = 0; i < 200; ++i) {
    const std::string k = "v" + std::to_string(i % 37) + (i % 3 == 0 ? ".f" : "");
    if (i % 5 == 4) {
      t.erase(k);
      want.erase(k);
    } else {
      t.insert_or_assign(k, of({"s" + std::to_string(i)}));
      want[k] = {"s" + std::to_string(i)};
    }
    ASSERT_EQ(t.size(), want.size()) << i;
  }
  EXPECT_EQ(entries(t), want);
  for (const auto& [k, slots] : want) {
    ASSERT_NE(t.get(k), nullptr) << k;
    EXPECT_EQ(t.get(k)->slots, slots);
  }
  EXPECT_EQ(t.get("v999"), nullptr);
  // Under one prefix, the entries below it only.
  flat under;
  for (const auto& [k, slots] : want) {
    if (k.starts_with("v1")) under[k] = slots;
  }
  EXPECT_EQ(entries(t, "v1"), under);
  t.eraseUnder("v1");
  for (const auto& [k, _] : under) want.erase(k);
  EXPECT_EQ(entries(t), want);
  EXPECT_EQ(t.size(), want.size());
}

TEST(CandTable, DifferingOverOneBaseOrTwo) {
  candTable base;
  for (int i = 0; i < 40; ++i) base.insert_or_assign("k" + std::to_string(i), of({"a"}));
  candTable near = base;  // same base, a short list
  near.insert_or_assign("k3", of({"b"}));
  near.erase("k7");
  near.insert_or_assign("k7", of({"a"}));  // back as it was
  const std::vector<std::string> want{"k3"};
  EXPECT_EQ(candTable::differing(base, near), want);
  EXPECT_EQ(candTable::differing(near, base), want);
  candTable far = near;  // enough changes to take a base of its own
  for (int i = 0; i < 40; ++i) far.insert_or_assign("k" + std::to_string(i), of({"c"}));
  for (int i = 0; i < 40; ++i) far.insert_or_assign("k" + std::to_string(i), i == 3 ? of({"b"}) : of({"a"}));
  EXPECT_EQ(entries(far), entries(near));
  EXPECT_TRUE(candTable::differing(far, near).empty());
  EXPECT_EQ(candTable::differing(far, base), want);
  far.clear();
  EXPECT_TRUE(far.empty());
  EXPECT_EQ(candTable::differing(far, near).size(), 40u);
}

}  // namespace
