// The pieces of the pointer-retarget and alternative-target analysis that
// are subtle on their own: the element-path rules, the walks over pointer
// fields (which must not follow pointer types that reach no channel, however
// many pointer fields point back at the same type), and the small tables
// they keep.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/checker.h"
#include "check/names.h"
#include "check/own/aggregates.h"
#include "check/own/alts.h"
#include "check/own/literals.h"
#include "check/own/nil_values.h"
#include "check/own/retarget.h"
#include "check/preds.h"
#include "qv/parse.h"

namespace {

using check::typ;

// A checker over the structs of one parsed file, inside its first function.
struct body {
  // Declared ahead of c on purpose: members are built in declaration order, and c takes both
  // tables and the arena that parsed owns.
  qv::Parsed parsed;
  check::pkgTables tables;
  check::checker c;

  // A parse error is recorded with ADD_FAILURE and construction goes on, since gtest's ASSERT
  // macros return from the function and can't be used in a constructor. Without a file the tables
  // stay empty, and without a function c enters none.
  explicit body(const std::string& src)
      : parsed(qv::Parse("a.qv", src)), c(tables, *parsed.arena, "a.qv") {
    if (parsed.err) ADD_FAILURE() << parsed.err->Text();
    if (parsed.file == nullptr) return;
    for (qv::Struct* s : parsed.file->Structs) tables.structs[s->Name] = s;
    if (parsed.file->Decls.empty()) return;
    qv::Fn* fn = parsed.file->Decls.front();
    enterFn(c.st, fn);
    // The receiver and parameters are put into vars by hand, so that a path such as "s.p" has a
    // typed root to start from.
    if (fn->Recv != nullptr) c.st.vars[fn->Recv->Name] = check::typOf(fn->Recv->Type);
    for (const qv::Param& p : fn->Params) c.st.vars[p.Name] = check::typOf(p.Type);
  }
};

typ named(qv::Text name) {
  typ t;
  t.name = name;
  return t;
}

// A tail is what follows the root name. The rows pin its form: indexes come first and fields after
// them, so "[].a.b" passes while "[].a[]", which indexes again below a field, does not. Fields
// alone pass, the empty tail fails, and a name needs its dot.
TEST(Retarget, ElementTails) {
  struct Row {
    std::string tail;
    bool want;
  };
  const Row rows[] = {{"", false},     {"[]", true},     {"[][]", true}, {"[].a.b", true},
                      {"[].a[]", false}, {".a", true},    {"a", false},   {"[]a", false}};
  for (const Row& r : rows) EXPECT_EQ(check::own::indexTail(r.tail), r.want) << r.tail;
}

// Here the whole path is judged, and stricter than a tail: a plain root name with an index
// directly behind it. "s.xs[]" fails because a field stands before the index, "xs" because it has
// no index at all, and "a[b[]" because of the stray bracket.
TEST(Retarget, ElementPathsKept) {
  struct Row {
    std::string path;
    bool want;
  };
  const Row rows[] = {{"xs[]", true},    {"xs[][].a.b", true}, {"s.xs[]", false}, {"xs[].a[]", false},
                      {"[]", false},     {"xs", false},        {"xs[].a", true},  {"a[b[]", false}};
  for (const Row& r : rows) EXPECT_EQ(check::own::keepIndexPath(r.path), r.want) << r.path;
}

// A chain of pointers to channels is followed 16 hops deep: the channels
// behind at most 17 successive pointer fields.
TEST(Retarget, PointerWalkDepth) {
  body b(
      "struct R {\n  c *chan[int]\n  next *R\n}\n"
      "func f(r R) {\n}\n");
  std::vector<std::string> seen;
  check::strSet walk;
  check::own::walkPtrChan(b.c, "r", walk, 0, [&](const std::string& p) { seen.push_back(p); }, named("R"));
  // Depth 0 gives r.c and each of the 16 hops through next gives one more, hence 17. It is an
  // ASSERT so that the loop below compares a list of the right length.
  ASSERT_EQ(seen.size(), 17u);
  std::string want = "r";
  for (const std::string& p : seen) {
    EXPECT_EQ(p, want + ".c");
    want += ".next";
  }
  // The walk must hand the set back empty, so that one set can serve several walks in a row.
  EXPECT_TRUE(walk.empty());
}

// Pointer fields that only lead to a type pointing back at itself, with no
// channel anywhere behind it: followed naively that is 4^16 walks per
// pointer field; the walks must not enter such a type at all.
TEST(Retarget, PointerWalksSkipTypesWithoutChannels) {
  body b(
      "struct N {\n  a *N\n  b *N\n  d *N\n  e *N\n  v int\n}\n"
      "struct S {\n  c *chan[int]\n  x *N\n  y *N\n  z *N\n  in chan[int]\n  n N\n}\n"
      "func f(s S, t S) {\n}\n");
  std::vector<std::string> seen;
  check::strSet walk;
  check::own::walkPtrChan(b.c, "s", walk, 0, [&](const std::string& p) { seen.push_back(p); }, named("S"));
  // Only the pointer to a channel is reported: s.in is a channel held by value, and x, y, z and n
  // lead to N, which has no channel behind it.
  EXPECT_EQ(seen, std::vector<std::string>{"s.c"});
  // The parameters' own origins are there from the start; the merges may
  // add only the by-value channel of S, nothing under N.
  const auto before = b.c.st.chanFrom;
  check::strSet merge;
  check::own::mergeFields(b.c, "s", "t", merge, 0, named("S"));
  check::own::mergeFields(b.c, "s", "t", merge, 0, named("N"));
  for (const auto& [key, origins] : b.c.st.chanFrom) {
    if (!before.contains(key)) EXPECT_EQ(key, "s.in");
  }
}

// o2 differs from o1 just in Key and Spent, so it folds into the first entry: the key stays k1 and
// Spent turns true. o3 differs in Live as well, which makes it a second entry. Key and Spent are
// thus no part of what tells two origins apart.
TEST(Retarget, MergedOriginsKeepFirstAndSpent) {
  body b("func f() {\n}\n");
  check::chanOrigin o1{0, "a", "k1", false, false, "w"};
  check::chanOrigin o2{0, "a", "k2", false, true, "w"};
  check::chanOrigin o3{0, "a", "k3", true, false, "w"};
  check::own::mergeChanFrom(b.c, "p.c", {o1});
  check::own::mergeChanFrom(b.c, "p.c", {o2, o3});
  // An empty path must add no entry, so the table still has size 1 below.
  check::own::mergeChanFrom(b.c, "", {o1});
  ASSERT_EQ(b.c.st.chanFrom.size(), 1u);
  const std::vector<check::chanOrigin>& got = b.c.st.chanFrom.at("p.c");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Key, "k1");
  EXPECT_TRUE(got[0].Spent);
  EXPECT_TRUE(got[1].Live);
}

TEST(Retarget, AggregateHeaders) {
  body b("func f() {\n}\n");
  auto bind = [&](const std::string& from, const std::string& to, bool borrow = false) {
    check::ptrBind p;
    p.slot = to;
    p.chanBorrow = borrow;
    b.c.st.binds[from] = p;
  };
  EXPECT_TRUE(check::own::aggregateHeaders(b.c, "a[]").empty());
  bind("a[]", "b[]");
  bind("b[]", "a[]");
  // The two bindings form a cycle. The walk from a[] lists b[] and stops on coming back to its
  // start, which is not listed itself.
  EXPECT_EQ(check::own::aggregateHeaders(b.c, "a[]"), std::vector<std::string>{"b[]"});
  EXPECT_TRUE(check::own::aggregateHeaders(b.c, "a").empty());
  // Ten links lead from l0[] to l10[], but the result is cut at eight headers, l1[] to l8[].
  for (int i = 0; i < 10; ++i) bind("l" + std::to_string(i) + "[]", "l" + std::to_string(i + 1) + "[]");
  const std::vector<std::string> chain = check::own::aggregateHeaders(b.c, "l0[]");
  ASSERT_EQ(chain.size(), 8u);
  EXPECT_EQ(chain.back(), "l8[]");
  // A slot that is not itself an element path ends the walk, and so does a binding marked
  // chanBorrow, tried next.
  bind("m[]", "n");
  EXPECT_TRUE(check::own::aggregateHeaders(b.c, "m[]").empty());
  bind("o[]", "q[]", true);
  EXPECT_TRUE(check::own::aggregateHeaders(b.c, "o[]").empty());
}

// A path splits into the element it lies in and the rest behind it. A bound name is replaced by
// its slot's element: e is bound to xs[], so "e.p" gives "xs[]" and ".p". For g, bound to xs[].f,
// the prefix is still xs[], and the rest is just what was written after g, without the ".f".
TEST(Retarget, ElementKeys) {
  body b("func f() {\n}\n");
  struct Row {
    std::string path, prefix, rest;
    bool ok;
  };
  check::ptrBind e;
  e.slot = "xs[]";
  b.c.st.binds["e"] = e;
  check::ptrBind g;
  g.slot = "xs[].f";
  b.c.st.binds["g"] = g;
  const Row rows[] = {{"xs[].p.q", "xs[]", ".p.q", true}, {"xs[]", "xs[]", "", true}, {"e.p", "xs[]", ".p", true},
                      {"e", "xs[]", "", true},            {"g.p", "xs[]", ".p", true}, {"h.p", "", "", false},
                      {"", "", "", false}};
  for (const Row& r : rows) {
    const check::own::elemSplit k = check::own::elemKey(b.c, r.path);
    EXPECT_EQ(k.ok, r.ok) << r.path;
    if (!r.ok) continue;
    EXPECT_EQ(k.prefix, r.prefix) << r.path;
    EXPECT_EQ(k.rest, r.rest) << r.path;
  }
  // No binding exists for l, so the path comes back unchanged.
  EXPECT_EQ(check::own::canonIndex(b.c, "l.p"), "l.p");
  EXPECT_TRUE(check::own::indexBound(b.c, "e.p.q"));
  EXPECT_FALSE(check::own::indexBound(b.c, "h.p"));
}

// A path succeeds when it ends at a stored pointer to a struct, be it through a by-value field
// (s.in.r), a pointer parameter (l.p) or an element (xs[]). It fails for a pointer to a channel
// (s.q), a struct held by value (s.in), an unknown root or field, and one index too many
// (s.ps[][]).
TEST(Retarget, StoredPointerTypes) {
  body b(
      "struct T {\n  c chan[int]\n}\n"
      "struct S {\n  p *T\n  q *chan[int]\n  in S2\n  ps []*T\n}\n"
      "struct S2 {\n  r *T\n}\n"
      "func f(s S, xs []*T, l *S) {\n}\n");
  struct Row {
    std::string path;
    std::string want;  // "" when it fails
  };
  const Row rows[] = {{"s.p", "T"},     {"s.q", ""},    {"s.in.r", "T"}, {"s.ps[]", "T"}, {"xs[]", "T"},
                      {"l.p", "T"},     {"l.in.r", "T"}, {"s", ""},      {"s.nope", ""},  {"s.ps[][]", ""},
                      {"nobody.p", ""}, {"s.in", ""}};
  for (const Row& r : rows) {
    const std::optional<typ> t = check::own::storedElem(b.c, r.path);
    if (r.want.empty()) {
      EXPECT_FALSE(t) << r.path;
      continue;
    }
    ASSERT_TRUE(t) << r.path;
    EXPECT_EQ(t->name, r.want) << r.path;
    EXPECT_TRUE(t->ptr) << r.path;
  }
}

TEST(Retarget, IncomingClearedUnderPath) {
  body b("func f() {\n}\n");
  for (const char* p : {"a.b", "a.b.c", "a.bc", "a"}) {
    b.c.st.incoming[p] = true;
    b.c.st.incomingFrom[p] = "p.x";
  }
  // Clearing a.b takes a.b and a.b.c out of both tables. a.bc stays, since it shares letters but
  // is no field of a.b, and so does the parent a.
  check::own::clearPathIncoming(b.c, "a.b");
  EXPECT_EQ(b.c.st.incoming, (check::strMap<bool>{{"a", true}, {"a.bc", true}}));
  EXPECT_EQ(b.c.st.incomingFrom.size(), 2u);
  EXPECT_TRUE(b.c.st.incomingFrom.contains("a.bc"));
}

TEST(Retarget, ValuesCopiedFromParameters) {
  body b(
      "struct S {\n  f S2\n}\n"
      "struct S2 {\n  g int\n}\n"
      "func f(p S, xs []S) {\n}\n");
  check::checker& c = b.c;
  ASSERT_TRUE(c.st.vars.contains("xs"));
  // Copied out first, so that the insert of ys below does not read from a reference into the table
  // it is changing.
  const check::typ xs = c.st.vars.find("xs")->second;
  c.st.vars["ys"] = xs;
  check::own::noteValueFrom(c, "x", "p.f.g", named("int"));
  EXPECT_EQ(c.st.valueParam.at("x"), 0);
  EXPECT_EQ(c.st.valuePath.at("x"), "f.g");
  // The source x is itself a copy of p.f.g, so the paths are joined: y comes from parameter 0 at
  // f.g plus h.
  check::own::noteValueFrom(c, "y", "x.h", named("int"));
  EXPECT_EQ(c.st.valueParam.at("y"), 0);
  EXPECT_EQ(c.st.valuePath.at("y"), "f.g.h");
  check::own::noteValueFrom(c, "z", "x", named("S2"));
  EXPECT_EQ(c.st.valueParam.at("z"), 0);
  EXPECT_EQ(c.st.valuePath.at("z"), "f.g");
  // ys is a variable but not a parameter, so no parameter index is noted and the path keeps its
  // root, "ys[]".
  check::own::noteValueFrom(c, "e", "ys[]", named("S"));
  EXPECT_FALSE(c.st.valueParam.contains("e"));
  EXPECT_EQ(c.st.valuePath.at("e"), "ys[]");
  // A target that is a field, not a plain variable, gets no parameter noted.
  check::own::noteValueFrom(c, "w.v", "p.f", named("S2"));
  EXPECT_FALSE(c.st.valueParam.contains("w.v"));
  // Forgetting a part of x drops the entry for the whole of x from both tables.
  check::own::forgetValueFrom(c, "x.p");
  EXPECT_FALSE(c.st.valueParam.contains("x"));
  EXPECT_FALSE(c.st.valuePath.contains("x"));
}

// Each alias takes the place of the element prefix, and what follows it is kept: with xs[] known
// as a and b, "xs[].p" gives a.p and b.p. The element alone, with nothing behind it, gives no
// aliases.
TEST(Retarget, ElementAliasesOfAPath) {
  body b("func f() {\n}\n");
  EXPECT_TRUE(check::own::elemAliases(b.c, "xs[].p").empty());
  b.c.st.elemAliases["xs[]"] = {"a", "b"};
  EXPECT_EQ(check::own::elemAliases(b.c, "xs[].p"), (std::vector<std::string>{"a.p", "b.p"}));
  EXPECT_EQ(check::own::elemAliases(b.c, "xs[][]"), (std::vector<std::string>{"a[]", "b[]"}));
  EXPECT_TRUE(check::own::elemAliases(b.c, "xs[]").empty());
  EXPECT_TRUE(check::own::elemAliases(b.c, "ys[].p").empty());
  EXPECT_TRUE(check::own::elemAliases(b.c, "xs.p").empty());
}

TEST(Retarget, ElementSlotBindings) {
  body b("func f() {\n}\n");
  check::checker& c = b.c;
  c.st.blockDepth = 2;
  check::ptrBind p;
  p.root = "q";
  p.slot = "q.f";
  p.id = 7;
  c.st.binds["p"] = p;
  // The element takes over p's slot and id, but its depth is that of the current block, 2, which
  // was not set on p's own binding.
  check::own::bindElemSlot(c, "xs[]", "p");
  EXPECT_EQ(c.st.binds.all().at("xs[]").slot, "q.f");
  EXPECT_EQ(c.st.binds.all().at("xs[]").id, 7);
  EXPECT_EQ(c.st.binds.all().at("xs[]").depth, 2);
  // A source with no binding of its own becomes the slot itself, and the root is its first name.
  // An element bound to itself, as in the last case, leaves no binding.
  check::own::bindElemSlot(c, "ys[]", "a.b[]");
  EXPECT_EQ(c.st.binds.all().at("ys[]").slot, "a.b[]");
  EXPECT_EQ(c.st.binds.all().at("ys[]").root, "a");
  check::own::bindElemSlot(c, "zs[]", "zs[]");
  EXPECT_FALSE(c.st.binds.contains("zs[]"));
}

}  // namespace
