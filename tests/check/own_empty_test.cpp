// The empty-slot queries on a hand-made body state: what copies of a zero
// local forget of the re-pointings of its nil pointer fields, the guard
// place a selected guard field lives in, and roots that never hop.
#include <gtest/gtest.h>

#include "check/checker.h"
#include "check/names.h"
#include "check/own/empty.h"
#include "check/preds.h"
#include "qv/arena.h"

namespace {

// Each call makes a new node, so two types of the same name are equal in name only, never the same
// object.
qv::Type* named(qv::Arena& a, const std::string& name, bool ptr = false) {
  qv::Type* t = a.make<qv::Type>();
  t->Name = a.intern(name);
  t->Ptr = ptr;
  return t;
}

qv::Type* chanOf(qv::Arena& a) {
  qv::Type* t = named(a, "chan");
  qv::Type* const elem = named(a, "int");
  t->Args = a.list(&elem, 1);
  return t;
}

// Members are built in the order they are declared, so arena and pkg must stay above c, whose
// constructor takes both. pkg keeps the addresses of inner and outer, so a world must stay where
// it was made.
struct world {
  qv::Arena arena;
  check::pkgTables pkg;
  qv::Struct inner;  // Inner { c chan[int] }
  qv::Struct outer;  // Outer { p *Inner; n int }
  qv::Fn fn;
  check::checker c{pkg, arena, "a.qv"};

  world() {
    inner.Name = "Inner";
    inner.Fields = {qv::Field{"c", chanOf(arena), {}}};
    inner.Guard = true;
    outer.Name = "Outer";
    outer.Fields = {qv::Field{"p", named(arena, "Inner", true), {}}, qv::Field{"n", named(arena, "int"), {}}};
    pkg.structs["Inner"] = &inner;
    pkg.structs["Outer"] = &outer;
    fn.Name = "f";
    // Of the four variables set below, arg alone is also a parameter of fn; x, y and s are known
    // from vars only and so stand for locals.
    fn.Params = {qv::Param{"arg", named(arena, "Outer"), {}}};
    enterFn(c.st, &fn);
    c.st.vars["x"] = check::typOf(named(arena, "Outer"));
    c.st.vars["y"] = check::typOf(named(arena, "Outer"));
    c.st.vars["arg"] = check::typOf(named(arena, "Outer"));
    c.st.vars["s"] = check::typOf(named(arena, "Inner"));
  }
};

// y stands for a copy of the empty x, whose field p is nil. Whatever is noted at y.p or behind it
// (y.p.c) goes. y.pq and y.px stay, because a path matches by whole steps and not by its leading
// letters, and y.n stays because n is an int and no pointer.
TEST(OwnEmpty, CopyOfZeroLocalForgetsNilFieldReseats) {
  world w;
  check::checker& c = w.c;
  check::own::markChanEmpty(c, "x", c.st.vars["x"]);
  c.st.reseats = {{"y.p", 2}, {"y.p.c", 1}, {"y.pq", 1}, {"y.n", 1}};
  c.st.retargets = {{"y.p", {}}, {"y.px", {}}};
  check::own::dropNilReseat(c, "y", "x", c.st.vars["x"]);
  EXPECT_EQ(c.st.reseats, (check::strMap<int>{{"y.pq", 1}, {"y.n", 1}}));
  EXPECT_EQ(c.st.retargets.size(), 1u);
  EXPECT_TRUE(c.st.retargets.contains("y.px"));
}

// x.p.c has to pass through the nil p, so it is a hop; x.p only reads the pointer's own slot, so
// it is none, though it is a source of nil. One counted re-pointing of x.p is enough to end the
// hop, as p may then point at something.
TEST(OwnEmpty, BoundPointerFieldIsNoNilHop) {
  world w;
  check::checker& c = w.c;
  check::own::markChanEmpty(c, "x", c.st.vars["x"]);
  EXPECT_TRUE(check::own::nilPtrHop(c, "x.p.c"));
  EXPECT_FALSE(check::own::nilPtrHop(c, "x.p"));
  EXPECT_TRUE(check::own::nilFieldSrc(c, "x.p"));
  c.st.reseats["x.p"] = 1;
  EXPECT_FALSE(check::own::nilPtrHop(c, "x.p.c"));
  // A parameter's storage is the caller's: never a nil hop.
  c.st.zeroLocals["arg"] = true;
  EXPECT_FALSE(check::own::nilPtrHop(c, "arg.p.c"));
}

// The value starts as a local with an arena reference so that the test can see both replaced by
// the life of the guard's place. The second call must find that same life and not make another.
// The third passes the same selection with an int type, which leaves the life at 0: the type given
// decides, not the field's name.
TEST(OwnEmpty, SelectedGuardFieldLivesInItsPlace) {
  world w;
  check::checker& c = w.c;
  auto* s = qv::node<qv::Name>(w.arena);
  s->Name = "s";
  auto* sel = qv::node<qv::Select>(w.arena);
  sel->X = s;
  sel->Name = "c";
  const check::typ ft = check::typOf(chanOf(w.arena));
  check::val v;
  v.local = true;
  v.aref = 3;
  check::own::noteGuardField(c, sel, v, ft);
  EXPECT_GT(v.life, 0);
  EXPECT_EQ(v.aref, -1);
  EXPECT_FALSE(v.local);
  check::val again;
  check::own::noteGuardField(c, sel, again, ft);
  EXPECT_EQ(again.life, v.life);
  check::val plain;
  check::own::noteGuardField(c, sel, plain, check::typOf(named(w.arena, "int")));
  EXPECT_EQ(plain.life, 0);
}

}  // namespace
