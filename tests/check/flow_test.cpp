// The merges of the flow tables behind an if statement and a loop body:
// what each table holds afterwards, and that every merge builds new tables
// and leaves the tables it reads as they were, so the copy saved before
// the branches is still intact when the second branch starts from it.
#include <map>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "check/flow.h"
#include "check/names.h"

namespace check {

// Field-by-field equality of the recorded values, for comparing tables.
bool operator==(const ptrSrc& a, const ptrSrc& b) { return std::tie(a.idx, a.path) == std::tie(b.idx, b.path); }
bool operator==(const chanOrigin& a, const chanOrigin& b) {
  return std::tie(a.Param, a.Path, a.Key, a.Live, a.Spent, a.Witness) ==
         std::tie(b.Param, b.Path, b.Key, b.Live, b.Spent, b.Witness);
}
bool operator==(const ifaceHold& a, const ifaceHold& b) {
  return std::tie(a.slot, a.expr, a.concrete) == std::tie(b.slot, b.expr, b.concrete);
}
bool operator==(const ptrBind& a, const ptrBind& b) {
  return std::tie(a.root, a.id, a.depth, a.life, a.aref, a.stack, a.slot, a.chanBorrow) ==
         std::tie(b.root, b.id, b.depth, b.life, b.aref, b.stack, b.slot, b.chanBorrow);
}

}  // namespace check

namespace {

using check::flowTables;

check::bindMap binds(const std::string& key, check::ptrBind b) {
  return check::bindMap(check::strMap<check::ptrBind>{{key, std::move(b)}}, {});
}

bool same(const flowTables& a, const flowTables& b) {
  return a.guardState == b.guardState && a.defers == b.defers && a.incoming == b.incoming &&
         a.replaced == b.replaced && a.incomingFrom == b.incomingFrom && a.retargets == b.retargets &&
         a.chanFrom == b.chanFrom && a.ifaceHolds == b.ifaceHolds && a.ops == b.ops && a.reseats == b.reseats &&
         a.stateStamp == b.stateStamp && a.binds.all() == b.binds.all() && a.binds.wrote() == b.binds.wrote() && a.portOwner == b.portOwner &&
         a.frozenStorage == b.frozenStorage;
}

// Tables with an entry in each of the fourteen; `tag` makes the sides
// differ.
flowTables filled(const std::string& tag, int n) {
  flowTables t;
  t.guardState = {{"c", n % 4 + 1}, {tag + ".c", 1}};
  t.defers = {{"c", n}, {tag, n + 1}};
  t.incoming = {{"p.c", true}, {tag, true}};
  t.replaced = {{"p.c", true}, {tag, true}};
  t.incomingFrom = {{"l.c", "p.c"}, {tag, "p." + tag}};
  t.retargets = {{"p.q", check::ptrSrc{n, tag}}};
  t.chanFrom = {{"l", {check::chanOrigin{n, "p", "", false, false, tag}}}};
  t.ifaceHolds = {{"r", {check::ifaceHold{tag, nullptr, "S"}}}};
  t.ops = {qv::ChanOp{1, n, tag, 0, "", false, false}};
  t.reseats = {{"p.q", n}};
  t.stateStamp = {{"c", n}, {tag + ".c", n + 2}};
  t.binds = binds("q", check::ptrBind{tag, n});
  t.portOwner = {{"e", "c:" + tag}, {tag, "c:ch"}};
  t.frozenStorage = {{n, true}};
  return t;
}

TEST(FlowJoin, InputsStayAsTheyWere) {
  const flowTables pre = filled("pre", 1), then = filled("then", 2), other = filled("else", 3);
  const flowTables pre0 = pre, then0 = then, other0 = other;
  for (bool a : {false, true}) {
    (void)check::joinOneArm(pre, then, a);
    for (bool b : {false, true}) (void)check::joinTwoArms(pre, then, other, a, b);
  }
  (void)check::joinLoop(pre, then);
  EXPECT_TRUE(same(pre, pre0));
  EXPECT_TRUE(same(then, then0));
  EXPECT_TRUE(same(other, other0));
}

TEST(FlowJoin, ResultsShareNothingWithTheInputs) {
  const flowTables pre = filled("pre", 1), then = filled("then", 2);
  flowTables out = check::joinOneArm(pre, then, true);
  // The result of a branch that ends takes the tables from before the if;
  // changing it must not reach them.
  out.guardState["c"] = 4;
  out.frozenStorage[9] = true;
  out.replaced["new"] = true;
  EXPECT_TRUE(same(pre, filled("pre", 1)));
}

TEST(FlowJoin, OneArm) {
  flowTables pre, then;
  then.guardState = {{"c", check::stateSpent}, {"f", check::stateFrozen}};
  then.stateStamp = {{"c", 2}};
  then.frozenStorage = {{1, true}};
  pre.defers = {{"c", 2}};
  then.defers = {{"c", 1}, {"d", 2}};
  then.portOwner = {{"e", "c:ch"}};

  const flowTables falls = check::joinOneArm(pre, then, false);
  EXPECT_EQ(falls.guardState, (check::strMap<int>{{"c", check::stateMaybeSpent}, {"f", check::stateFrozen}}));
  EXPECT_EQ(falls.stateStamp, (check::strMap<int>{{"c", 2}}));
  EXPECT_EQ(falls.frozenStorage, (std::map<int, bool>{{1, true}}));
  EXPECT_EQ(falls.defers, (check::strMap<int>{{"c", 1}, {"d", 2}}));
  // Linked on one arm only: undecided, keeping the channel it may use.
  EXPECT_EQ(falls.portOwner, (check::strMap<std::string>{{"e", "?|ch"}}));

  // A branch that returns: slot states and freeze storage from before the
  // if; the rest is merged all the same.
  const flowTables ends = check::joinOneArm(pre, then, true);
  EXPECT_TRUE(ends.guardState.empty());
  EXPECT_TRUE(ends.frozenStorage.empty());
  EXPECT_EQ(ends.defers, falls.defers);
  EXPECT_EQ(ends.portOwner, falls.portOwner);
}

TEST(FlowJoin, TwoArms) {
  flowTables pre, then, other;
  pre.guardState = {{"b", check::stateSpent}};
  then.guardState = {{"a", check::stateSpent}, {"b", check::stateSpent}};
  other.guardState = {{"a", check::stateSpent}};
  then.frozenStorage = {{1, true}};
  other.frozenStorage = {{2, true}};
  pre.replaced = {{"p.c", true}};
  then.replaced = {{"p.d", true}, {"p.e", true}};
  other.replaced = {{"p.d", true}};

  const flowTables both = check::joinTwoArms(pre, then, other, false, false);
  EXPECT_EQ(both.guardState, (check::strMap<int>{{"a", check::stateSpent}, {"b", check::stateMaybeSpent}}));
  EXPECT_EQ(both.frozenStorage, (std::map<int, bool>{{1, true}, {2, true}}));
  EXPECT_EQ(both.replaced, (check::strMap<bool>{{"p.c", true}, {"p.d", true}}));

  // Only the branch that falls through counts; both ending, neither does.
  const flowTables thenEnds = check::joinTwoArms(pre, then, other, true, false);
  EXPECT_EQ(thenEnds.guardState, other.guardState);
  EXPECT_EQ(thenEnds.frozenStorage, other.frozenStorage);
  const flowTables otherEnds = check::joinTwoArms(pre, then, other, false, true);
  EXPECT_EQ(otherEnds.guardState, then.guardState);
  const flowTables bothEnd = check::joinTwoArms(pre, then, other, true, true);
  EXPECT_EQ(bothEnd.guardState, pre.guardState);
}

TEST(FlowJoin, Loop) {
  flowTables pre, post;
  pre.guardState = {{"c", check::stateSpent}};
  pre.binds = binds("q", check::ptrBind{"a", 1});
  post.binds = binds("q", check::ptrBind{"b", 2});
  post.reseats = {{"q", 1}};
  post.frozenStorage = {{4, true}};
  const flowTables out = check::joinLoop(pre, post);
  EXPECT_EQ(out.guardState, (check::strMap<int>{{"c", check::stateMaybeSpent}}));
  EXPECT_EQ(out.binds.all(), pre.binds.all());
  EXPECT_TRUE(out.reseats.empty());
  EXPECT_EQ(out.frozenStorage, post.frozenStorage);
}

TEST(FlowJoin, SmallMerges) {
  using strs = check::strMap<std::string>;
  using flags = check::strMap<bool>;
  using ints = check::strMap<int>;
  EXPECT_EQ(check::joinOrigin(strs{{"a", "p.x"}, {"b", ""}}, strs{{"a", "p.y"}, {"b", "p.z"}, {"c", ""}}),
            (strs{{"a", "p.x"}, {"b", "p.z"}}));
  EXPECT_EQ(check::joinIncoming(flags{{"a", true}, {"b", false}}, flags{{"c", true}}),
            (flags{{"a", true}, {"c", true}}));
  EXPECT_EQ(check::joinMarkGen(ints{{"a", 1}, {"b", 2}}, ints{{"a", 3}, {"c", 5}}, ints{{"a", 1}, {"b", 0}}),
            (ints{{"a", 3}}));
  EXPECT_TRUE(check::joinPort(strs{}, strs{}).empty());
  EXPECT_EQ(check::joinPort(strs{{"e", "c:x"}, {"f", "c:y"}}, strs{{"e", "c:x"}, {"f", "c:z"}, {"g", "p:0"}}),
            (strs{{"e", "c:x"}, {"f", "?|y|z"}, {"g", "?"}}));
  // The candidates of undecided ports add up, however many: the port keeps
  // every local channel it may be linked to, and only those.
  EXPECT_EQ(check::joinPort(strs{{"e", "?|a|c"}, {"f", "?|a|b|c"}}, strs{{"e", "c:b"}, {"f", "?|d|e"}}),
            (strs{{"e", "?|a|b|c"}, {"f", "?|a|b|c|d|e"}}));
  EXPECT_EQ(check::joinPort(strs{{"e", "?|a|b|c|d|f"}}, strs{{"e", "c:g"}}), (strs{{"e", "?|a|b|c|d|f|g"}}));
}

}  // namespace
