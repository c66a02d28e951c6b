// Interface holds and sink composition on their own: what a store leaves
// in an interface slot, and a recursive function composing its sinks into
// the very list it walks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/checker.h"
#include "check/iface_impls.h"
#include "check/sinks.h"
#include "qv/arena.h"
#include "qv/ast.h"

namespace {

struct IfaceHolds : ::testing::Test {
  check::pkgTables tables;
  qv::Arena arena;
  check::checker c{tables, arena, "a.qv"};

  qv::Expr* name(const std::string& n) {
    auto* x = qv::node<qv::Name>(arena);
    x->Name = arena.intern(n);
    return x;
  }
  qv::Expr* box(qv::Expr* x, const std::string& concrete) {
    auto* b = qv::node<qv::Box>(arena);
    b->X = x;
    b->Iface = "R";
    b->Concrete = arena.intern(concrete);
    return b;
  }
  qv::Expr* call() {
    auto* x = qv::node<qv::Call>(arena);
    x->Name = "mk";
    return x;
  }
  std::string held(const std::string& n) {
    std::optional<check::ifaceHold> h = check::heldIface(c, name(n));
    return h ? h->slot + ":" + h->concrete : "";
  }
};

TEST_F(IfaceHolds, BoxCopyAndUnknown) {
  qv::Expr* f = name("f");
  check::noteIfaceHold(c, name("r"), box(f, "F"));
  EXPECT_EQ(held("r"), "f:F");
  EXPECT_EQ(check::heldIface(c, name("r"))->expr, f);
  check::noteIfaceHold(c, name("r2"), name("r"));
  EXPECT_EQ(held("r2"), "f:F");
  check::noteIfaceHold(c, name("r"), call());
  EXPECT_EQ(held("r"), "");
  EXPECT_EQ(held("r2"), "f:F");
}

// A box of a value without a slot (a call's result) leaves the slot
// holding nothing known, not the concrete value boxed before.
TEST_F(IfaceHolds, BoxWithoutSlotForgets) {
  check::noteIfaceHold(c, name("r"), box(name("f"), "F"));
  check::noteIfaceHold(c, name("r"), box(call(), "G"));
  EXPECT_EQ(held("r"), "");
}

TEST_F(IfaceHolds, TargetWithoutSlot) {
  check::noteIfaceHold(c, call(), box(name("f"), "F"));
  EXPECT_TRUE(c.st.ifaceHolds.empty());
}

// rot(x, y, q) stores q through x and calls rot(y, x, q): the call's map
// {1, 0, 2} turns the sink {0, 2} into {1, 2}, appended to the list the
// composition walks; only the sinks there at the start are walked.
TEST(Compose, RecursiveCallee) {
  qv::Arena arena;
  qv::Fn rot;
  rot.Params.resize(3);
  rot.sum(arena).Sinks = {{0, 2}};
  EXPECT_TRUE(check::composeSinkUse(arena, &rot, &rot, {1, 0, 2}));
  ASSERT_EQ(rot.sum().Sinks.size(), 2u);
  EXPECT_EQ(rot.sum().Sinks[1].Ptr, 1);
  EXPECT_EQ(rot.sum().Sinks[1].From, 2);
  EXPECT_FALSE(check::composeSinkUse(arena, &rot, &rot, {1, 0, 2}));
  EXPECT_EQ(rot.sum().Sinks.size(), 2u);
}

// The receiver slot: a callee's receiver source (-2) and destination (-1)
// map through the first entry; a caller receiver (-1 in the map) becomes
// the caller's own receiver source (-2); arguments outside the caller's
// parameters (-3) compose nothing.
TEST(Compose, ReceiverSlots) {
  qv::Arena arena;
  qv::Param me;
  me.Name = "me";
  qv::Fn callee;
  callee.Recv = &me;
  callee.Params.resize(2);
  callee.sum(arena).Sinks = {{0, -2}, {-1, 1}, {1, -1}};
  qv::Fn caller;
  EXPECT_TRUE(check::composeSinkUse(arena, &caller, &callee, {-1, 0, 1}));
  ASSERT_EQ(caller.sum().Sinks.size(), 2u);
  EXPECT_EQ(caller.sum().Sinks[0].Ptr, 0);
  EXPECT_EQ(caller.sum().Sinks[0].From, -2);
  EXPECT_EQ(caller.sum().Sinks[1].Ptr, -1);
  EXPECT_EQ(caller.sum().Sinks[1].From, 1);
  qv::Fn other;
  EXPECT_FALSE(check::composeSinkUse(arena, &other, &callee, {-3, -3, 0}));
  EXPECT_TRUE(other.sum().Sinks.empty());
}

// A sink of the callee's own storage stays own in the caller only through
// an argument that is its parameter's own storage; a later call that
// passes such an argument marks the sink already composed.
TEST(Compose, OwnStorage) {
  qv::Arena arena;
  qv::Fn setp;
  setp.Params.resize(2);
  setp.sum(arena).Sinks = {{0, 1, true}};
  qv::Fn wrap;
  EXPECT_TRUE(check::composeSinkUse(arena, &wrap, &setp, {0, 0}, {1, 0}));
  ASSERT_EQ(wrap.sum().Sinks.size(), 1u);
  EXPECT_FALSE(wrap.sum().Sinks[0].Own);
  EXPECT_FALSE(check::composeSinkUse(arena, &wrap, &setp, {0, 0}, {1, 0}));
  EXPECT_TRUE(check::composeSinkUse(arena, &wrap, &setp, {0, 0}, {1, 1}));
  ASSERT_EQ(wrap.sum().Sinks.size(), 1u);
  EXPECT_TRUE(wrap.sum().Sinks[0].Own);
  EXPECT_FALSE(check::composeSinkUse(arena, &wrap, &setp, {0, 0}, {1, 1}));
  qv::Fn plain;
  EXPECT_TRUE(check::composeSinkUse(arena, &plain, &setp, {0, 0}));
  EXPECT_FALSE(plain.sum().Sinks[0].Own);
}

}  // namespace
