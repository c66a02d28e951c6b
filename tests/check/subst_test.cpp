// Substitution copies generic declarations: the rules for a type
// parameter's use (its position and file, the pointer forms), and the
// sharing that a copy must keep or must not keep.
#include <string>

#include <gtest/gtest.h>

#include "check/subst.h"
#include "check/types.h"
#include "qv/parse.h"

namespace {

// The written type of the first parameter of the first function of src.
qv::Type* firstParamType(qv::Parsed& p) { return p.file->Decls.at(0)->Params.at(0).Type; }

struct typeRow {
  std::string param;  // the parameter's written type, T bound
  std::string arg;    // the argument bound to T
  std::string want;   // the copy's printed form
  bool wrapper;       // a pointer-marked wrapper without a name
};

TEST(Subst, TypeParameterUses) {
  const typeRow rows[] = {
      {"T", "int", "int", false},
      {"*T", "int", "*int", false},
      {"[]T", "int", "[]int", false},
      {"map[string]T", "int", "map[string]int", false},
      {"List[T]", "int", "List[int]", false},
      {"T[int]", "bool", "T[int]", false},
      {"*T", "[]int", "[]int", true},
      {"*T", "Pair[int, string]", "Pair[int, string]", true},
      {"*T", "*S", "*S", true},
  };
  for (const typeRow& r : rows) {
    qv::Parsed src = qv::Parse("g.qv", "func f(x " + r.param + ") {\n}\n");
    qv::Parsed arg = qv::Parse("u.qv", "func f(x " + r.arg + ") {\n}\n");
    ASSERT_FALSE(src.err) << r.param;
    ASSERT_FALSE(arg.err) << r.arg;
    qv::Type* bound = firstParamType(arg);
    bound->At = "u.qv";
    const check::bindings env{{"T", bound}};
    qv::Type* written = firstParamType(src);
    qv::Type* got = check::substType(*src.arena, written, &env);
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got, written) << r.param;
    if (r.wrapper) {
      EXPECT_TRUE(got->Ptr && got->Name.empty() && got->Elem != nullptr) << r.param << " with " << r.arg;
      EXPECT_EQ(check::typeText(got->Elem), r.want);
      EXPECT_EQ(got->Pos.Col, written->Pos.Col);
      continue;
    }
    EXPECT_EQ(check::typeText(got), r.want) << r.param << " with " << r.arg;
  }
}

TEST(Subst, ArgumentTakesTheUsePositionAndFile) {
  qv::Parsed src = qv::Parse("g.qv", "func f(x T, y T) {\n}\n");
  qv::Parsed arg = qv::Parse("u.qv", "func f(x map[bool]int) {\n}\n");
  qv::Type* bound = firstParamType(arg);
  bound->At = "u.qv";
  bound->Key->At = "u.qv";
  const check::bindings env{{"T", bound}};
  const qv::Fn* fn = src.file->Decls.at(0);
  qv::Type* x = check::substType(*src.arena, fn->Params[0].Type, &env);
  qv::Type* y = check::substType(*src.arena, fn->Params[1].Type, &env);
  ASSERT_NE(x, y);
  EXPECT_EQ(x->Pos.Col, fn->Params[0].Type->Pos.Col);
  EXPECT_EQ(y->Pos.Col, fn->Params[1].Type->Pos.Col);
  EXPECT_EQ(x->At, "");  // the template's use, written in the file checked
  EXPECT_EQ(x->Key->At, "u.qv");  // the argument's parts keep their file
  EXPECT_EQ(x->Key->Pos.Col, bound->Key->Pos.Col);
}

TEST(Subst, FunctionCopy) {
  const char* text =
      "func f(a, b T, ch chan[T]) T {\n"
      "  n := freeze(a)\n"
      "  n += a\n"
      "  c := chan[T](1)\n"
      "  select {\n"
      "  case v := ch.receive() {\n"
      "    n = v\n"
      "  }\n"
      "  }\n"
      "  x := T\n"
      "  return n\n"
      "}\n";
  qv::Parsed src = qv::Parse("g.qv", text);
  ASSERT_FALSE(src.err) << src.err->Text();
  qv::Fn* fn = src.file->Decls.at(0);
  fn->sum(*src.arena).RetParam = 3;
  fn->Done = true;
  fn->Template = true;
  qv::Type* intType = src.arena->make<qv::Type>();
  intType->Name = "int";
  const check::bindings env{{"T", intType}};
  qv::Fn* cp = check::substFn(*src.arena, fn, &env);

  EXPECT_EQ(cp->sum().RetParam, -1);
  EXPECT_FALSE(cp->Done);
  EXPECT_FALSE(cp->Template);
  // A group's shared type gets one copy per parameter.
  ASSERT_EQ(cp->Params.size(), 3u);
  EXPECT_NE(cp->Params[0].Type, cp->Params[1].Type);
  EXPECT_EQ(check::typeText(cp->Params[2].Type), "chan[int]");
  EXPECT_EQ(check::typeText(cp->Result), "int");
  ASSERT_EQ(cp->Body.size(), fn->Body.size());
  for (std::size_t i = 0; i < cp->Body.size(); ++i) EXPECT_NE(cp->Body[i], fn->Body[i]);

  // freeze(a) copies as a.
  EXPECT_TRUE(qv::isa<qv::Name>(qv::as<qv::Let>(cp->Body[0])->X));

  // n += a: the target is the operator's left operand in the copy too.
  const auto* as = qv::as<qv::Assign>(cp->Body[1]);
  const auto* sum = qv::as<qv::Binary>(as->X);
  EXPECT_EQ(sum->L, as->Target);
  EXPECT_NE(as->Target, qv::as<qv::Assign>(fn->Body[1])->Target);

  // The element of a channel creation is its type's one argument.
  const auto* open = qv::as<qv::ChanOpen>(qv::as<qv::Let>(cp->Body[2])->X);
  EXPECT_EQ(open->Elem, open->Type->Args.at(0));
  EXPECT_EQ(open->Elem->Name, "int");

  // A select statement and its arms are copied.
  const auto* sel = qv::as<qv::SelectStmt>(cp->Body[3]);
  const auto* orig = qv::as<qv::SelectStmt>(fn->Body[3]);
  ASSERT_EQ(sel->Arms.size(), 1u);
  EXPECT_NE(sel, orig);
  EXPECT_NE(sel->Arms[0], orig->Arms[0]);
  EXPECT_NE(sel->Arms[0]->Chan, orig->Arms[0]->Chan);
  EXPECT_EQ(sel->Arms[0]->Var, "v");
  ASSERT_EQ(sel->Arms[0]->Body.size(), 1u);
  EXPECT_NE(sel->Arms[0]->Body[0], orig->Arms[0]->Body[0]);

  // A type parameter used as a value is a use of its argument.
  const auto* use = qv::dyn<qv::TypeUse>(qv::as<qv::Let>(cp->Body[4])->X);
  ASSERT_NE(use, nullptr);
  EXPECT_EQ(use->Type->Name, "int");
}

}  // namespace
