// Inputs that nest or chain far beyond ordinary code: the parser refuses
// nesting past kMaxNesting at the opening token, builds long chains with
// loops, and keeps the speculative generic bracket linear.
#include <string>

#include <gtest/gtest.h>

#include "msg/msg.h"
#include "qv/parse.h"
#include "qv/tree_print.h"

namespace {

using namespace qv;

std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// "line:col: message" of the parse error (in French), or "ok".
std::string errorOf(const std::string& src) {
  msg::setLanguage("fr");
  Parsed p = Parse("t.qv", src);
  msg::setLanguage("");
  if (!p.err) return "ok";
  return std::to_string(p.err->Line) + ":" + std::to_string(p.err->Col) + ": " + p.err->Msg;
}

std::string at(int line, int col) {
  return std::to_string(line) + ":" + std::to_string(col) + ": imbrication trop profonde";
}

TEST(ParseDeep, NestingLimit) {
  struct Case {
    std::string name;
    std::string src;
    std::string want;
  };
  const int over = 100000;
  const std::vector<Case> cases = {
      // "x := " puts the first "(" at column 6; the 257th is 256 further.
      {"parentheses", "func f() {\nx := " + repeat("(", over) + "a" + repeat(")", over) + "\n}\n",
       at(2, 6 + 256)},
      {"parentheses at the limit",
       "func f() {\nx := " + repeat("(", 256) + "a" + repeat(")", 256) + "\n}\n", "ok"},
      {"arguments", "func f() {\n" + repeat("g(", over) + "\n}\n", at(2, 1 + 2 * 256 + 1)},
      {"index brackets", "func f() {\nx := " + repeat("a[", 300) + "0" + repeat("]", 300) + "\n}\n",
       at(2, 7 + 2 * 256)},
      {"blocks", "func f() {\n" + repeat("if c {\n", 300) + repeat("}\n", 300) + "}\n", at(258, 6)},
      {"blocks at the limit", "func f() {\n" + repeat("if c {\n", 256) + repeat("}\n", 256) + "}\n",
       "ok"},
      // Inside the 256th literal's braces, the next literal's element type
      // is the level too many.
      {"slice literals", "func f() {\nx := " + repeat("[]int{", 300) + "\n}\n",
       at(2, 6 + 6 * 256 + 2)},
      {"map literals", "func f() {\nx := " + repeat("map[int]int{1: ", 300) + "\n}\n",
       at(2, 6 + 15 * 256 + 4)},
      {"select arms",
       "func f() {\n" + repeat("select {\ncase c.send(1) {\n", 200) + "}\n",
       at(2 + 2 * 128, 1 + 7)},
      {"slice types", "func f(a " + repeat("[]", over) + "int) {}", at(1, 10 + 2 * 256)},
      {"slice types at the limit", "func f(a " + repeat("[]", 255) + "int) {}", "ok"},
      // The 256th map's key type is the 257th type level.
      {"map types", "func f(a " + repeat("map[K]", 300) + "int) {}", at(1, 10 + 6 * 255 + 4)},
      {"channel types", "func f(a " + repeat("chan[", 300) + "int" + repeat("]", 300) + ") {}",
       at(1, 10 + 5 * 256)},
      {"type arguments", "func f(a " + repeat("S[", 300) + "int" + repeat("]", 300) + ") {}",
       at(1, 10 + 2 * 256)},
      {"types in a slice literal", "func f() {\nx := []" + repeat("[]", 300) + "int{}\n}\n",
       at(2, 8 + 2 * 256)},
      // Operators of every precedence at each level: the most stack per level.
      {"every precedence per level",
       "func f() {\nx := " + repeat("a || b && c == d < e + f * -(", 300) + "\n}\n",
       at(2, 6 + 29 * 256 + 28)},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.src), c.want) << c.name;

  msg::setLanguage("en");
  Parsed p = Parse("t.qv", "func f() {\nx := " + repeat("(", 300) + "\n}\n");
  msg::setLanguage("");
  ASSERT_NE(p.err, nullptr);
  EXPECT_EQ(p.err->Text(), "t.qv:2:262: nesting too deep");
}

TEST(ParseDeep, LongOperatorChain) {
  constexpr int kTerms = 200000;
  std::string src = "func f() {\nx := a";
  for (int i = 1; i < kTerms; ++i) src += " + a";
  src += "\n}\n";
  Parsed p = Parse("t.qv", src);
  ASSERT_EQ(p.err, nullptr) << p.err->Text();
  const Expr* e = as<Let>(p.file->Decls[0]->Body[0])->X;
  int depth = 0;
  while (isa<Binary>(e)) {
    ASSERT_TRUE(isa<Name>(as<Binary>(e)->R));
    e = as<Binary>(e)->L;
    ++depth;
  }
  EXPECT_EQ(depth, kTerms - 1);
  EXPECT_EQ(qvtest::printStmts(p.file->Decls[0]->Body),
            "{(let x " + repeat("(+ ", kTerms - 1) + "a" + repeat(" a)", kTerms - 1) + ")}");
}

TEST(ParseDeep, LongPrefixAndPostfixChains) {
  constexpr int kLen = 100000;
  Parsed p = Parse("t.qv", "func f() {\nx := " + repeat("- ! * ", kLen) + "y\nz := w" +
                               repeat(".b", kLen) + "(1)" + repeat("[0]", kLen) + "\n}\n");
  ASSERT_EQ(p.err, nullptr) << p.err->Text();
  const auto& body = p.file->Decls[0]->Body;
  const Expr* e = as<Let>(body[0])->X;
  int prefixes = 0;
  while (true) {
    if (const auto* u = dyn<Unary>(const_cast<Expr*>(e))) {
      e = u->X;
    } else if (const auto* d = dyn<Deref>(const_cast<Expr*>(e))) {
      e = d->X;
    } else {
      break;
    }
    ++prefixes;
  }
  EXPECT_EQ(prefixes, 3 * kLen);
  EXPECT_EQ(as<Name>(e)->Name, "y");
  EXPECT_EQ(as<Unary>(as<Let>(body[0])->X)->Op, Kind::Minus);
  const Expr* z = as<Let>(body[1])->X;
  int indexes = 0;
  while (isa<Index>(z)) {
    z = as<Index>(z)->X;
    ++indexes;
  }
  EXPECT_EQ(indexes, kLen);
  const auto* m = as<MethCall>(z);
  EXPECT_EQ(m->Name, "b");
  int selects = 0;
  for (z = m->X; isa<Select>(z); z = as<Select>(z)->X) ++selects;
  EXPECT_EQ(selects, kLen - 1);
  const std::string printed = qvtest::printStmts(body);
  EXPECT_EQ(printed.substr(printed.size() - 5), " 0))}");
  EXPECT_NE(printed.find("(meth " + repeat("(. ", kLen - 1) + "w b) b) b"), std::string::npos);
}

// Nested generic calls whose innermost argument list is faulty: every level
// fails as a generic call and is read again as an index. Each bracket is
// attempted once, so this ends promptly, with the index route's error.
TEST(ParseDeep, NestedGenericCallsFailOnce) {
  for (int depth : {30, 120}) {
    const std::string generic = "func f() {\n" + repeat("f[i](", depth) + "x, )\n}\n";
    const std::string index = "func f() {\n" + repeat("f[0](", depth) + "x, )\n}\n";
    const std::string want =
        "2:" + std::to_string(1 + 5 * depth + 3) + ": expression attendue, trouvé )";
    EXPECT_EQ(errorOf(generic), want) << depth;
    EXPECT_EQ(errorOf(index), want) << depth;
    EXPECT_EQ(errorOf("func f() {\n" + repeat("f[int](", depth) + "x, )\n}\n"),
              "2:" + std::to_string(1 + 7 * depth + 3) + ": expression attendue, trouvé )");
  }
  Parsed p = Parse("t.qv", "func f() {\n" + repeat("f[int](", 120) + "x" + repeat(")", 120) + "\n}\n");
  ASSERT_EQ(p.err, nullptr);
  const Expr* e = as<ExprStmt>(p.file->Decls[0]->Body[0])->X;
  int calls = 0;
  while (const auto* c = dyn<Call>(const_cast<Expr*>(e))) {
    ASSERT_EQ(c->TArgs.size(), 1u);
    ASSERT_EQ(c->Args.size(), 1u);
    e = c->Args[0];
    ++calls;
  }
  EXPECT_EQ(calls, 120);
}

// A generic attempt that fails deep inside a long argument list, at every
// level of a nest: the work stays proportional to the text times the depth.
TEST(ParseDeep, NestedGenericCallsWithWideArguments) {
  const std::string wide = repeat("a, ", 2000);
  std::string src = "func f() {\n";
  for (int i = 0; i < 40; ++i) src += "f[i](" + wide;
  src += "x, )\n}\n";
  const std::string got = errorOf(src);
  EXPECT_EQ(got, "2:" + std::to_string(1 + 40 * (5 + 3 * 2000) + 3) +
                     ": expression attendue, trouvé )");
}

// Brackets nested in brackets whose innermost list fails as types only at
// its end: each level's attempt would read the inner lists again as types.
TEST(ParseDeep, NestedTypeListsFailOnce) {
  const std::string src =
      "func f() {\nx := " + repeat("a[", 100) + repeat("T, ", 5000) + "0" + repeat("]", 100) + "\n}\n";
  EXPECT_EQ(errorOf(src), "2:207: attendu ], trouvé ,");
}

// Every prefix of a file using every form ends in a tree or in one
// positioned error: the parser never reads past the end of its tokens.
TEST(ParseDeep, EveryPrefixEndsCleanly) {
  const std::string src =
      "import \"a\" a\nstruct P[K Ord, V] garde { k K, v []map[K]*chan[V] }\n"
      "interface I { m(a, b int) (int, error) }\nextern func e() int\n"
      "func (me *P) m() {}\nfunc g[T](x T) (T, error) {\n"
      "  y := x[1:] or return\n  for i, v in y { if v == nil { return } else if !v { } else { } }\n"
      "  arena shared s { thread f[int](chan[int](1), entree[int], freeze(y)) }\n"
      "  select { case v := c.receive() { } case c.send([]u8(\"s\")) { } } or return\n"
      "  defer o.m(map[int]int{1: 2}, []int{3}, S[int, bool], a[b[0]], -*p.q)\n"
      "  z += (1 + 2) * 3 || w && x\n}\n";
  Arena arena;
  int trees = 0;
  for (std::size_t n = 0; n <= src.size(); ++n) {
    const ParseResult r = Parse(arena, "t.qv", std::string_view(src).substr(0, n));
    ASSERT_NE(r.file == nullptr, r.err == nullptr) << n;
    if (r.err) {
      ASSERT_GE(r.err->Line, 1) << n;
      ASSERT_GE(r.err->Col, 1) << n;
      continue;
    }
    ++trees;
  }
  EXPECT_GT(trees, 5);
  EXPECT_GT(arena.used(), 0u);
  // The whole file parses into the same arena as before.
  EXPECT_NE(Parse(arena, "t.qv", src).file, nullptr);
}

}  // namespace
