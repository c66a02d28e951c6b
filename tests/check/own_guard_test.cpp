// The guard rules that no fixture reaches on their own yet: which stores
// stay inside a guard's own storage, and the spends that releasing a
// pointer parameter's pointee records.
#include <string>

#include <gtest/gtest.h>

#include "check/own/paths.h"
#include "check/own/releases.h"
#include "check/own/temps.h"
#include "check/preds.h"

namespace {

// c is built from tables and arena, so it must stay declared after them. Nodes and structs are
// made in the arena and live as long as the rig.
struct rig {
  check::pkgTables tables;
  qv::Arena arena;
  check::checker c{tables, arena, "a.qv"};

  qv::Type* type(const std::string& name, bool ptr = false) {
    qv::Type* t = arena.make<qv::Type>();
    t->Name = arena.intern(name);
    t->Ptr = ptr;
    return t;
  }
  qv::Type* slice(const std::string& elem) {
    qv::Type* t = arena.make<qv::Type>();
    t->Elem = type(elem);
    return t;
  }
  // Field types refer to structs by name alone, so structs may be added in whatever order suits
  // the test.
  qv::Struct* add(const std::string& name, bool guard, std::vector<qv::Field> fields) {
    qv::Struct* s = arena.make<qv::Struct>();
    s->Name = arena.intern(name);
    s->Guard = guard;
    s->Fields = std::move(fields);
    tables.structs[name] = s;
    return s;
  }
  // Builds the tree from the root outwards, each step wrapping the one before. For
  // "g.items[].buf", g is a Name, items selects from it, an Index wraps that, and the selection of
  // buf comes out on top. A step may end in one [] at most, and the Index gets no index
  // expression.
  qv::Expr* path(const std::string& p) {
    qv::Expr* x = nullptr;
    std::size_t at = 0;
    for (;;) {
      const std::size_t dot = p.find('.', at);
      std::string step = p.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
      bool elem = step.ends_with("[]");
      // The brackets come off before the name is interned; otherwise the field looked for would be
      // "items[]", which no struct has.
      if (elem) step.resize(step.size() - 2);
      if (x == nullptr) {
        auto* n = qv::node<qv::Name>(arena);
        n->Name = arena.intern(step);
        x = n;
      } else {
        auto* s = qv::node<qv::Select>(arena);
        s->X = x;
        s->Name = arena.intern(step);
        x = s;
      }
      if (elem) {
        auto* i = qv::node<qv::Index>(arena);
        i->X = x;
        x = i;
      }
      if (dot == std::string::npos) return x;
      at = dot + 1;
    }
  }
};

// Life 5 is the place of the value g, life 6 that of the pointer q and life 7 a temporary one;
// life 9 is left without a name on purpose. A store stays inside its guard through plain nested
// structs, but not through a field that is a guard itself or through a pointer field.
TEST(OwnGuard, SameGuard) {
  rig r;
  r.add("Plain", false, {{"buf", r.slice("int"), {}}});
  r.add("Inner", true, {{"buf", r.slice("int"), {}}});
  r.add("G", true,
        {{"buf", r.slice("int"), {}},
         {"inner", r.type("Plain"), {}},
         {"guard", r.type("Inner"), {}},
         {"p", r.type("Plain", true), {}},
         {"items", r.slice("Plain"), {}}});
  r.c.st.vars["g"] = check::typ{"G"};
  r.c.st.vars["q"] = check::typ{"G", "", true};
  r.c.st.lifeName[5] = "g";
  r.c.st.lifeName[6] = "q";
  r.c.st.lifeName[7] = "~7";
  using check::own::sameGuard;
  EXPECT_TRUE(sameGuard(r.c, r.path("g"), 5));
  EXPECT_TRUE(sameGuard(r.c, r.path("g.buf"), 5));
  EXPECT_TRUE(sameGuard(r.c, r.path("g.inner.buf"), 5));
  EXPECT_FALSE(sameGuard(r.c, r.path("g.guard.buf"), 5));
  EXPECT_FALSE(sameGuard(r.c, r.path("g.p.buf"), 5));
  // Paired with the next line: an element of g's slice still counts as the guard's, while a field
  // reached through that element does not.
  EXPECT_FALSE(sameGuard(r.c, r.path("g.items[].buf"), 5));
  EXPECT_TRUE(sameGuard(r.c, r.path("g.items[]"), 5));
  EXPECT_TRUE(sameGuard(r.c, r.path("q.inner.buf"), 6));  // a pointer leads to its struct
  EXPECT_FALSE(sameGuard(r.c, r.path("h"), 5));
  EXPECT_FALSE(sameGuard(r.c, r.path("~7"), 7));  // a temporary place keeps nothing
  EXPECT_FALSE(sameGuard(r.c, r.path("g"), 9));   // an arena life has no guard place
}

// p is parameter 1, behind the int a, so a mix-up with the first parameter would show in the Param
// checks. The trees are built by hand, so each Deref must be given its channel type here.
TEST(OwnGuard, ReleasePointee) {
  rig r;
  qv::Fn fn;
  fn.Params = {{"a", r.type("int"), {}}, {"p", r.type("chan", true), {}}};
  qv::Type* const elem = r.type("int");
  fn.Params[1].Type->Args = r.arena.list(&elem, 1);
  enterFn(r.c.st, &fn);
  auto* d = qv::node<qv::Deref>(r.arena);
  d->X = r.path("p");
  d->Type = r.type("chan");
  qv::Type* const elem2 = r.type("int");
  d->Type->Args = r.arena.list(&elem2, 1);
  check::own::releaseDeref(r.c, d, {3, 4});
  // The same pointee released a second time is no error here. It adds a second operation to the
  // body's list, but the summary keeps a single entry for the parameter, as the sizes 2 and 1
  // below show.
  check::own::releaseDeref(r.c, d, {5, 4});
  EXPECT_TRUE(r.c.errors.empty());
  ASSERT_EQ(r.c.st.ops.size(), 2u);
  EXPECT_EQ(r.c.st.ops[0].Kind, 1);
  EXPECT_EQ(r.c.st.ops[0].Param, 1);
  // The path is empty because the channel is what p points at, not a field of it.
  EXPECT_EQ(r.c.st.ops[0].Path, "");
  ASSERT_EQ(fn.sum().ChanCloses.size(), 1u);
  EXPECT_EQ(fn.sum().ChanCloses[0].Param, 1);
  EXPECT_FALSE(fn.sum().ChanCloses[0].Move || fn.sum().ChanCloses[0].Maybe || fn.sum().ChanCloses[0].Open);

  // A local pointer to a channel that was never bound releases nothing it
  // knows of: the store is refused.
  r.c.st.vars["r"] = check::typOf(fn.Params[1].Type);
  auto* e = qv::node<qv::Deref>(r.arena);
  e->X = r.path("r");
  e->Type = d->Type;
  check::own::releaseDeref(r.c, e, {7, 2});
  ASSERT_EQ(r.c.errors.size(), 1u);
  EXPECT_EQ(r.c.errors[0].Line, 7);
}

}  // namespace
