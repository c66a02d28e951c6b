// The place rules and the path walkers on trees built by hand: the order
// in which places replace one another, which types hold references, the
// base and path of addresses and selections, the synthetic expressions
// that rebuild a summary's path, and where an address into a call's
// result points through the callee's return summary.
#include <string>

#include <gtest/gtest.h>

#include "check/check_text.h"
#include "check/checker.h"
#include "check/expr.h"
#include "check/paths.h"
#include "check/point.h"
#include "check/preds.h"
#include "check/ptr_binds.h"

namespace {

using namespace check;

struct bench {
  qv::Arena arena;
  pkgTables tables;
  checker c{tables, arena, "a.qv"};

  qv::Type* type(const std::string& name, bool ptr = false) {
    auto* t = arena.make<qv::Type>();
    t->Name = arena.intern(name);
    t->Ptr = ptr;
    return t;
  }
  qv::Type* slice(qv::Type* elem) {
    auto* t = arena.make<qv::Type>();
    t->Elem = elem;
    return t;
  }
  qv::Expr* name(const std::string& n) {
    auto* x = qv::node<qv::Name>(arena);
    x->Name = arena.intern(n);
    return x;
  }
  qv::Expr* sel(qv::Expr* x, const std::string& n) {
    auto* s = qv::node<qv::Select>(arena);
    s->X = x;
    s->Name = arena.intern(n);
    return s;
  }
  qv::Expr* deref(qv::Expr* x) {
    auto* d = qv::node<qv::Deref>(arena);
    d->X = x;
    return d;
  }
  qv::Expr* addr(qv::Expr* x) {
    auto* a = qv::node<qv::Addr>(arena);
    a->X = x;
    return a;
  }
  qv::Expr* index(qv::Expr* x) {
    auto* i = qv::node<qv::Index>(arena);
    i->X = x;
    i->I = qv::node<qv::IntLit>(arena);
    return i;
  }
  void strct(const std::string& n, std::vector<qv::Field> fields) {
    auto* s = arena.make<qv::Struct>();
    s->Name = arena.intern(n);
    s->Fields = std::move(fields);
    tables.structs[n] = s;
  }
};

std::string pathOf(const qv::Expr* x) {
  const slot s = ptrSlot(x);
  return s.ok ? s.path : "(none)";
}

TEST(Places, InnermostLifetimeWinsInEitherOrder) {
  for (bool deepFirst : {false, true}) {
    bench b;
    b.c.lifeDepth[1] = 1;
    b.c.lifeDepth[2] = 2;
    tag(b.c, "x", deepFirst ? 2 : 1, -1);
    tag(b.c, "x", deepFirst ? 1 : 2, -1);
    EXPECT_EQ(b.c.st.places["x"].life, 2) << deepFirst;
  }
}

TEST(Places, CallerStorageReplacesALifetimeAndBack) {
  bench b;
  b.c.lifeDepth[3] = 1;
  tag(b.c, "x", 3, -1);
  tag(b.c, "x", -1, 4);
  EXPECT_EQ(b.c.st.places["x"].life, -1);
  EXPECT_EQ(b.c.st.places["x"].aref, 4);
  tag(b.c, "x", 0, 7);  // life 0 changes nothing
  EXPECT_EQ(b.c.st.places["x"].aref, 4);
  tag(b.c, "x", 3, -1);
  EXPECT_EQ(b.c.st.places["x"].life, 3);
  b.c.lifeDepth[5] = 1;
  tag(b.c, "x", 5, -1);  // the same depth: the one recorded stays
  EXPECT_EQ(b.c.st.places["x"].life, 3);
}

TEST(Places, ReferenceHoldingTypes) {
  bench b;
  b.strct("Str", {{"s", b.type("string"), {}}});
  b.strct("Inner", {{"xs", b.slice(b.type("int")), {}}});
  b.strct("Outer", {{"in", b.type("Inner"), {}}});
  b.strct("Self", {{"next", b.type("Self", true), {}}});
  b.strct("Plain", {{"n", b.type("int"), {}}});
  const struct {
    qv::Type* t;
    bool want;
  } rows[] = {
      {b.type("Plain", true), false}, {b.type("string"), false}, {b.type("Str"), true},
      {b.type("Outer"), true},        {b.type("Self"), true},    {b.type("Plain"), false},
      {b.slice(b.type("int")), true}, {b.type("arena"), true},   {b.type("int"), false},
  };
  for (const auto& r : rows) EXPECT_EQ(refers(b.c, typOf(r.t)), r.want) << typeText(r.t);
}

TEST(Paths, RootsAndBases) {
  bench b;
  EXPECT_EQ(rootName(b.sel(b.index(b.name("a")), "f")), "a");
  EXPECT_EQ(rootName(b.deref(b.name("p"))), "p");
  EXPECT_EQ(rootName(qv::node<qv::Call>(b.arena)), "");
  auto* frozen = qv::node<qv::Freezed>(b.arena);
  frozen->X = b.name("v");
  EXPECT_EQ(rootName(b.sel(frozen, "f")), "");

  // (*a.b).c: dereferences leave no mark in the path.
  baseAt at = addrBase(b.addr(b.sel(b.deref(b.sel(b.name("a"), "b")), "c")));
  EXPECT_EQ(pathOf(at.base), "a");
  EXPECT_EQ(at.path, "b.c");
  EXPECT_TRUE(at.crossed);
  at = addrBase(b.sel(b.index(b.name("xs")), "c"));
  EXPECT_EQ(pathOf(at.base), "xs[]");
  EXPECT_EQ(at.path, "c");
  at = addrBase(b.name("me"));
  EXPECT_FALSE(at.crossed);
  EXPECT_EQ(at.path, "");
}

TEST(Paths, SyntheticExpressionsRebuildPaths) {
  bench b;
  const struct {
    std::string path, want;
  } rows[] = {
      {"[].next", "x[].next"}, {"[][].a.b", "x[][].a.b"}, {"f.g", "x.f.g"}, {"", "x"}, {"f..g", "x.f"},
  };
  for (const auto& r : rows) EXPECT_EQ(pathOf(indexExpr(b.arena, b.name("x"), r.path)), r.want) << r.path;
  EXPECT_EQ(pathOf(fieldExpr(b.arena, b.name("x"), "f..g.")), "x.f.g");
  EXPECT_EQ(pathOf(followArg(b.arena, b.addr(b.name("x")), "f")), "x.f");
  EXPECT_EQ(pathOf(followArg(b.arena, b.addr(b.name("x")), "[].f")), "x[].f");
}

// A method of T with receiver me (a pointer when ptrRecv) and the pointer
// parameters a and p, in that order.
struct methodBench : bench {
  qv::Fn fn;
  qv::Param recv;
  explicit methodBench(bool withRecv, bool ptrRecv = true) {
    strct("T", {{"f", type("T", true), {}}, {"g", type("int"), {}}});
    recv = {"me", type("T", ptrRecv), {}};
    if (withRecv) fn.Recv = &recv;
    fn.Params.push_back({"a", type("T", true), {}});
    fn.Params.push_back({"p", type("T", true), {}});
    enterFn(c.st, &fn);
  }
};

TEST(Paths, ReceiverFieldsAndBindings) {
  methodBench b(true);
  EXPECT_FALSE(recvField(b.c, b.name("me")).ok);
  const fieldAt f = recvField(b.c, b.addr(b.sel(b.sel(b.name("me"), "a"), "b")));
  EXPECT_TRUE(f.ok);
  EXPECT_EQ(f.path, "a.b");
  EXPECT_FALSE(recvField(b.c, b.sel(b.name("x"), "a")).ok);

  bindRecvPtr(b.c, "k", b.sel(b.name("me"), "f"));
  EXPECT_EQ(b.c.st.binds["k"].slot, "me.f");
  EXPECT_EQ(b.c.st.binds["k"].root, "me");
  b.c.st.binds["j"] = ptrBind{"x", 3, 0, 0, -1, false, "x"};
  bindRecvPtr(b.c, "j", b.name("me"));
  EXPECT_EQ(b.c.st.binds["j"].slot, "x");

  methodBench plain(false);
  bindRecvPtr(plain.c, "k", plain.name("me"));
  EXPECT_FALSE(plain.c.st.binds.contains("k"));
}

TEST(Paths, ReturnedBindingsIntoTheReceiver) {
  methodBench b(true);
  b.c.st.binds["q"] = ptrBind{"me", 0, 0, 0, 0, false, "me.items[]"};
  noteReturnBind(b.c, "q");
  EXPECT_TRUE(b.fn.sum().RetSelf);
  EXPECT_EQ(b.fn.sum().RetPath, "items[]");

  methodBench whole(true);
  whole.c.st.binds["q"] = ptrBind{"me", 0, 0, 0, 0, false, "me"};
  noteReturnBind(whole.c, "q");
  EXPECT_TRUE(whole.fn.sum().RetSelf);
  EXPECT_EQ(whole.fn.sum().RetPath, "");
}

TEST(Paths, ReturnedFieldsOfParameters) {
  {
    methodBench b(false);
    EXPECT_TRUE(noteReturnField(b.c, b.addr(b.sel(b.sel(b.name("p"), "f"), "g"))));
    EXPECT_EQ(b.fn.sum().RetParam, 1);
    EXPECT_EQ(b.fn.sum().RetPath, "f.g");
  }
  {
    methodBench b(false);
    b.c.st.binds["q"] = ptrBind{"p", 0, 0, 0, 0, false, "p.f"};
    EXPECT_TRUE(noteReturnField(b.c, b.addr(b.sel(b.name("q"), "g"))));
    EXPECT_EQ(b.fn.sum().RetParam, 1);
    EXPECT_EQ(b.fn.sum().RetPath, "f.g");
  }
  {
    methodBench b(false);
    b.c.st.binds["q"] = ptrBind{"x", 1, 0, 0, -1, true, "x"};
    EXPECT_FALSE(noteReturnField(b.c, b.addr(b.sel(b.name("q"), "g"))));
    EXPECT_EQ(b.fn.sum().RetParam, -1);
  }
  {
    // A binding into an element is not followed; q is no parameter.
    methodBench b(false);
    b.c.st.binds["q"] = ptrBind{"p", 0, 0, 0, 0, false, "p.f[]"};
    EXPECT_FALSE(noteReturnField(b.c, b.addr(b.sel(b.name("q"), "g"))));
    EXPECT_EQ(b.fn.sum().RetParam, -1);
  }
  {
    // A local pointer bound into the receiver, in a value method too.
    methodBench b(true, false);
    b.c.st.binds["q"] = ptrBind{"me", 0, 0, 0, 0, false, "me.f"};
    EXPECT_TRUE(noteReturnField(b.c, b.addr(b.sel(b.name("q"), "g"))));
    EXPECT_TRUE(b.fn.sum().RetSelf);
    EXPECT_EQ(b.fn.sum().RetPath, "f.g");
  }
}

// A field of a call's result, when the callee returns its pointer
// argument: the address points where that argument points.
TEST(Point, ThroughAReturnedArgument) {
  bench b;
  b.strct("T", {{"g", b.type("int"), {}}});
  qv::Fn id;
  id.Name = "id";
  id.Params.push_back({"q", b.type("T", true), {}});
  id.sum(b.arena).RetEscapes = true;
  id.sum(b.arena).RetParam = 0;
  b.tables.funcs["id"] = &id;
  qv::Fn self;
  self.Name = "f";
  self.Params.push_back({"p", b.type("T", true), {}});
  enterFn(b.c.st, &self);
  b.c.st.vars["p"] = typOf(b.type("T", true));
  b.c.st.places["p"] = place{-1, 0};

  auto* call = qv::node<qv::Call>(b.arena);
  call->Name = "id";
  call->Args.push_back(b.name("p"));
  EXPECT_EQ(pathOf(returnedSrc(b.c, call)), "p");

  val v;
  v.local = true;
  v.ok = true;
  const pointTo at = pointAtFollow(b.c, b.sel(call, "g"), 0, v);
  EXPECT_EQ(at.life, -1);
  EXPECT_EQ(at.aref, 0);
  EXPECT_FALSE(at.local);

  // Beyond the depth bound the call is not followed.
  EXPECT_FALSE(pointAtCall(b.c, b.sel(call, "g"), 9, v).has_value());
  // A by-value local is storage of this call.
  b.c.st.vars["s"] = typOf(b.type("T"));
  EXPECT_TRUE(pointAtFollow(b.c, b.sel(b.name("s"), "g"), 0, val{}).local);
}

// A nested check finds a fresh record and the caller's comes back whole.
TEST(Ensure, SnapInstallsAFreshRecord) {
  bench b;
  b.c.st.vars["x"] = typ{};
  b.c.st.binds["p"] = ptrBind{"x", 1};
  savedState s = b.c.snap();
  EXPECT_TRUE(b.c.st.vars.empty());
  EXPECT_TRUE(b.c.st.binds.empty());
  b.c.st.vars["y"] = typ{};
  b.c.restore(std::move(s));
  EXPECT_TRUE(b.c.st.vars.contains("x"));
  EXPECT_FALSE(b.c.st.vars.contains("y"));
  EXPECT_EQ(b.c.st.binds["p"].id, 1);
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A long selection chain in a body that holds pointer bindings: each
// selection's path is not built anew.
TEST(Paths, LongChainBesideBindings) {
  constexpr int kLen = 100000;
  const std::string src = "struct P {\n  next *P\n  x int\n}\n\nfunc use(n int) {\n}\n\n"
                          "func f(p *P) {\n  q := *P\n  q = p\n  use(q" +
                          repeat(".next", kLen) + ".x)\n}\n";
  EXPECT_EQ(checktest::checkText(src), "");
}

}  // namespace
