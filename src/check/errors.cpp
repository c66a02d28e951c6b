/*
 * Checks expressions that make, pass on or drop an error, and tracks what is known of error
 * variables. An accepted or return yields only the value half of its operand, so a pair that
 * reaches the dropped-value check was never unwrapped. A store into an error variable updates the
 * facts in c.st, and a nil test on that variable later picks which guard states hold in each arm.
 */
#include "check/errors.h"

#include "check/args.h"
#include "check/own/exits.h"
#include "check/own/slots.h"
#include "check/preds.h"

namespace check {

val orReturn(checker& c, qv::OrReturn* x) {
  // The error leaves the body here, after the failing operation: what it
  // took is gone on this exit too. A call records the exit itself, with the
  // spends its callee leaves on its own error exits; any other operation
  // here, once it ran.
  const qv::Expr* outerCall = c.st.orCall;
  // Saved and put back because the operand may itself contain an or return, whose call and mark
  // would otherwise replace this one's.
  const bool outerNoted = c.st.orNoted;
  c.st.orCall = qv::isa<qv::Call>(x->X) || qv::isa<qv::MethCall>(x->X) ? x->X : nullptr;
  c.st.orNoted = false;
  const val v = exprOrPair(c, x->X);
  // Runs before the operand is judged, so the exit is noted even when the operand turns out
  // faulty.
  if (returnsError(c) && !c.st.orNoted) own::noteErrExit(c);
  c.st.orCall = outerCall;
  c.st.orNoted = outerNoted;
  if (!v.ok) return {};
  if (!v.pair && !isError(v.t)) {
    c.error(x->Pos, "or return attend une erreur");
    return {};
  }
  if (!returnsError(c)) {
    c.error(x->Pos, "or return : la fonction ne rend pas error");
    return {};
  }
  val r;
  r.ok = true;
  // A plain error leaves nothing once passed on, so the result is valid but carries no value.
  if (!v.pair) {
    r.noval = true;
    return r;
  }
  x->Type = ast(c.arena, v.t);
  r.t = v.t;
  r.life = v.life;
  r.aref = v.aref;
  r.more = v.more;
  r.local = v.local;
  return r;
}

qv::Expr* underOrReturn(qv::Expr* x) {
  if (auto* o = qv::dyn<qv::OrReturn>(x)) return o->X;
  return x;
}

val builtinError(checker& c, qv::Call* x) {
  if (x->Args.size() != 1) {
    c.error(x->Pos, "error : %d arguments, attendu 1", x->Args.size());
    // The arguments are still checked, so their own faults are reported beside the wrong count.
    checkEach(c, x->Args);
    return {};
  }
  qv::Expr* arg = x->Args[0];
  const val v = expr(c, arg);
  if (!v.ok) return {};
  if (v.t.key || v.t.elem || v.t.ptr || v.t.name != "string") {
    c.error(qv::exprPos(arg), "error attend une chaîne");
    return {};
  }
  x->Type = c.arena.make<qv::Type>();
  x->Type->Name = "error";
  x->Type->Pos = x->Pos;
  val r;
  r.t.name = "error";
  r.ok = true;
  return r;
}

void ignored(checker& c, qv::Pos pos, const val& v) {
  // A val without ok stays silent here; orReturn and builtinError return one after reporting.
  if (!v.ok) return;
  if (v.pair) {
    c.error(pos, "or return attendu");
    return;
  }
  if (isError(v.t)) c.error(pos, "erreur ignorée");
}

bool returnsError(const checker& c) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr) return false;
  if (f->Err) return true;
  const qv::Type* r = f->Result;
  return r != nullptr && !r->Ptr && r->Elem == nullptr && r->Key == nullptr && r->Name == "error";
}

bool failedError(const checker& c, const qv::Expr* x) {
  // A package function named error takes precedence over the builtin.
  if (const auto* k = qv::dyn<const qv::Call>(x)) return k->Name == "error" && !c.pkg.funcs.contains(k->Name);
  if (const auto* n = qv::dyn<const qv::Name>(x)) return c.st.failedErrs.contains(n->Name);
  return false;
}

void noteFailedErr(checker& c, const std::string& name, const qv::Expr* x) {
  if (name.empty()) return;
  // A call's result: what its error exits change, once its summary is
  // applied, is kept for this variable.
  if (!c.st.errPending.empty()) c.st.errPending.erase(name);
  if (qv::isa<qv::Call>(x) || qv::isa<qv::MethCall>(x)) {
    c.st.errFor = {name, qv::exprPos(x)};
  }
  if (failedError(c, x)) {
    c.st.failedErrs.insert(name);
  } else if (!c.st.failedErrs.empty()) {
    // After e = error("x") then e = f(), e is no longer known to hold an error.
    c.st.failedErrs.erase(name);
  }
}

void errArmStates(checker& c, const fnState::errPend& pend, bool nil) {
  for (const fnState::errUndo& u : pend.list) {
    // Only a slot nothing has changed since the call.
    auto g = c.st.guardState.find(u.path);
    const bool has = g != c.st.guardState.end();
    if (has != u.has || (has && g->second != u.after)) continue;
    // State 0 means no entry: with nil set, a slot that had none before the call is forgotten
    // again.
    const int state = nil ? (u.had ? u.before : 0) : u.failed;
    if (state != 0) {
      own::setGuard(c, u.path, state);
    } else {
      own::forgetSlot(c, u.path);
    }
  }
}

errTest errTestOf(const checker& c, const qv::Expr* cond) {
  const auto* b = qv::dyn<const qv::Binary>(cond);
  if (b == nullptr || (b->Op != qv::Kind::Ne && b->Op != qv::Kind::Eq)) return {};
  // Nil may stand on either side: nil != e and e != nil both give e with inThen true.
  const qv::Expr* other = qv::isa<qv::NilLit>(b->R) ? b->L : qv::isa<qv::NilLit>(b->L) ? b->R : nullptr;
  const auto* n = qv::dyn<const qv::Name>(other);
  if (n == nullptr) return {};
  const auto v = c.st.vars.find(n->Name);
  if (v == c.st.vars.end() || !isError(v->second)) return {};
  return {n->Name, b->Op == qv::Kind::Ne};
}

}  // namespace check
