/*
 * Reads statements by recursive descent: block calls stmt in a loop, stmt hands over to stmtBody,
 * which picks a rule from the next token or two, and rules with a body come back to block. The
 * rules share one cursor, so each must be entered on the first token of its statement. Operands
 * come from expr and value; where only some forms are allowed, the finished node is checked
 * afterwards. Errors leave by exception, and the destructors of gather and level restore the
 * shared state on the way out.
 */
#include "qv/parse_impl.h"

#include <optional>

namespace qv {
namespace {

// Tokens after which a statement may not follow on the same line.
bool startsStmt(Kind k) {
  // Called once a statement has ended: in "if c { } (x)" the parenthesis is still unread after the
  // brace, so it counts as a second statement on the line.
  switch (k) {
    case Kind::Ident:
    case Kind::Int:
    case Kind::String:
    case Kind::Not:
    case Kind::Minus:
    case Kind::LParen:
    case Kind::LBrack:
      return true;
    default:
      return isKeyword(k);
  }
}

// The plain operator of a compound assignment, or EOF_ for none.
Kind compoundOp(Kind k) {
  switch (k) {
    case Kind::PlusAssign:
      return Kind::Plus;
    case Kind::MinusAssign:
      return Kind::Minus;
    case Kind::StarAssign:
      return Kind::Star;
    case Kind::SlashAssign:
      return Kind::Slash;
    case Kind::PercentAssign:
      return Kind::Percent;
    default:
      return Kind::EOF_;
  }
}

// The Name at the root of a chain of selections, or null.
const Name* chanBase(const Expr* e) {
  while (isa<Select>(e)) e = as<Select>(e)->X;
  return isa<Name>(e) ? as<Name>(e) : nullptr;
}

}  // namespace

std::vector<Stmt*> parser::block(bool counted) {
  const Token open = cur();
  expect(Kind::LBrace);
  // A function's body is the outermost level; blocks inside it count.
  std::optional<level> lv;
  if (counted) lv.emplace(*this, open);
  gather<Stmt> out(*this);
  while (true) {
    skipNL();
    // End of file stops the loop too, since next never moves past it; the expect below then
    // reports the missing brace.
    if (at(Kind::RBrace) || at(Kind::EOF_)) break;
    out.add(stmt());
  }
  expect(Kind::RBrace);
  return out.take();
}

Stmt* parser::stmt() {
  Stmt* s = stmtBody();
  // Newlines are not skipped before this test, so a newline, a closing brace or the end of file
  // passes, while "x = 1 y" fails at y.
  if (startsStmt(cur().kind)) failf("attendu un saut de ligne, trouvé %s", cur().String());
  return s;
}

Stmt* parser::stmtBody() {
  switch (cur().kind) {
    case Kind::If:
      return ifStmt();
    case Kind::For:
      return forStmt();
    case Kind::Else:
      failf("else sans if");
    case Kind::Arena:
      return arenaStmt();
    case Kind::Defer:
      return deferStmt();
    case Kind::Thread:
      // Followed by a dot, the word begins an ordinary expression instead of a thread statement.
      if (peek().kind != Kind::Dot) return threadStmt();
      break;
    case Kind::Select:
      return selectStmt();
    case Kind::Case:
      failf("case hors select");
    case Kind::Freeze:
      failf("freeze attend un :=");
    case Kind::Return:
      return returnStmt();
    case Kind::Nil:
    case Kind::True:
    case Kind::False:
      // These keywords can begin an expression, so they must leave the switch here, before the
      // default case refuses every other keyword.
      break;
    case Kind::Ident:
      // peek counts newlines, so the := must stand on the same line as the name.
      if (peek().kind == Kind::Define) return letStmt();
      break;
    default:
      if (isKeyword(cur().kind)) failf("%s : pas dans cette version", cur().String());
      break;
  }

  Expr* target = expr();
  if (at(Kind::Assign)) {
    next();
    skipNL();
    Assign* a = make<Assign>();
    a->Target = target;
    a->X = value();
    a->Pos = exprPos(target);
    return a;
  }
  // "x += 2" becomes an Assign to x of the Binary x + 2. Both nodes point to the same target node,
  // so a change made to it through one shows in the other. The Binary is placed at the operator,
  // the Assign at the start of the target.
  if (const Kind plain = compoundOp(cur().kind); plain != Kind::EOF_) {
    const Pos opPos = cur().pos();
    next();
    skipNL();
    Binary* b = make<Binary>();
    b->Op = plain;
    b->L = target;  // shared with the Assign
    b->R = value();
    b->Pos = opPos;
    Assign* a = make<Assign>();
    a->Target = target;
    a->X = b;
    a->Pos = exprPos(target);
    return a;
  }
  ExprStmt* es = make<ExprStmt>();
  es->X = target;
  es->Pos = exprPos(target);
  return es;
}

// An else-if chain is read in a loop: each "else if" hangs the next IfStmt
// as the only statement of the previous one's Else.
Stmt* parser::ifStmt() {
  // For "if a {} else if b {} else {}", first is the node of a, its Else holds the node of b, and
  // the last block becomes the Else of b. Looping keeps a long chain from adding recursion or
  // nesting levels.
  IfStmt* first = nullptr;
  IfStmt* last = nullptr;
  while (true) {
    IfStmt* s = make<IfStmt>();
    s->Pos = cur().pos();
    next();
    skipNL();
    s->Cond = value();
    skipNL();
    s->Then = block();
    if (last != nullptr) {
      last->Else.push_back(s);
    } else {
      first = s;
    }
    last = s;
    // No newline is skipped here: an else on the line after the brace is left for stmtBody, which
    // refuses it.
    if (!at(Kind::Else)) break;
    next();
    skipNL();
    if (at(Kind::If)) continue;
    s->Else = block();
    break;
  }
  return first;
}

Stmt* parser::forStmt() {
  const Pos forPos = cur().pos();
  next();
  skipNL();
  if (at(Kind::Ident)) {
    // ahead passes over newlines, so the name and the comma or "in" may be on different lines; the
    // branches below must skip those newlines themselves. "in" is an ordinary identifier
    // recognised by its text, and any other form is read as a condition.
    const Token& after = ahead(1);
    if (after.kind == Kind::Comma) return forInPair(forPos);
    if (after.kind == Kind::Ident && after.Lit == "in") {
      ForIn* f = make<ForIn>();
      f->Pos = forPos;
      f->Name = text(expectIdent().Lit);
      skipNL();
      next();  // in
      skipNL();
      f->Seq = value();
      skipNL();
      f->Body = block();
      return f;
    }
  }
  ForStmt* f = make<ForStmt>();
  f->Pos = forPos;
  f->Cond = value();
  skipNL();
  f->Body = block();
  return f;
}

Stmt* parser::forInPair(Pos forPos) {
  ForIn* f = make<ForIn>();
  f->Pos = forPos;
  f->Index = text(expectIdent().Lit);
  skipNL();
  expect(Kind::Comma);
  skipNL();
  f->Name = text(expectIdent().Lit);
  skipNL();
  // A third name gets a message of its own instead of the general one about a missing "in".
  if (at(Kind::Comma)) failf("in lie l'indice et l'élément");
  if (!at(Kind::Ident) || cur().Lit != "in") failf("attendu in, trouvé %s", cur().String());
  next();
  skipNL();
  f->Seq = value();
  skipNL();
  f->Body = block();
  return f;
}

Stmt* parser::arenaStmt() {
  ArenaStmt* a = make<ArenaStmt>();
  a->Pos = cur().pos();
  next();
  skipNL();
  if (accept(Kind::Shared)) {
    a->Shared = true;
    a->Name = text(expectIdent().Lit);
  } else if (accept(Kind::Thread)) {
    a->Thread = true;
    a->Name = "thread";
  } else {
    a->Name = text(expectIdent().Lit);
  }
  skipNL();
  a->Body = block();
  return a;
}

Stmt* parser::threadStmt() {
  const Pos p = cur().pos();
  next();
  skipNL();
  Expr* call = expr();
  // The whole expression is read first and only its outermost node is tested, so "f(x) + 1" is
  // refused although it contains a call.
  if (!isa<Call>(call) && !isa<MethCall>(call)) failf("thread attend un appel");
  ThreadStmt* t = make<ThreadStmt>();
  t->Call = call;
  t->Pos = p;
  return t;
}

Stmt* parser::deferStmt() {
  const Pos p = cur().pos();
  next();
  skipNL();
  Expr* call = expr();
  if (!isa<Call>(call) && !isa<MethCall>(call)) failf("defer attend un appel");
  DeferStmt* d = make<DeferStmt>();
  d->Call = call;
  d->Pos = p;
  return d;
}

Stmt* parser::returnStmt() {
  Return* r = make<Return>();
  r->Pos = cur().pos();
  next();
  // The value must begin on the line of the return; otherwise X stays as make left it and the next
  // line is a statement of its own.
  if (at(Kind::Newline) || at(Kind::RBrace) || at(Kind::EOF_)) return r;
  r->X = value();
  return r;
}

Stmt* parser::letStmt() {
  Let* l = make<Let>();
  const Token name = expectIdent();
  l->Name = text(name.Lit);
  l->Pos = name.pos();
  expect(Kind::Define);
  skipNL();
  l->X = value();
  return l;
}

Stmt* parser::selectStmt() {
  SelectStmt* s = make<SelectStmt>();
  s->Pos = cur().pos();
  next();
  skipNL();
  {
    // The scope ends the nesting level at the closing brace, before the "or return" is read.
    const Token open = cur();
    expect(Kind::LBrace);
    level lv(*this, open);
    while (true) {
      skipNL();
      // End of file needs no test here: selectArm then fails on its expected case, so the loop
      // cannot spin.
      if (at(Kind::RBrace)) break;
      s->Arms.push_back(selectArm());
    }
    expect(Kind::RBrace);
  }
  if (s->Arms.empty()) failAt(s->Pos, "select attend un bras");
  // Looks past newlines without consuming them, so "or return" may stand on the next line. When it
  // is absent the newlines must stay unread, or stmt would take the following statement for one on
  // the same line.
  if (ahead(0).kind == Kind::Or) {
    skipNL();
    next();
    skipNL();
    expect(Kind::Return);
    s->Or = true;
  }
  return s;
}

SelectArm* parser::selectArm() {
  SelectArm* arm = arena_.make<SelectArm>();
  arm->Pos = cur().pos();
  expect(Kind::Case);
  skipNL();
  if (at(Kind::Ident) && peek().kind == Kind::Define) {
    const Token v = expectIdent();
    arm->Var = text(v.Lit);
    arm->VarPos = v.pos();
    next();  // :=
    skipNL();
  }
  // The operation is read as a plain expression, then its parts are moved into the arm. Two shapes
  // pass: "case v := c.receive()" and "case c.send(x)".
  Expr* op = value();
  auto* mc = dyn<MethCall>(op);
  if (mc == nullptr || (mc->Name != "send" && mc->Name != "receive")) {
    failAt(arm->Pos, "select attend un bras");
  }
  // The channel must be a name or selections from one, such as a.b.c; a call or other expression
  // at the root gives null.
  if (chanBase(mc->X) == nullptr) failAt(exprPos(mc->X), "le bras attend un canal");
  const bool hasVar = arm->VarPos.Line != 0;
  if (hasVar && mc->Name == "receive" && mc->Args.empty()) {
    skipNL();
    arm->Chan = mc->X;
    arm->Body = block();
    return arm;
  }
  if (!hasVar && mc->Name == "send" && mc->Args.size() == 1) {
    skipNL();
    arm->Chan = mc->X;
    arm->Send = true;
    arm->Val = mc->Args[0];
    arm->Body = block();
    return arm;
  }
  // Reached by a receive without a variable, a send with one, or a wrong number of arguments.
  failAt(mc->Pos, "select attend un bras");
}

}  // namespace qv
