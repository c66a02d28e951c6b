/*
 * Makes deep copies of types, expressions, statements and whole functions, with nodes taken from
 * an arena, and replaces type parameters found in the bindings by copies of their arguments. One
 * copier walks the source tree recursively: statements hand their expressions on, expressions hand
 * on their types, and the source is only read. substFn runs it over a function and also resets the
 * state that belongs to a single instance; the short functions at the end each copy one piece.
 * With null bindings the same walk replaces nothing, which is how an argument itself is
 * duplicated.
 */
#include "check/subst.h"

namespace check {

namespace {

// The argument bound to a plain use of a type parameter, or null.
const qv::Type* boundTo(const qv::Type* t, const bindings* env) {
  // Only a bare name can be a parameter; a type with an element, a key or arguments is rebuilt by
  // type() part by part. Ptr is not tested, so *T matches too and the caller must deal with the
  // mark. With T bound to Node12, T and *T match; Box[T] does not, but its argument does once
  // type() reaches it.
  if (env == nullptr || t->Elem != nullptr || t->Key != nullptr || !t->Args.empty()) return nullptr;
  auto it = env->find(t->Name);
  return it != env->end() ? it->second : nullptr;
}

struct copier {
  qv::Arena& a;
  const bindings* env;
  // A value name that stays a value although a type parameter carries it:
  // in a method body the receiver's name is the receiver.
  std::string_view valueName = {};

  qv::Type* type(const qv::Type* t) {
    // Null in gives null out, so callers pass optional parts without a test.
    if (t == nullptr) return nullptr;
    if (const qv::Type* arg = boundTo(t, env)) {
      // Each use gets its own copy, because the pointer mark and position are written into it
      // below; writing to the argument would change its other uses. copyType substitutes nothing,
      // so an argument that itself names T is not expanded again.
      qv::Type* c = copyType(a, arg);
      const bool composite = c->Ptr || c->Elem != nullptr || c->Key != nullptr || !c->Args.empty();
      if (t->Ptr && composite) {
        // *T for a T that is not a plain name: a pointer-marked wrapper,
        // which the type checks then refuse.
        qv::Type* w = a.make<qv::Type>();
        // With T bound to Box[Node12], *T becomes a node with Ptr set whose Elem is the copy of
        // Box[Node12].
        w->Ptr = true;
        w->Elem = c;
        w->Pos = t->Pos;
        w->At = t->At;
        return w;
      }
      // A plain argument takes the mark directly: *T with T bound to int gives int with Ptr set.
      // Without a mark on T, the argument's own Ptr stands.
      if (t->Ptr) c->Ptr = true;
      c->Pos = t->Pos;
      c->At = t->At;
      return c;
    }
    // Nothing is bound to this type as a whole, so the node is rebuilt and the recursion replaces
    // parameters inside it. Box[T] with T bound to Node12 keeps the name Box and gets Node12 as
    // its argument.
    qv::Type* n = a.make<qv::Type>();
    n->Name = t->Name;
    n->Ptr = t->Ptr;
    n->Iface = t->Iface;
    n->Pos = t->Pos;
    n->At = t->At;
    n->Elem = type(t->Elem);
    n->Key = type(t->Key);
    n->Args = types(t->Args);
    return n;
  }

  qv::List<qv::Type*> types(std::span<qv::Type* const> ts) {
    // The array comes from the arena, like the nodes it points to, and has exactly the source's
    // length; null entries stay null.
    qv::Type** out = a.array<qv::Type*>(ts.size());
    for (std::size_t i = 0; i < ts.size(); ++i) out[i] = type(ts[i]);
    return qv::List<qv::Type*>(out, ts.size());
  }

  std::vector<qv::Param> params(const std::vector<qv::Param>& ps) {
    std::vector<qv::Param> out;
    out.reserve(ps.size());
    for (const qv::Param& p : ps) out.push_back(qv::Param{p.Name, type(p.Type), p.Pos});
    return out;
  }

  std::vector<qv::Expr*> exprs(const std::vector<qv::Expr*>& xs) {
    std::vector<qv::Expr*> out;
    out.reserve(xs.size());
    for (const qv::Expr* x : xs) out.push_back(expr(x));
    return out;
  }

  std::vector<qv::Stmt*> stmts(const std::vector<qv::Stmt*>& list) {
    std::vector<qv::Stmt*> out;
    out.reserve(list.size());
    for (const qv::Stmt* s : list) out.push_back(stmt(s));
    return out;
  }

  template <class T>
  T* make() {
    return qv::node<T>(a);
  }

  qv::Expr* expr(const qv::Expr* x) {
    if (x == nullptr) return nullptr;
    // Each case lists the fields it carries over, and a field left out keeps the value of a new
    // node. A field added to a node type must be added here too if copies need it.
    switch (x->kind) {
      case qv::EK::NilLit: {
        auto* n = make<qv::NilLit>();
        n->Pos = qv::as<qv::NilLit>(x)->Pos;
        return n;
      }
      case qv::EK::IntLit: {
        const auto* s = qv::as<qv::IntLit>(x);
        auto* n = make<qv::IntLit>();
        n->Val = s->Val;
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::BoolLit: {
        const auto* s = qv::as<qv::BoolLit>(x);
        auto* n = make<qv::BoolLit>();
        n->Val = s->Val;
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::StrLit: {
        const auto* s = qv::as<qv::StrLit>(x);
        auto* n = make<qv::StrLit>();
        n->Val = s->Val;
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::Name: {
        const auto* s = qv::as<qv::Name>(x);
        // The receiver may share its name with a type parameter. With receiver T and T bound to
        // int, a value T in the method body stays a Name, while without that exception it becomes
        // a TypeUse of int. type() does not look at valueName, so T used as a type is replaced
        // either way.
        if (env != nullptr && s->Name != valueName) {
          // A type parameter used as a value becomes a use of its type.
          if (auto it = env->find(s->Name); it != env->end()) {
            auto* u = make<qv::TypeUse>();
            u->Type = copyType(a, it->second);
            u->Pos = s->Pos;
            return u;
          }
        }
        auto* n = make<qv::Name>();
        n->Name = s->Name;
        n->Move = s->Move;
        n->Type = type(s->Type);
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::Unary: {
        const auto* s = qv::as<qv::Unary>(x);
        auto* n = make<qv::Unary>();
        n->Op = s->Op;
        n->X = expr(s->X);
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::Binary: {
        const auto* s = qv::as<qv::Binary>(x);
        auto* n = make<qv::Binary>();
        n->Op = s->Op;
        n->L = expr(s->L);
        n->R = expr(s->R);
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::Deref: {
        const auto* s = qv::as<qv::Deref>(x);
        auto* n = make<qv::Deref>();
        n->X = expr(s->X);
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::Addr: {
        const auto* s = qv::as<qv::Addr>(x);
        auto* n = make<qv::Addr>();
        n->X = expr(s->X);
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::Box: {
        const auto* s = qv::as<qv::Box>(x);
        auto* n = make<qv::Box>();
        n->X = expr(s->X);
        n->Iface = s->Iface;
        n->Concrete = s->Concrete;
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::Zero: {
        const auto* s = qv::as<qv::Zero>(x);
        auto* n = make<qv::Zero>();
        n->Type = type(s->Type);
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::Convert: {
        const auto* s = qv::as<qv::Convert>(x);
        auto* n = make<qv::Convert>();
        n->Type = type(s->Type);
        n->X = expr(s->X);
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::Freezed:
        // The copy drops the freeze wrapper.
        return expr(qv::as<qv::Freezed>(x)->X);
      case qv::EK::TypeUse: {
        const auto* s = qv::as<qv::TypeUse>(x);
        auto* n = make<qv::TypeUse>();
        n->Type = type(s->Type);
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::TypeApp: {
        const auto* s = qv::as<qv::TypeApp>(x);
        auto* n = make<qv::TypeApp>();
        n->Name = s->Name;
        n->Args = types(s->Args);
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::SliceLit: {
        const auto* s = qv::as<qv::SliceLit>(x);
        auto* n = make<qv::SliceLit>();
        n->Elem = type(s->Elem);
        n->Elts = exprs(s->Elts);
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::MapLit: {
        const auto* s = qv::as<qv::MapLit>(x);
        auto* n = make<qv::MapLit>();
        n->Key = type(s->Key);
        n->Val = type(s->Val);
        n->Elts.reserve(s->Elts.size());
        for (const qv::MapElem& e : s->Elts) n->Elts.push_back(qv::MapElem{expr(e.K), expr(e.V)});
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::ChanOpen: {
        const auto* s = qv::as<qv::ChanOpen>(x);
        auto* n = make<qv::ChanOpen>();
        n->Type = type(s->Type);
        // The element is the channel type's one argument: one node in the
        // copy as in the source.
        if (s->Type != nullptr && s->Type->Args.size() == 1 && s->Elem == s->Type->Args[0]) {
          // A type with an argument is never a bare parameter, so type() rebuilt it argument by
          // argument and Args[0] exists in the copy. For a channel type whose argument T is bound
          // to int, Elem and Args[0] are then one int node, and a change made through one is seen
          // through the other.
          n->Elem = n->Type->Args[0];
        } else {
          n->Elem = type(s->Elem);
        }
        n->N = expr(s->N);
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::Index: {
        const auto* s = qv::as<qv::Index>(x);
        auto* n = make<qv::Index>();
        n->X = expr(s->X);
        n->I = expr(s->I);
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::SliceExpr: {
        const auto* s = qv::as<qv::SliceExpr>(x);
        auto* n = make<qv::SliceExpr>();
        n->X = expr(s->X);
        n->Lo = expr(s->Lo);
        n->Hi = expr(s->Hi);
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::Select: {
        const auto* s = qv::as<qv::Select>(x);
        auto* n = make<qv::Select>();
        n->X = expr(s->X);
        n->Name = s->Name;
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::Call: {
        const auto* s = qv::as<qv::Call>(x);
        auto* n = make<qv::Call>();
        // The callee's name is copied as written, even if it equals a type parameter; substitution
        // reaches a call through TArgs and Args.
        n->Name = s->Name;
        n->TArgs = types(s->TArgs);
        n->Args = exprs(s->Args);
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::MethCall: {
        const auto* s = qv::as<qv::MethCall>(x);
        auto* n = make<qv::MethCall>();
        n->X = expr(s->X);
        n->Name = s->Name;
        n->Args = exprs(s->Args);
        n->Pos = s->Pos;
        return n;
      }
      case qv::EK::OrReturn: {
        const auto* s = qv::as<qv::OrReturn>(x);
        auto* n = make<qv::OrReturn>();
        n->X = expr(s->X);
        n->Pos = s->Pos;
        return n;
      }
    }
    // Reached for a kind with no case above. The caller gets null, the same as for an absent
    // expression, so a new kind without a case would vanish from copies.
    return nullptr;
  }

  qv::Stmt* stmt(const qv::Stmt* s) {
    if (s == nullptr) return nullptr;
    switch (s->kind) {
      case qv::SK::Let: {
        const auto* o = qv::as<qv::Let>(s);
        auto* n = make<qv::Let>();
        n->Name = o->Name;
        n->X = expr(o->X);
        n->Type = type(o->Type);
        n->Pos = o->Pos;
        return n;
      }
      case qv::SK::Assign: {
        const auto* o = qv::as<qv::Assign>(s);
        auto* n = make<qv::Assign>();
        n->Target = expr(o->Target);
        // x op= v: the target is also the operator's left operand, one
        // node in the copy as in the source.
        const auto* b = qv::dyn<const qv::Binary>(o->X);
        // The test is on node identity, not on equal text. For x += v the target is copied once
        // and used twice; for x = x + v with two separate nodes, each is copied on its own.
        // Running expr() over the whole right side would make a second target node and lose the
        // sharing.
        if (b != nullptr && o->Target != nullptr && b->L == o->Target) {
          auto* nb = make<qv::Binary>();
          nb->Op = b->Op;
          nb->L = n->Target;
          nb->R = expr(b->R);
          nb->Pos = b->Pos;
          n->X = nb;
        } else {
          n->X = expr(o->X);
        }
        n->Pos = o->Pos;
        return n;
      }
      case qv::SK::ExprStmt: {
        const auto* o = qv::as<qv::ExprStmt>(s);
        auto* n = make<qv::ExprStmt>();
        n->X = expr(o->X);
        n->Pos = o->Pos;
        return n;
      }
      case qv::SK::Return: {
        const auto* o = qv::as<qv::Return>(s);
        auto* n = make<qv::Return>();
        n->X = expr(o->X);
        n->Pos = o->Pos;
        return n;
      }
      case qv::SK::IfStmt: {
        const auto* o = qv::as<qv::IfStmt>(s);
        auto* n = make<qv::IfStmt>();
        n->Cond = expr(o->Cond);
        n->Then = stmts(o->Then);
        n->Else = stmts(o->Else);
        n->Pos = o->Pos;
        return n;
      }
      case qv::SK::ForStmt: {
        const auto* o = qv::as<qv::ForStmt>(s);
        auto* n = make<qv::ForStmt>();
        n->Cond = expr(o->Cond);
        n->Body = stmts(o->Body);
        n->Pos = o->Pos;
        return n;
      }
      case qv::SK::ForIn: {
        const auto* o = qv::as<qv::ForIn>(s);
        auto* n = make<qv::ForIn>();
        n->Index = o->Index;
        n->Name = o->Name;
        n->Seq = expr(o->Seq);
        n->Body = stmts(o->Body);
        n->Pos = o->Pos;
        return n;
      }
      case qv::SK::SelectStmt: {
        // Each copy gets arms of its own: the checker annotates them.
        const auto* o = qv::as<qv::SelectStmt>(s);
        auto* n = make<qv::SelectStmt>();
        n->Arms.reserve(o->Arms.size());
        for (const qv::SelectArm* arm : o->Arms) {
          if (arm == nullptr) {
            // A null arm stays null, so the arms keep their count and order.
            n->Arms.push_back(nullptr);
            continue;
          }
          qv::SelectArm* c = a.make<qv::SelectArm>();
          c->Var = arm->Var;
          c->VarPos = arm->VarPos;
          c->Chan = expr(arm->Chan);
          c->Send = arm->Send;
          c->Val = expr(arm->Val);
          c->Body = stmts(arm->Body);
          c->Pos = arm->Pos;
          n->Arms.push_back(c);
        }
        n->Or = o->Or;
        n->Pos = o->Pos;
        return n;
      }
      case qv::SK::ArenaStmt: {
        const auto* o = qv::as<qv::ArenaStmt>(s);
        auto* n = make<qv::ArenaStmt>();
        n->Name = o->Name;
        n->Thread = o->Thread;
        n->Shared = o->Shared;
        n->Body = stmts(o->Body);
        n->Pos = o->Pos;
        return n;
      }
      case qv::SK::ThreadStmt: {
        const auto* o = qv::as<qv::ThreadStmt>(s);
        auto* n = make<qv::ThreadStmt>();
        n->Call = expr(o->Call);
        n->Pos = o->Pos;
        return n;
      }
      case qv::SK::DeferStmt: {
        const auto* o = qv::as<qv::DeferStmt>(s);
        auto* n = make<qv::DeferStmt>();
        n->Call = expr(o->Call);
        n->Pos = o->Pos;
        return n;
      }
    }
    // As in expr(), a statement kind without a case comes back as null.
    return nullptr;
  }
};

}  // namespace

qv::Fn* substFn(qv::Arena& a, const qv::Fn* fn, const bindings* env) {
  copier cp{a, env};
  // Starts from a copy of all fields of fn, which must not be null. Pointers in that copy still
  // lead to the template's nodes, so the receiver, parameters, result, body and summary are each
  // replaced below.
  qv::Fn* n = a.make<qv::Fn>(*fn);
  n->Recv = nullptr;
  if (fn->Recv != nullptr) {
    // Must be set before the body is copied, so that uses of the receiver's name there stay
    // values. Without a receiver it stays empty.
    cp.valueName = fn->Recv->Name;
    n->Recv = a.make<qv::Param>();
    n->Recv->Name = fn->Recv->Name;
    n->Recv->Type = cp.type(fn->Recv->Type);
    n->Recv->Pos = fn->Recv->Pos;
  }
  n->Params = cp.params(fn->Params);
  n->Result = cp.type(fn->Result);
  n->Body = cp.stmts(fn->Body);
  // The instance's own summary: what the checks of its body find again
  // starts empty, the rest is the template's.
  n->Sum = nullptr;
  if (fn->Sum != nullptr) {
    // A separate summary object: clearing these lists through the shared pointer would empty the
    // template's as well. A function without a summary gives an instance without one.
    qv::Summary& s = *(n->Sum = a.make<qv::Summary>(*fn->Sum));
    s.Sinks.clear();
    s.FieldSinks.clear();
    s.ChanCloses.clear();
    s.ChanUses.clear();
    s.ChanRetargets.clear();
    s.ChanAlts.clear();
    s.ChanOps.clear();
    s.ErrSpends.clear();
    s.RetGuards.clear();
    s.RetFields.clear();
    s.RetOwners.clear();
    s.RetOwnersSeen = false;
    s.RetEscapes = s.RetRecv = s.RetSelf = s.RetCopy = s.RetEmpty = false;
    s.RetPath.clear();
    s.RetParam = -1;
    s.RetSrcs.clear();
    s.RetWide = false;
  }
  // These fields came over with the copy of *fn and describe the template, so the instance gets
  // starting values and an empty Mangle instead.
  n->Done = n->Template = n->Canonical = false;
  n->Version = 0;
  n->Log = -1;
  n->Mangle = {};
  return n;
}

std::vector<qv::Param> substParams(qv::Arena& a, const std::vector<qv::Param>& ps, const bindings* env) {
  return copier{a, env}.params(ps);
}

qv::Type* substType(qv::Arena& a, const qv::Type* t, const bindings* env) { return copier{a, env}.type(t); }

// Unlike substFn, this function and the two after it set no valueName, so any value name found in
// env becomes a type use, a receiver's name included.
std::vector<qv::Stmt*> substStmts(qv::Arena& a, const std::vector<qv::Stmt*>& list, const bindings* env) {
  return copier{a, env}.stmts(list);
}

qv::Stmt* substStmt(qv::Arena& a, const qv::Stmt* s, const bindings* env) { return copier{a, env}.stmt(s); }

qv::Expr* substExpr(qv::Arena& a, const qv::Expr* x, const bindings* env) { return copier{a, env}.expr(x); }

// Null bindings make boundTo() answer null at once, so names are kept even if they match a type
// parameter. type() calls this for a bound argument, and the nested walk cannot call it again
// because nothing is bound there.
qv::Type* copyType(qv::Arena& a, const qv::Type* t) { return copier{a, nullptr}.type(t); }

qv::List<qv::Type*> cloneTypes(qv::Arena& a, std::span<qv::Type* const> ts) {
  // The type nodes are new as well as the list, so changing them leaves those in ts alone.
  return copier{a, nullptr}.types(ts);
}

}  // namespace check
