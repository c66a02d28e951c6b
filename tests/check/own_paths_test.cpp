// Place paths on their own: splitting, chasing through pointer bindings
// (longest bound prefix first, cycles cut, borrows never followed), the
// alias of a slot, staleness of slot states, and the joins of bindings,
// origins and interface holds.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "check/names.h"
#include "check/own/joins.h"
#include "check/own/paths.h"
#include "check/own/slots.h"

namespace {

using check::ptrBind;

struct rig {
  check::pkgTables tables;
  qv::Arena arena;
  check::checker c{tables, arena, "a.qv"};
  void bind(const std::string& path, const std::string& slot, bool borrow = false) {
    ptrBind b;
    b.root = path;
    b.slot = slot;
    b.chanBorrow = borrow;
    c.st.binds[path] = b;
  }
};

TEST(OwnPaths, Split) {
  using check::own::splitHead;
  using check::own::splitSlot;
  EXPECT_EQ(splitSlot("s"), std::make_pair(std::string("s"), std::string()));
  EXPECT_EQ(splitSlot("p.a.b"), std::make_pair(std::string("p"), std::string("a.b")));
  EXPECT_EQ(splitHead("xs[].f"), std::make_pair(std::string("xs"), std::string("[].f")));
  EXPECT_EQ(splitHead("s.f[]"), std::make_pair(std::string("s"), std::string("f[]")));
  EXPECT_EQ(splitHead("[].f"), std::make_pair(std::string("[].f"), std::string()));
  EXPECT_EQ(check::own::joinSlot("a", ""), "a");
  EXPECT_EQ(check::own::joinSlot("a", "[].x"), "a[].x");
  EXPECT_EQ(check::own::joinSlot("a", "in"), "a.in");
}

TEST(OwnPaths, Chase) {
  rig r;
  r.bind("a", "b");
  r.bind("b", "a");
  EXPECT_EQ(check::own::chase(r.c, "a"), "a");  // eight rewrites, back where it started

  rig s;
  s.bind("p", "q");
  s.bind("q", "r");
  EXPECT_EQ(check::own::chase(s.c, "p.f"), "r.f");
  s.bind("p.f", "t");
  EXPECT_EQ(check::own::chase(s.c, "p.f"), "t");
  s.bind("c", "d", true);
  EXPECT_EQ(check::own::chase(s.c, "c"), "c");
  s.bind("e", "");
  EXPECT_EQ(check::own::chase(s.c, "e.f"), "e.f");
  s.bind("a.b", "z");
  EXPECT_EQ(check::own::chase(s.c, "a.b[]"), "a.b[]");  // a.b[] cuts straight to a
}

TEST(OwnPaths, Alias) {
  rig r;
  r.bind("p", "q");
  EXPECT_EQ(check::own::chaseAlias(r.c, "p"), "p");
  EXPECT_EQ(check::own::chaseAlias(r.c, "p.f"), "q.f");
  r.bind("xs[]", "ys[]");
  EXPECT_EQ(check::own::chaseAlias(r.c, "xs[]"), "ys[]");
  rig s;
  s.bind("xs[]", "y");
  EXPECT_EQ(check::own::chaseAlias(s.c, "xs[]"), "xs[]");
}

TEST(OwnPaths, Staleness) {
  rig r;
  check::own::setGuard(r.c, "p.c", check::stateSpent);
  check::own::setGuard(r.c, "s.a[].c", check::stateSpent);
  EXPECT_EQ(check::own::guardAt(r.c, "p.c"), check::stateSpent);
  r.c.st.reseats["p"] = 1;
  r.c.st.reseats["s.a"] = 1;
  EXPECT_EQ(check::own::guardAt(r.c, "p.c"), 0);
  EXPECT_EQ(check::own::guardAt(r.c, "s.a[].c"), check::stateSpent);
  EXPECT_EQ(check::own::guardAt(r.c, ""), 0);
  check::own::setGuard(r.c, "p.c", check::stateSpent);
  EXPECT_EQ(check::own::guardAt(r.c, "p.c"), check::stateSpent);
}

TEST(OwnJoins, Binds) {
  auto b = [](const std::string& slot) {
    ptrBind x;
    x.root = "p";
    x.slot = slot;
    return x;
  };
  const check::strMap<ptrBind> pre{{"p", b("x")}};
  // Only the else-branch re-pointed p: it may designate x or y, so no
  // binding; left alone on both, the binding from before stays.
  EXPECT_FALSE(check::own::joinBinds(pre, {{"p", b("x")}}, {{"p", b("y")}}).contains("p"));
  EXPECT_FALSE(check::own::joinBinds(pre, {{"p", b("x")}}, {}).contains("p"));
  EXPECT_FALSE(check::own::joinBinds(pre, {}, {}).contains("p"));
  auto got = check::own::joinBinds(pre, {{"p", b("x")}}, {{"p", b("x")}});
  ASSERT_TRUE(got.contains("p"));
  EXPECT_EQ(got["p"].slot, "x");
  // Re-pointed the same way on both: the new binding.
  EXPECT_EQ(check::own::joinBinds(pre, {{"p", b("y")}}, {{"p", b("y")}})["p"].slot, "y");
  // Both re-pointed it differently: no binding.
  EXPECT_FALSE(check::own::joinBinds(pre, {{"p", b("y")}}, {{"p", b("z")}}).contains("p"));
  // Bound in one branch only: dropped.
  EXPECT_FALSE(check::own::joinBinds({}, {{"q", b("y")}}, {}).contains("q"));
  EXPECT_EQ(check::own::joinBinds({}, {{"q", b("y")}}, {{"q", b("y")}})["q"].slot, "y");
}

TEST(OwnJoins, ArmBinds) {
  auto b = [](const std::string& slot) {
    ptrBind x;
    x.root = "p";
    x.slot = slot;
    return x;
  };
  const check::strMap<ptrBind> pre{{"p", b("x")}, {"e", b("")}};
  // Left as it was: kept; re-pointed or unbound by the arm: dropped.
  EXPECT_EQ(check::own::joinArmBinds(pre, {{"p", b("x")}})["p"].slot, "x");
  EXPECT_FALSE(check::own::joinArmBinds(pre, {{"p", b("y")}}).contains("p"));
  EXPECT_FALSE(check::own::joinArmBinds(pre, {}).contains("p"));
  // A binding that designates no slot stays; one made in the arm does not.
  EXPECT_TRUE(check::own::joinArmBinds(pre, {}).contains("e"));
  EXPECT_FALSE(check::own::joinArmBinds(pre, {{"q", b("y")}}).contains("q"));
  // The other branch returned: the live branch's re-pointing holds.
  EXPECT_EQ(check::own::liveArmBinds(pre, {{"p", b("y")}})["p"].slot, "y");
  EXPECT_FALSE(check::own::liveArmBinds(pre, {}).contains("p"));
  EXPECT_TRUE(check::own::liveArmBinds(pre, {}).contains("e"));
  EXPECT_FALSE(check::own::liveArmBinds(pre, {{"q", b("y")}}).contains("q"));
}

TEST(OwnJoins, Retargets) {
  using check::ptrSrc;
  const check::strMap<ptrSrc> pre;
  auto same = check::own::joinPtr(pre, {{"p.next", {1, "a"}}}, {{"p.next", {1, "a"}}});
  EXPECT_EQ(same["p.next"].idx, 1);
  EXPECT_EQ(same["p.next"].path, "a");
  auto differ = check::own::joinPtr(pre, {{"p.next", {1, "a"}}}, {{"p.next", {1, "b"}}});
  EXPECT_EQ(differ["p.next"].idx, -2);
  EXPECT_EQ(differ["p.next"].path, "");
  EXPECT_FALSE(check::own::joinPtr(pre, {{"p.next", {1, "a"}}}, {}).contains("p.next"));
}

TEST(OwnJoins, OriginsAndHolds) {
  check::chanOrigin o;
  o.Param = 0;
  o.Path = "c";
  check::chanOrigin spent = o;
  spent.Spent = true;
  check::chanOrigin live = o;
  live.Live = true;
  auto got = check::own::joinChanFrom({{"x", {o}}}, {{"x", {spent, live}}});
  ASSERT_EQ(got["x"].size(), 2u);
  EXPECT_TRUE(got["x"][0].Spent);
  EXPECT_FALSE(got["x"][0].Live);
  EXPECT_TRUE(got["x"][1].Live);

  // Holds the sides disagree on are all kept, in order; a side that knows
  // nothing of the slot adds the unknown value, and a slot with more
  // candidates than the bound holds one wide value naming the slot itself
  // (anything it was given), as it does when either side is wide.
  check::ifaceHold h{"s", nullptr, "A"};
  check::ifaceHold other{"s", nullptr, "B"};
  EXPECT_EQ(check::own::joinIfaceHold({{"i", {h}}}, {{"i", {h}}})["i"].size(), 1u);
  check::ifaceBoxes both = check::own::joinIfaceHold({{"i", {other}}}, {{"i", {h}}})["i"];
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].concrete, "A");
  EXPECT_EQ(both[1].concrete, "B");
  check::ifaceBoxes half = check::own::joinIfaceHold({}, {{"i", {h}}})["i"];
  ASSERT_EQ(half.size(), 2u);
  EXPECT_TRUE(half[0].slot.empty());
  EXPECT_EQ(half[1].concrete, "A");
  check::ifaceBoxes many;
  for (std::size_t k = 0; k < check::maxBoxes; ++k) many.push_back({"s" + std::to_string(k), nullptr, "A"});
  check::ifaceBoxes past = check::own::joinIfaceHold({{"i", many}}, {{"i", {other}}})["i"];
  ASSERT_EQ(past.size(), 1u);
  EXPECT_TRUE(past[0].wide);
  EXPECT_EQ(past[0].slot, "i");
  check::ifaceBoxes still = check::own::joinIfaceHold({{"i", {{"j", nullptr, "", true}}}}, {{"i", {h}}})["i"];
  ASSERT_EQ(still.size(), 1u);
  EXPECT_TRUE(still[0].wide);
  EXPECT_EQ(still[0].slot, "i");
}

}  // namespace
