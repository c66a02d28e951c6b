// What expression and call checks write into the tree for the toolchain's
// later stages: inserted address and box nodes, the receiver as passed,
// and the type fields of the nodes.
#include <gtest/gtest.h>

#include <string>

#include "check/check_text.h"

namespace {

using namespace qv;

const std::string kDecls =
    "struct P {\n  x int\n}\n\n"
    "interface Getter {\n  get() int\n}\n\n"
    "func (me P) get() int {\n  return me.x\n}\n\n"
    "func (me *P) set(n int) int {\n  me.x = n\n  return n\n}\n\n"
    "func take(p *P, g Getter) int {\n  return p.x + g.get()\n}\n\n"
    "func pair() (int, error) {\n  return 1\n}\n\n";

// A package of kDecls and one function f holding body, checked.
struct Checked : checktest::checkedSource {
  // The body goes between the header of f and a final return nil, so statement i of the body is
  // f->Body[i]. As f returns error, a body can use "or return".
  explicit Checked(const std::string& body)
      : checkedSource(kDecls + "func f(p P, q *P, s string, xs []int, c chan[int]) error {\n" + body +
                      "  return nil\n}\n") {}
  // The value of the i-th statement of f, a declaration or an expression.
  Expr* value(std::size_t i) const {
    Stmt* s = f->Body.at(i);
    if (auto* l = dyn<Let>(s)) return l->X;
    return as<ExprStmt>(s)->X;
  }
};

TEST(Annotate, ArgumentsFitted) {
  Checked k("  a := take(p, p)\n");
  // A source that does not parse leaves f null, so the test has to stop here before value() reads
  // f->Body.
  ASSERT_EQ(k.errors, "");
  auto* call = as<Call>(k.value(0));
  ASSERT_EQ(call->Args.size(), 2u);
  // Both arguments are the same struct variable p, fitted to different parameters: *P takes its
  // address, Getter boxes it. Each inserted node keeps the column of its own argument, 13 and 16.
  auto* addr = dyn<Addr>(call->Args[0]);
  ASSERT_NE(addr, nullptr);
  EXPECT_EQ(as<Name>(addr->X)->Name, "p");
  EXPECT_EQ(addr->Pos.Col, 13);
  auto* box = dyn<Box>(call->Args[1]);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Iface, "Getter");
  EXPECT_EQ(box->Concrete, "P");
  EXPECT_EQ(box->Pos.Col, 16);
  ASSERT_NE(call->Type, nullptr);
  EXPECT_EQ(call->Type->Name, "int");
  EXPECT_FALSE(call->Err);
}

TEST(Annotate, Receivers) {
  Checked k("  a := p.set(1) + q.get() + q.set(2) + p.get()\n");
  ASSERT_EQ(k.errors, "");
  // ((p.set + q.get) + q.set) + p.get
  auto* top = as<Binary>(k.value(0));
  auto* mid = as<Binary>(top->L);
  auto* low = as<Binary>(mid->L);
  auto* pset = as<MethCall>(low->L);
  auto* qget = as<MethCall>(low->R);
  auto* qset = as<MethCall>(mid->R);
  auto* pget = as<MethCall>(top->R);

  // set takes *P and p is a value, so Recv is an address node over the very node in X, which
  // itself stays as written.
  ASSERT_TRUE(isa<Addr>(pset->Recv));
  EXPECT_EQ(as<Addr>(pset->Recv)->X, pset->X);
  EXPECT_EQ(pset->TypeName, "P");
  // The opposite case: get takes a P and q is a pointer, so Recv loads through q and its type is P
  // without the pointer mark.
  ASSERT_TRUE(isa<Deref>(qget->Recv));
  EXPECT_EQ(as<Deref>(qget->Recv)->Type->Name, "P");
  EXPECT_FALSE(as<Deref>(qget->Recv)->Type->Ptr);
  // These two receivers already have the form the method takes, so Recv is the same node as X,
  // with nothing inserted.
  EXPECT_EQ(qset->Recv, qset->X);
  EXPECT_EQ(pget->Recv, pget->X);
  EXPECT_EQ(pget->TypeName, "P");
}

TEST(Annotate, ExpressionTypes) {
  Checked k(
      "  a := s[0]\n"
      "  b := s[1:]\n"
      "  d := xs[1:]\n"
      "  e := q.x\n"
      "  g := pair() or return\n"
      "  h := c.receive() or return\n"
      "  i := []u8(s)\n"
      "  arena t {\n"
      "    j := []u8(s)\n"
      "  }\n");
  ASSERT_EQ(k.errors, "");
  auto* idx = as<Index>(k.value(0));
  ASSERT_NE(idx->Type, nullptr);
  EXPECT_EQ(idx->Type->Name, "u8");
  EXPECT_TRUE(as<SliceExpr>(k.value(1))->Str);
  auto* win = as<SliceExpr>(k.value(2));
  EXPECT_FALSE(win->Str);
  ASSERT_NE(win->Elem, nullptr);
  EXPECT_EQ(win->Elem->Name, "int");
  auto* sel = as<Select>(k.value(3));
  EXPECT_TRUE(sel->Ptr);
  EXPECT_EQ(sel->Type->Name, "int");
  // The error of (int, error) is taken off by "or return", leaving int as the type of the outer
  // node, while Err stays on the call inside.
  auto* orr = as<OrReturn>(k.value(4));
  ASSERT_NE(orr->Type, nullptr);
  EXPECT_EQ(orr->Type->Name, "int");
  EXPECT_TRUE(as<Call>(orr->X)->Err);
  auto* recv = as<MethCall>(as<OrReturn>(k.value(5))->X);
  EXPECT_EQ(recv->TypeName, "chan");
  EXPECT_TRUE(recv->Err);
  // The channel c is a plain parameter, yet receive gets its address.
  EXPECT_TRUE(isa<Addr>(recv->Recv));
  EXPECT_EQ(as<Convert>(k.value(6))->Arena, "");
  // The arena block is statement 7, neither a declaration nor an expression, so it is read from
  // Body directly instead of through value().
  auto* inner = as<ArenaStmt>(k.f->Body.at(7));
  EXPECT_EQ(as<Convert>(as<Let>(inner->Body.at(0))->X)->Arena, "t");
}

}  // namespace
