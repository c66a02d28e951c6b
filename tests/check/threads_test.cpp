// The borrow tables of a body on their own: what a thread borrow pins and
// for how long, what a send holds, and which slots count as borrowed; and
// the statement and creation faults that only a tree the parser never
// builds can reach, placed at the statement's keyword or the creation.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "check/check.h"
#include "check/checker.h"
#include "check/names.h"
#include "check/stmt.h"
#include "check/threads.h"
#include "msg/msg.h"
#include "qv/parse.h"

namespace {

using namespace qv;

using counts = check::strMap<int>;

// A record with no package, positioned inside a body at block depth 0.
struct Record {
  check::pkgTables tables;
  Arena arena;
  check::checker c{tables, arena, "t.qv"};

  Name* name(const std::string& n, int col) {
    auto* x = node<Name>(arena);
    x->Name = arena.intern(n);
    x->Pos = {1, col};
    return x;
  }
  Select* field(Expr* x, const std::string& n, int col) {
    auto* s = node<Select>(arena);
    s->X = x;
    s->Name = arena.intern(n);
    s->Pos = {1, col};
    return s;
  }
  Addr* addr(Expr* x) {
    auto* a = node<Addr>(arena);
    a->X = x;
    a->Pos = exprPos(x);
    return a;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const Error& e : c.errors) out.push_back(std::to_string(e.Col) + ": " + e.Msg);
    return out;
  }
};

struct LiveRow {
  const char* what;
  counts pins, holds;
  const char* path;
  bool live;
};

TEST(BorrowLive, Table) {
  const LiveRow rows[] = {
      {"nothing borrowed", {}, {}, "c", false},
      {"the slot pinned", {{"c", 0}}, {}, "c", true},
      {"a field under it pinned", {{"b.c", 1}}, {}, "b", true},
      {"a deeper field pinned", {{"b.c.d", 1}}, {}, "b", true},
      {"an element under it pinned", {{"b[]", 0}}, {}, "b", false},
      {"the element itself pinned", {{"b[]", 0}}, {}, "b[]", true},
      {"a name that only starts alike", {{"bc", 0}}, {}, "b", false},
      {"an enclosing slot pinned", {{"b", 0}}, {}, "b.c", false},
      {"the slot held", {}, {{"c", 1}}, "c", true},
      {"a count fallen to 0", {}, {{"c", 0}}, "c", false},
      {"a field under it held", {}, {{"b.c", 2}}, "b", true},
      {"a field held with no count", {}, {{"b.c", 0}}, "b", false},
      {"an element under it held", {}, {{"b[]", 1}}, "b", false},
      {"another slot pinned and held", {{"x", 0}}, {{"y", 1}}, "c", false},
  };
  for (const LiveRow& r : rows) {
    Record k;
    k.c.st.pins = r.pins;
    k.c.st.holds = r.holds;
    EXPECT_EQ(check::borrowLive(k.c, r.path), r.live) << r.what;
  }
}

TEST(BorrowLive, KeyLive) {
  Record k;
  const counts m{{"a", 0}, {"b.c", 1}, {"d[]", 1}};
  EXPECT_FALSE(check::keyLive(k.c, m, "a", "a."));
  EXPECT_TRUE(check::keyLive(k.c, m, "b", "b."));
  EXPECT_TRUE(check::keyLive(k.c, m, "b.c", "b.c."));
  EXPECT_FALSE(check::keyLive(k.c, m, "d", "d."));
  EXPECT_TRUE(check::keyLive(k.c, m, "d", "d"));
}

TEST(BorrowChan, PinsToTheEnclosingBranch) {
  msg::setLanguage("en");
  Record k;
  for (const auto& [name, depth] : {std::pair<const char*, int>{"c", 0}, {"b", 0}, {"inner", 2}, {"branch", 1}}) {
    k.c.st.declDepth[name] = depth;
  }
  k.c.st.branchDepths = {0, 1};
  k.c.st.blockDepth = 2;
  check::borrowChan(k.c, k.addr(k.name("c", 5)), {1, 5});
  check::borrowChan(k.c, k.name("branch", 6), {1, 6});
  check::borrowChan(k.c, k.field(k.name("b", 7), "c", 8), {1, 8});
  check::borrowChan(k.c, k.name("inner", 9), {1, 9});
  check::borrowChan(k.c, k.name("outside", 10), {1, 10});
  EXPECT_EQ(k.c.st.pins, (counts{{"b.c", 1}, {"branch", 1}, {"c", 1}, {"outside", 1}}));
  EXPECT_EQ(k.messages(), std::vector<std::string>{"9: the pointer does not escape"});

  // Lent again at function level the pin moves out; lent once more inside
  // a branch it stays there.
  k.c.st.branchDepths = {0};
  check::borrowChan(k.c, k.name("c", 11), {1, 11});
  k.c.st.branchDepths = {0, 1};
  check::borrowChan(k.c, k.name("c", 12), {1, 12});
  EXPECT_EQ(k.c.st.pins.at("c"), 0);

  // The branch's end drops its pins and keeps the function-level one.
  k.c.st.blockDepth = 1;
  check::popDepth(k.c, true);
  EXPECT_EQ(k.c.st.pins, (counts{{"c", 0}}));
  EXPECT_TRUE(check::borrowLive(k.c, "c"));
  EXPECT_FALSE(check::borrowLive(k.c, "b"));
  EXPECT_EQ(k.c.st.branchDepths, std::vector<int>{0});

  // An empty branch list belongs to the function level.
  k.c.st.branchDepths.clear();
  check::borrowChan(k.c, k.name("b", 13), {1, 13});
  EXPECT_EQ(k.c.st.pins.at("b"), 0);
  msg::setLanguage("");
}

TEST(BorrowChan, NoSlotToPin) {
  msg::setLanguage("en");
  Record k;
  auto* lit = node<IntLit>(k.arena);
  lit->Val = "1";
  lit->Pos = {1, 4};
  check::borrowChan(k.c, lit, {1, 4});
  EXPECT_TRUE(k.c.st.pins.empty());
  EXPECT_EQ(k.messages(), std::vector<std::string>{"4: the pointer does not escape"});
  msg::setLanguage("");
}

TEST(Hold, CountsEachSend) {
  Record k;
  EXPECT_EQ(check::hold(k.c, k.addr(k.name("c", 1))), "c");
  EXPECT_EQ(check::hold(k.c, k.field(k.name("b", 2), "c", 3)), "b.c");
  EXPECT_EQ(check::hold(k.c, k.name("c", 4)), "c");
  EXPECT_EQ(k.c.st.holds, (counts{{"b.c", 1}, {"c", 2}}));
  auto* lit = node<IntLit>(k.arena);
  EXPECT_EQ(check::hold(k.c, lit), "");
  EXPECT_EQ(k.c.st.holds.size(), 2u);
  EXPECT_TRUE(check::borrowLive(k.c, "b"));
}

// A package whose thread, defer and channel creations are then rewritten
// into forms the parser refuses, checked.
std::string checkRewritten() {
  const std::string src =
      "func work(n int) error {\n  return nil\n}\n\n"
      "func f(n int) error {\n"
      "  thread work(1)\n"
      "  defer work(2)\n"
      "  d := chan[int](3)\n"
      "  e := chan[int](4)\n"
      "  return nil\n}\n";
  Parsed p = Parse("t.qv", src);
  if (p.err) return "parse: " + p.err->Text();
  Fn* f = p.file->Decls.at(1);
  auto* t = as<ThreadStmt>(f->Body.at(0));
  t->Call = as<Call>(t->Call)->Args.at(0);
  auto* d = as<DeferStmt>(f->Body.at(1));
  d->Call = as<Call>(d->Call)->Args.at(0);
  as<ChanOpen>(as<Let>(f->Body.at(2))->X)->Type = nullptr;
  as<ChanOpen>(as<Let>(f->Body.at(3))->X)->N = nullptr;
  msg::Err e = check::Check(*p.arena, {p.file});
  return e ? e->Text() : "";
}

TEST(Rewritten, ThreadDeferAndCreation) {
  msg::setLanguage("en");
  EXPECT_EQ(checkRewritten(),
            "t.qv:6:3: thread expects a call\n"
            "t.qv:7:3: defer expects a call\n"
            "t.qv:8:8: chan expects 1 type\n"
            "t.qv:9:8: chan: 0 arguments, expected 1");
  msg::setLanguage("fr");
  EXPECT_EQ(checkRewritten(),
            "t.qv:6:3: thread attend un appel\n"
            "t.qv:7:3: defer attend un appel\n"
            "t.qv:8:8: chan attend 1 type\n"
            "t.qv:9:8: chan : 0 arguments, attendu 1");
  msg::setLanguage("");
}

}  // namespace
