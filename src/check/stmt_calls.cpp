// The thread and defer statements, and the return of a function whose
// result is a value and an error.
#include "check/stmt.h"

#include "check/arena_stmt.h"
#include "check/call.h"
#include "check/least_stmts.h"
#include "check/let.h"
#include "check/own/least.h"
#include "check/preds.h"

namespace check {

void threadStmt(checker& c, qv::ThreadStmt* s) {
  // What each operand may hand to the thread is not checked yet; the call
  // itself is, with the thread's rules for its arguments.
  const bool saved = c.st.inThreadCall;
  c.st.inThreadCall = true;
  if (auto* k = qv::dyn<qv::Call>(s->Call)) {
    const val v = call(c, k, false);
    if (v.ok) {
      auto it = c.pkg.funcs.find(k->Name);
      if (it == c.pkg.funcs.end() || it->second->Extern) c.error(s->Pos, "pas dans cette version");
    }
  } else if (auto* m = qv::dyn<qv::MethCall>(s->Call)) {
    const val v = meth(c, m, false);
    if (v.ok) {
      const qv::Fn* fn = nullptr;
      if (auto t = c.pkg.methods.find(m->TypeName); t != c.pkg.methods.end()) {
        if (auto f = t->second.find(m->Name); f != t->second.end()) fn = f->second;
      }
      if (fn == nullptr || fn->Extern || fn->Recv == nullptr || fn->Recv->Type == nullptr) {
        c.error(s->Pos, "pas dans cette version");
      }
    }
  } else {
    c.error(s->Pos, "thread attend un appel");
  }
  c.st.inThreadCall = saved;
}

void deferStmt(checker& c, qv::DeferStmt* s) {
  // A deferred send or receive pins nothing yet.
  if (auto* k = qv::dyn<qv::Call>(s->Call)) {
    call(c, k, false);
    return;
  }
  if (auto* m = qv::dyn<qv::MethCall>(s->Call)) {
    meth(c, m, false);
    return;
  }
  c.error(s->Pos, "defer attend un appel");
}

void retPair(checker& c, qv::Return* r, qv::Expr* x, const val& v) {
  const typ want = typOf(c.st.curFn->Result);
  if (v.pair) {
    if (!same(v.t, want)) {
      c.error(r->Pos, "return : %s, attendu %s", String(v.t), String(want));
      return;
    }
    if (own::moveGuard(c, r->Pos, x, v)) return;
    retLife(c, r, x, v);
    return;
  }
  // The error half alone: the value half is left zero.
  if (isError(v.t)) return;
  adapted a = adapt(c, x, v, want);
  r->X = a.x;
  if (!a.v.ok) return;
  if (!a.fits) {
    c.error(r->Pos, "return : %s, attendu %s", String(a.v.t), String(want));
    return;
  }
  if (own::moveGuard(c, r->Pos, a.x, a.v)) return;
  retLife(c, r, a.x, a.v);
}

void retLife(checker& c, qv::Return* r, qv::Expr* x, const val& v) {
  if (ptrLeave(c, r->Pos, v) || held(c, r->Pos, v) || leave(c, r->Pos, v)) return;
  noteFrozenReturn(c, x);
  noteReturn(c, x, v);
}

}  // namespace check
