/*
 * Reads expressions: precedence climbing over binary operators, under it prefix operators, then a
 * primary with its chain of selects, brackets and calls. The hard case is a bracket after a name,
 * which may hold an index or type arguments: the type reading is tried first, and if it fails the
 * cursor, error and depth are put back and the bracket is read as an index or window. Outcomes are
 * remembered by position and depth, so nested brackets are not parsed again at every level, and
 * are dropped once the cursor is past all tried text.
 */
#include "qv/parse_impl.h"

namespace qv {
namespace {

bool assignOp(Kind k) {
  switch (k) {
    case Kind::Assign:
    case Kind::PlusAssign:
    case Kind::MinusAssign:
    case Kind::StarAssign:
    case Kind::SlashAssign:
    case Kind::PercentAssign:
      return true;
    default:
      return false;
  }
}

// A bracket holding one plain name reads as an index, not as type arguments.
bool typeAppForm(List<Type*> args) {
  // `a[i]` gives false, while `a[K, V]`, `a[*T]`, `a[[]T]` and `a[G[T]]` give true: more than one
  // entry, or an entry that is more than a name, settles it.
  if (args.size() != 1) return true;
  const Type* t = args[0];
  return t->Ptr || t->Elem != nullptr || t->Key != nullptr || !t->Args.empty() ||
         t->Name == "arena";
}

}  // namespace

Expr* parser::expr() {
  Expr* e = prec(1);
  if (!orReturnAhead()) return e;
  OrReturn* o = make<OrReturn>();
  o->Pos = cur().pos();
  next();
  skipNL();
  expect(Kind::Return);
  o->X = e;
  return o;
}

// For parentheses, arguments and literals: an assignment sign after the expression, as in `f(a =
// 1)`, gets its own message instead of a complaint about a missing parenthesis.
Expr* parser::value() {
  Expr* e = expr();
  if (assignOp(cur().kind)) failf("l'affectation est une instruction");
  return e;
}

// `return` on the line of `or` or on the very next one.
bool parser::orReturnAhead() const {
  if (!at(Kind::Or)) return false;
  // Works on raw tokens, because ahead would skip any number of Newline tokens and only one may
  // stand between the two words.
  const Token& n1 = peek();
  if (n1.kind == Kind::Return) return true;
  if (n1.kind != Kind::Newline) return false;
  return pos_ + 2 < toks_.size() && toks_[pos_ + 2].kind == Kind::Return;
}

// Looks at the operator under the cursor without consuming it; precedence 0 means that the operand
// ends here. An `or` without its return fails at this point, and one with it is left for expr to
// pick up.
parser::op parser::infix() {
  const Kind k = cur().kind;
  switch (k) {
    case Kind::OrOr:
      return {k, 1};
    case Kind::AndAnd:
      return {k, 2};
    case Kind::Eq:
    case Kind::Ne:
      return {k, 3};
    case Kind::Lt:
    case Kind::Le:
    case Kind::Gt:
    case Kind::Ge:
      return {k, 4};
    case Kind::Plus:
    case Kind::Minus:
      return {k, 5};
    case Kind::Star:
    case Kind::Slash:
    case Kind::Percent:
      return {k, 6};
    case Kind::Or:
      if (!orReturnAhead()) failf("%s : pas dans cette version", "or");
      return {Kind::EOF_, 0};
    default:
      return {Kind::EOF_, 0};
  }
}

// Precedence climbing: a loop for each left-associative level, recursion
// only into tighter levels (at most six deep).
Expr* parser::prec(int min) {
  Expr* left = unary();
  while (true) {
    const op o = infix();
    if (o.prec == 0 || o.prec < min) return left;
    const Pos p = cur().pos();
    next();
    skipNL();
    Binary* b = make<Binary>();
    b->Op = o.kind;
    b->L = left;
    // The + 1 makes operators left-associative: in `a - b - c` the right side is prec(6), which
    // stops at the second minus (5), so the loop builds (a - b) - c. In `a + b * c` the same
    // prec(6) takes the whole b * c.
    b->R = prec(o.prec + 1);
    b->Pos = p;
    left = b;
  }
}

// Prefix operators are gathered in a loop and applied innermost first, so a
// long chain of them costs no stack.
Expr* parser::unary() {
  struct prefix {
    Kind kind;
    Pos pos;
  };
  std::vector<prefix> ops;
  while (at(Kind::Minus) || at(Kind::Not) || at(Kind::Star)) {
    ops.push_back({cur().kind, cur().pos()});
    next();
    skipNL();
  }
  Expr* x = atom();
  // For `-*p` the list holds minus, star; walking it backwards wraps p in the Deref first and puts
  // the Unary around that.
  for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
    if (it->kind == Kind::Star) {
      Deref* d = make<Deref>();
      d->X = x;
      d->Pos = it->pos;
      x = d;
      continue;
    }
    Unary* u = make<Unary>();
    u->Op = it->kind;
    u->X = x;
    u->Pos = it->pos;
    x = u;
  }
  return x;
}

Expr* parser::atom() { return postfix(primary()); }

Expr* parser::primary() {
  const Token t = cur();
  switch (t.kind) {
    case Kind::Ident: {
      next();
      Name* n = make<Name>();
      n->Name = text(t.Lit);
      n->Pos = t.pos();
      return n;
    }
    case Kind::Int: {
      next();
      IntLit* n = make<IntLit>();
      n->Val = text(t.Lit);
      n->Pos = t.pos();
      return n;
    }
    case Kind::String: {
      next();
      StrLit* n = make<StrLit>();
      n->Val = text(t.Lit);
      n->Pos = t.pos();
      return n;
    }
    case Kind::Eq:
    case Kind::Ne:
    case Kind::Lt:
    case Kind::Le:
    case Kind::Gt:
    case Kind::Ge:
      failf("comparaison : pas dans cette version");
    case Kind::LParen: {
      level lv(*this, t);
      next();
      skipNL();
      Expr* e = value();
      skipNL();
      expect(Kind::RParen);
      // No node marks the parentheses: `(f)(x)` yields the same kind of Call as `f(x)`.
      return e;
    }
    case Kind::LBrack:
      return sliceLit();
    case Kind::Map:
      return mapExpr();
    case Kind::Nil: {
      next();
      NilLit* n = make<NilLit>();
      n->Pos = t.pos();
      return n;
    }
    case Kind::True:
    case Kind::False: {
      next();
      BoolLit* n = make<BoolLit>();
      n->Val = t.kind == Kind::True;
      n->Pos = t.pos();
      return n;
    }
    case Kind::Freeze:
      return freezeExpr();
    case Kind::Thread: {
      next();
      Name* n = make<Name>();
      n->Name = "thread";
      n->Pos = t.pos();
      return n;
    }
    case Kind::Chan:
      return chanExpr();
    case Kind::Entree:
    case Kind::Sortie:
      return portExpr();
    default:
      if (isKeyword(t.kind)) failf("%s : pas dans cette version", t.String());
      failf("expression attendue, trouvé %s", t.String());
  }
}

Expr* parser::postfix(Expr* x) {
  // Each turn wraps x in one more layer, so `a.b[0]` becomes an Index over a Select. A Newline
  // token matches no case here and ends the chain.
  while (true) {
    switch (cur().kind) {
      case Kind::Dot: {
        next();
        const Token name = expectIdent();
        Select* s = make<Select>();
        s->X = x;
        s->Name = text(name.Lit);
        s->Pos = name.pos();
        x = s;
        break;
      }
      case Kind::LBrack: {
        if (auto* n = dyn<Name>(x)) {
          if (Expr* g = genericBracket(n)) {
            x = g;
            break;
          }
        }
        const Token open = cur();
        level lv(*this, open);
        next();
        if (at(Kind::Colon)) {
          x = window(x, open.pos(), nullptr);
          break;
        }
        Expr* i = expr();
        skipNL();
        if (at(Kind::Colon)) {
          x = window(x, open.pos(), i);
          break;
        }
        expect(Kind::RBrack);
        Index* ix = make<Index>();
        ix->X = x;
        ix->I = i;
        ix->Pos = open.pos();
        x = ix;
        break;
      }
      case Kind::LParen: {
        const Pos p = exprPos(x);
        std::vector<Expr*> args = argList();
        if (auto* s = dyn<Select>(x)) {
          MethCall* m = make<MethCall>();
          m->X = s->X;
          m->Name = s->Name;
          m->Args = std::move(args);
          m->Pos = s->Pos;
          x = m;
          break;
        }
        if (auto* n = dyn<Name>(x)) {
          Call* c = make<Call>();
          c->Name = n->Name;
          c->Args = std::move(args);
          c->Pos = n->Pos;
          x = c;
          break;
        }
        // Reached after the arguments are parsed, so an error inside them is reported first.
        failAt(p, "appel : pas dans cette version");
      }
      default:
        return x;
    }
  }
}

// Each "[" is attempted once: later readings of the same text (after an
// enclosing attempt failed) reuse the outcome, which keeps nested generic
// calls linear instead of doubling the work at every level.
Expr* parser::genericBracket(Name* n) {
  if (!at(Kind::LBrack) || !mayBeTypeList()) return nullptr;
  const std::size_t start = pos_;
  // Outside any attempt and past the furthest token an attempt has reached, no stored position can
  // come up again, so the tables are emptied and stay small.
  if (trying_ == 0 && start > triedUpTo_) forgetAttempts();
  // A hit jumps to the end of the earlier reading, or returns null for an earlier failure. The
  // depth must match, because the nesting limit can change the outcome.
  if (auto it = attempts_.find(start); it != attempts_.end() && it->second.depth == depth_) {
    if (it->second.node != nullptr) pos_ = it->second.end;
    return it->second.node;
  }
  const ErrorPtr savedErr = err;
  const int savedDepth = depth_;
  Expr* got = nullptr;
  ++trying_;
  try {
    got = attemptGeneric(n);
  } catch (const bailout&) {
    got = nullptr;
  }
  --trying_;
  // Must run before the rewind, while pos_ still shows how far the attempt got.
  if (pos_ > triedUpTo_) triedUpTo_ = pos_;
  // Covers both ways to fail: a bailout, and a plain null from attemptGeneric, which has by then
  // moved past the closing bracket. The attempt's error is discarded, so it cannot hide the one to
  // report.
  if (got == nullptr) {
    pos_ = start;
    err = savedErr;
    depth_ = savedDepth;
  }
  attempts_[start] = attempt{savedDepth, got, pos_};
  return got;
}

// A table that grew large is replaced rather than cleared: clearing walks
// every bucket, however few entries are left.
template <class M>
void emptyTable(M& m) {
  if (m.empty()) return;
  if (m.bucket_count() > 64) {
    m = M{};
  } else {
    m.clear();
  }
}

void parser::forgetAttempts() {
  // Runs before failures_ is emptied, since its keys say which flags to clear. Walking them spares
  // a pass over the flags of all tokens.
  for (const auto& [at, f] : failures_) failedAt_[at] = false;
  emptyTable(failures_);
  emptyTable(attempts_);
}

// False when the bracket at the cursor certainly fails as type arguments:
// its first token cannot begin a type, or a name is followed by a token that
// can neither continue its type nor the list. Saves the attempt (and its
// unwinding) for the usual indexes and windows: a[0], m["k"], s[i:j].
bool parser::mayBeTypeList() const {
  // `a[i + 1]` and `s[i:j]` stop here, but `a[i]` must pass: up to the closing bracket it looks
  // just like `f[T](x)`.
  switch (ahead(1).kind) {
    case Kind::Star:
    case Kind::LBrack:
    case Kind::Map:
    case Kind::Arena:
    case Kind::Chan:
    case Kind::Entree:
    case Kind::Sortie:
      return true;
    case Kind::Ident: {
      const Kind after = ahead(2).kind;
      return after == Kind::Comma || after == Kind::RBrack || after == Kind::LBrack;
    }
    default:
      return false;
  }
}

Expr* parser::attemptGeneric(Name* n) {
  List<Type*> targs = typeArgs();
  // With arguments following, any type list is accepted, so `a[i](x)` is a generic call with i as
  // a type argument. Without them, typeAppForm decides.
  if (at(Kind::LParen)) {
    std::vector<Expr*> args = argList();
    Call* c = make<Call>();
    c->Name = n->Name;
    c->TArgs = targs;
    c->Args = std::move(args);
    c->Pos = n->Pos;
    return c;
  }
  if (!typeAppForm(targs)) return nullptr;
  TypeApp* a = make<TypeApp>();
  a->Name = n->Name;
  a->Args = targs;
  a->Pos = n->Pos;
  return a;
}

// Expects the cursor on the first colon. A missing bound stays null: `a[:n]` has no Lo, `a[n:]` no
// Hi and `a[:]` neither.
Expr* parser::window(Expr* x, Pos lb, Expr* lo) {
  next();  // the first colon
  skipNL();
  if (at(Kind::Colon)) failf("fenêtre à trois bornes : pas dans cette version");
  Expr* hi = nullptr;
  if (!at(Kind::RBrack)) {
    hi = expr();
    skipNL();
    if (at(Kind::Colon)) failf("fenêtre à trois bornes : pas dans cette version");
  }
  expect(Kind::RBrack);
  SliceExpr* s = make<SliceExpr>();
  s->X = x;
  s->Lo = lo;
  s->Hi = hi;
  s->Pos = lb;
  return s;
}

std::vector<Expr*> parser::argList() {
  // When a generic attempt fails in its arguments, the index reading that follows may reach the
  // same parenthesis; the stored failure is then thrown at once instead of parsing the arguments
  // again.
  replayFailure();
  failureMemo memo(*this);
  // Declared after memo, so it is destroyed first and memo reads the depth once lv has ended.
  level lv(*this, cur());
  expect(Kind::LParen);
  skipNL();
  gather<Expr> args(*this);
  if (!at(Kind::RParen)) {
    do {
      skipNL();
      args.add(value());
      skipNL();
    } while (accept(Kind::Comma));
  }
  skipNL();
  expect(Kind::RParen);
  return args.take();
}

Type* parser::mapType(Pos p) {
  expect(Kind::Map);
  expect(Kind::LBrack);
  skipNL();
  Type* t = arena_.make<Type>();
  t->Key = typ();
  skipNL();
  expect(Kind::RBrack);
  skipNL();
  t->Elem = typ();
  t->Pos = p;
  return t;
}

Expr* parser::mapExpr() {
  const Pos p = cur().pos();
  Type* t = mapType(p);
  // The brace must be on the line where the type ends; without it `map[K]V` becomes a Zero of that
  // type.
  if (!at(Kind::LBrace)) {
    Zero* z = make<Zero>();
    z->Type = t;
    z->Pos = p;
    return z;
  }
  level lv(*this, cur());
  next();
  MapLit* m = make<MapLit>();
  while (true) {
    skipNL();
    if (at(Kind::RBrace) || at(Kind::EOF_)) break;
    MapElem el;
    el.K = value();
    skipNL();
    expect(Kind::Colon);
    skipNL();
    el.V = value();
    m->Elts.push_back(el);
    skipNL();
    // A newline alone does not separate entries, but a comma after the last one is allowed.
    if (!accept(Kind::Comma)) break;
  }
  expect(Kind::RBrace);
  m->Key = t->Key;
  m->Val = t->Elem;
  m->Pos = p;
  return m;
}

Expr* parser::sliceLit() {
  const Pos p = cur().pos();
  next();
  expect(Kind::RBrack);
  Type* elem = typ();
  // Looks past newlines without consuming them: they are skipped only if a parenthesis or brace
  // follows, and otherwise stay to end the expression.
  const Kind after = ahead(0).kind;
  if (after == Kind::LParen) {
    skipNL();
    level lv(*this, cur());
    next();
    skipNL();
    Convert* c = make<Convert>();
    c->X = value();
    skipNL();
    expect(Kind::RParen);
    Type* t = arena_.make<Type>();
    t->Elem = elem;
    t->Pos = p;
    c->Type = t;
    c->Pos = p;
    return c;
  }
  if (after == Kind::LBrace) {
    skipNL();
    level lv(*this, cur());
    expect(Kind::LBrace);
    SliceLit* s = make<SliceLit>();
    gather<Expr> elts(*this);
    while (true) {
      skipNL();
      if (at(Kind::RBrace) || at(Kind::EOF_)) break;
      elts.add(value());
      skipNL();
      if (!accept(Kind::Comma)) break;
    }
    expect(Kind::RBrace);
    s->Elts = elts.take();
    s->Elem = elem;
    s->Pos = p;
    return s;
  }
  Type* t = arena_.make<Type>();
  t->Elem = elem;
  t->Pos = p;
  Zero* z = make<Zero>();
  z->Type = t;
  z->Pos = p;
  return z;
}

Expr* parser::chanExpr() {
  const Pos p = cur().pos();
  Type* t = keyedType(false, p);
  if (!at(Kind::LParen)) {
    TypeUse* u = make<TypeUse>();
    u->Type = t;
    u->Pos = p;
    return u;
  }
  std::vector<Expr*> args = argList();
  if (args.size() != 1) failf("chan : %d arguments, attendu 1", static_cast<int>(args.size()));
  ChanOpen* c = make<ChanOpen>();
  // Args[0] exists because keyedType refuses any count but one.
  c->Elem = t->Args[0];
  c->N = args[0];
  c->Type = t;
  c->Pos = p;
  return c;
}

Expr* parser::portExpr() {
  const Pos p = cur().pos();
  Type* t = keyedType(false, p);
  // Unlike chan, these keywords give only a type here and cannot be called.
  if (at(Kind::LParen)) failf("pas dans cette version");
  TypeUse* u = make<TypeUse>();
  u->Type = t;
  u->Pos = p;
  return u;
}

Expr* parser::freezeExpr() {
  const Pos p = cur().pos();
  next();
  if (!at(Kind::LParen)) failf("freeze attend une valeur");
  std::vector<Expr*> args = argList();
  // argList accepts any number of values, so the count is checked here; `freeze()` gets the same
  // message as a missing parenthesis.
  if (args.size() != 1) failf("freeze attend une valeur");
  Freezed* f = make<Freezed>();
  f->X = args[0];
  f->Pos = p;
  return f;
}

}  // namespace qv
