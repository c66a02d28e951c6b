// What arena statements and arena methods write into the tree: the arena
// a byte conversion allocates in, the written result type of make and
// append, and the fitted value of append.
#include <gtest/gtest.h>

#include <string>

#include "check/check_text.h"

namespace {

using namespace qv;

struct Checked : checktest::checkedSource {
  explicit Checked(const std::string& body) : checkedSource("func f(s string, n int) {\n" + body + "}\n") {}
};

Expr* letValue(Stmt* s) { return as<Let>(s)->X; }

TEST(EscAnnotate, ConversionNamesTheInnermostArena) {
  Checked k(
      "  arena outer {\n"
      "    a := []u8(s)\n"
      "    arena inner {\n"
      "      b := []u8(s)\n"
      "    }\n"
      "    c := []u8(s)\n"
      "    arena thread {\n"
      "      d := []u8(s)\n"
      "    }\n"
      "  }\n"
      "  e := []u8(s)\n");
  ASSERT_EQ(k.errors, "");
  auto* outer = as<ArenaStmt>(k.f->Body.at(0));
  EXPECT_EQ(as<Convert>(letValue(outer->Body.at(0)))->Arena, "outer");
  auto* inner = as<ArenaStmt>(outer->Body.at(1));
  EXPECT_EQ(as<Convert>(letValue(inner->Body.at(0)))->Arena, "inner");
  EXPECT_EQ(as<Convert>(letValue(outer->Body.at(2)))->Arena, "outer");
  auto* thread = as<ArenaStmt>(outer->Body.at(3));
  EXPECT_TRUE(thread->Thread);
  EXPECT_EQ(as<Convert>(letValue(thread->Body.at(0)))->Arena, "thread");
  EXPECT_EQ(as<Convert>(letValue(k.f->Body.at(1)))->Arena, "");
}

TEST(EscAnnotate, MakeAndAppendTypes) {
  Checked k(
      "  arena a {\n"
      "    xs := a.make([]int, n)\n"
      "    ys := a.append(xs, n)\n"
      "    ps := a.make([]*int, 1)\n"
      "    k := 0\n"
      "    ps = a.append(ps, k)\n"
      "  }\n");
  ASSERT_EQ(k.errors, "");
  auto* a = as<ArenaStmt>(k.f->Body.at(0));
  auto* mk = as<MethCall>(letValue(a->Body.at(0)));
  EXPECT_EQ(mk->TypeName, "arena");
  ASSERT_NE(mk->Type, nullptr);
  ASSERT_NE(mk->Type->Elem, nullptr);
  EXPECT_EQ(mk->Type->Elem->Name, "int");
  auto* app = as<MethCall>(letValue(a->Body.at(1)));
  EXPECT_EQ(app->TypeName, "arena");
  ASSERT_NE(app->Type, nullptr);
  EXPECT_EQ(app->Type->Key, nullptr);
  ASSERT_NE(app->Type->Elem, nullptr);
  EXPECT_EQ(app->Type->Elem->Name, "int");
  EXPECT_EQ(app->Type->Pos.Line, app->Pos.Line);
  EXPECT_EQ(app->Type->Pos.Col, app->Pos.Col);
  auto* store = as<MethCall>(as<Assign>(a->Body.at(4))->X);
  ASSERT_EQ(store->Args.size(), 2u);
  auto* addr = dyn<Addr>(store->Args[1]);
  ASSERT_NE(addr, nullptr);
  EXPECT_EQ(as<Name>(addr->X)->Name, "k");
  ASSERT_NE(store->Type->Elem, nullptr);
  EXPECT_TRUE(store->Type->Elem->Ptr);
}

TEST(EscAnnotate, RefusedNameKeepsTheBody) {
  Checked k(
      "  arena n {\n"
      "    return\n"
      "    m := n\n"
      "  }\n");
  EXPECT_NE(k.errors.find("n: name hides another"), std::string::npos);
  auto* a = as<ArenaStmt>(k.f->Body.at(0));
  EXPECT_EQ(a->Body.size(), 1u);
}

}  // namespace
