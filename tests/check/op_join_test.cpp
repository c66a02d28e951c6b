// The merge of two lists of channel operations: what both ways do stays
// definite, what one way does becomes Maybe, and a spend stays behind the
// re-pointings it was reached through; and the merge of re-pointing
// counters.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/names.h"
#include "check/own/op_join.h"

namespace {

using ops = std::vector<qv::ChanOp>;
using check::own::joinOps;
using check::own::joinReseat;

qv::ChanOp spend(const std::string& path, bool maybe = false) {
  qv::ChanOp op;
  op.Kind = 1;
  op.Path = path;
  op.Maybe = maybe;
  return op;
}

qv::ChanOp repoint(const std::string& path, int from, const std::string& fromPath, bool nil = false) {
  qv::ChanOp op;
  op.Kind = 2;
  op.Path = path;
  op.From = from;
  op.FromPath = fromPath;
  op.Nil = nil;
  return op;
}

qv::ChanOp open(const std::string& path) {
  qv::ChanOp op;
  op.Kind = 3;
  op.Path = path;
  return op;
}

// One line per operation: kind, path, target, flags.
std::string text(const ops& list) {
  std::string s;
  for (const qv::ChanOp& op : list) {
    s += std::to_string(op.Kind) + " " + op.Path;
    if (op.Kind == 2) s += "->" + std::to_string(op.From) + ":" + op.FromPath;
    if (op.Maybe) s += " maybe";
    if (op.Nil) s += " nil";
    s += "\n";
  }
  return s;
}

TEST(JoinOps, EqualListsAreCopied) {
  const ops a{spend("c", true), repoint("n", 1, "x"), open("d")};
  EXPECT_EQ(text(joinOps(a, a)), text(a));
  EXPECT_TRUE(joinOps({}, {}).empty());
}

TEST(JoinOps, SpendsOfOneOrBothWays) {
  EXPECT_EQ(text(joinOps({spend("c")}, {spend("c")})), "1 c\n");
  EXPECT_EQ(text(joinOps({spend("c")}, {})), "1 c maybe\n");
  EXPECT_EQ(text(joinOps({}, {spend("c")})), "1 c maybe\n");
  EXPECT_EQ(text(joinOps({spend("c")}, {spend("c", true)})), "1 c maybe\n");
  EXPECT_EQ(text(joinOps({spend("c", true)}, {spend("c")})), "1 c maybe\n");
  // The first of two spends of one slot is matched, the second is not.
  EXPECT_EQ(text(joinOps({spend("c"), spend("c")}, {spend("c")})), "1 c\n1 c maybe\n");
  EXPECT_EQ(text(joinOps({}, {spend("c"), spend("d")})), "1 c maybe\n1 d maybe\n");
}

TEST(JoinOps, SharedRepointingsKeepSpendsBehindThem) {
  // Both ways re-point n at the same slot and spend n.c; the first way
  // also spends d, which no re-pointing covers, so it moves ahead.
  const ops a{repoint("n", 1, "x"), spend("n.c"), spend("d")};
  const ops b{repoint("n", 1, "x"), spend("n.c")};
  EXPECT_EQ(text(joinOps(a, b)), "1 d maybe\n2 n->1:x\n1 n.c\n");
  // A spend before the shared re-pointing and one after it are different
  // spends.
  EXPECT_EQ(text(joinOps({spend("n.c"), repoint("n", 1, "x")}, {repoint("n", 1, "x"), spend("n.c")})),
            "1 n.c maybe\n2 n->1:x\n1 n.c maybe\n");
}

TEST(JoinOps, DivergingRepointingsGoAheadOfTheirSpends) {
  const ops a{repoint("n", 1, "x"), spend("n.c")};
  const ops b{repoint("n", 2, "y"), spend("n.c")};
  EXPECT_EQ(text(joinOps(a, b)), "2 n->1:x maybe\n1 n.c maybe\n2 n->2:y maybe\n1 n.c maybe\n");
  // A re-pointing of the pointer itself covers only its pointee.
  EXPECT_EQ(text(joinOps({repoint("", 1, "x"), spend("c")}, {spend("c")})), "1 c\n");
}

TEST(JoinOps, RepointingsOfOneWay) {
  // Without a spend behind it a re-pointing of one way goes, unless it
  // sets the pointer to nil.
  EXPECT_EQ(text(joinOps({repoint("n", 1, "x")}, {})), "");
  EXPECT_EQ(text(joinOps({repoint("n", -2, "", true)}, {})), "2 n->-2: maybe nil\n");
  EXPECT_EQ(text(joinOps({}, {repoint("n", -2, "", true)})), "2 n->-2: maybe nil\n");
  // Opens are added after the last merge and never survive one.
  EXPECT_EQ(text(joinOps({open("c")}, {})), "");
}

TEST(JoinOps, ParametersAreTold) {
  qv::ChanOp other = spend("c");
  other.Param = 1;
  EXPECT_EQ(text(joinOps({spend("c")}, {other})), "1 c maybe\n1 c maybe\n");
}

// The forked flow tables leave the leading spends of a body's ops in
// place and merge only what follows them: that holds only if two lists
// that begin with the same spends merge into those spends followed by the
// merge of the rest, whatever the rest holds.
TEST(JoinOps, LeadingSpendsOfBothWaysStayAhead) {
  const std::vector<ops> leads{
      {spend("c")},
      {spend("c"), spend("n.c", true), spend("c")},
      {spend("d", true), spend("n.c")},
  };
  const std::vector<ops> rests{
      {},
      {spend("c")},
      {spend("c", true), spend("d")},
      {repoint("n", 1, "x"), spend("n.c")},
      {repoint("n", 1, "y"), spend("n.c"), spend("c")},
      {spend("n.c"), repoint("n", 1, "x"), spend("n.c"), spend("d")},
      {repoint("n", -2, "", true), spend("n.c", true)},
      {repoint("n", 1, "x"), repoint("n", 1, "y"), spend("n.c"), open("c")},
  };
  for (const ops& lead : leads) {
    for (const ops& a : rests) {
      for (const ops& b : rests) {
        ops whole = lead;
        const ops rest = joinOps(a, b);
        whole.insert(whole.end(), rest.begin(), rest.end());
        ops la = lead, lb = lead;
        la.insert(la.end(), a.begin(), a.end());
        lb.insert(lb.end(), b.begin(), b.end());
        EXPECT_EQ(text(joinOps(la, lb)), text(whole)) << text(la) << "--\n" << text(lb);
      }
    }
  }
}

TEST(JoinReseat, CountersGrowByWhatBothArmsAdded) {
  EXPECT_EQ(joinReseat({{"p", 1}}, {{"p", 3}}, {{"p", 2}}).at("p"), 2);
  EXPECT_EQ(joinReseat({{"p", 1}}, {{"p", 0}}, {{"p", 5}}).at("p"), 1);
  EXPECT_EQ(joinReseat({}, {{"p", 1}}, {{"p", 2}}).at("p"), 1);
  EXPECT_FALSE(joinReseat({}, {{"p", 1}}, {}).contains("p"));
  const check::strMap<int> pre{{"q", 4}};
  EXPECT_EQ(joinReseat(pre, {}, {}), pre);
}

}  // namespace
