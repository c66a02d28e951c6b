// The thread and defer statements, and the return of a function whose
// result is a value and an error.
#include "check/stmt.h"

#include "check/arena_stmt.h"
#include "check/call.h"
#include "check/escape.h"
#include "check/field_owners.h"
#include "check/lit_hold.h"
#include "check/ptr_binds.h"
#include "check/let.h"
#include "check/own/ownership.h"
#include "check/own/port_events.h"
#include "check/own/slots.h"
#include "check/preds.h"
#include "check/threads.h"
#include "check/summary.h"

namespace check {

void threadStmt(checker& c, qv::ThreadStmt* s) {
  const bool saved = c.st.inThreadCall;
  // The earlier value comes back at the end, not false, so a thread statement reached while the
  // flag is already set leaves it set.
  c.st.inThreadCall = true;
  if (auto* k = qv::dyn<qv::Call>(s->Call)) {
    threadCall(c, s, k);
  } else if (auto* m = qv::dyn<qv::MethCall>(s->Call)) {
    threadMeth(c, s, m);
  } else {
    c.error(s->Pos, "thread attend un appel");
  }
  c.st.inThreadCall = saved;
}

void deferStmt(checker& c, qv::DeferStmt* s) {
  // The enclosing deferred call's position, if there is one. It is put back after the check, so
  // deferCall names this statement's call only while call() or meth() runs.
  const std::optional<qv::Pos> outer = c.st.deferCall;
  if (auto* k = qv::dyn<qv::Call>(s->Call)) {
    c.st.deferCall = k->Pos;
    call(c, k, false);
    c.st.deferCall = outer;
    return;
  }
  auto* m = qv::dyn<qv::MethCall>(s->Call);
  if (m == nullptr) {
    c.error(s->Pos, "defer attend un appel");
    return;
  }
  c.st.deferCall = m->Pos;
  meth(c, m, false);
  c.st.deferCall = outer;
  // Send and receive get a note beyond the call check: on the receiver for a chan, on the
  // expression m->X for entree and sortie.
  const bool op = m->Name == "send" || m->Name == "receive";
  if (!op) return;
  if (m->TypeName == "chan" && m->Recv != nullptr) {
    own::noteDefer(c, m->Recv);
  } else if (m->TypeName == "entree" || m->TypeName == "sortie") {
    own::pinPortDefer(c, m->X);
  }
}

void retPair(checker& c, qv::Return* r, qv::Expr* x, const val& v) {
  const typ want = typOf(c.st.curFn->Result);
  // x already yields both halves, so only the type of its value is compared and r->X stays as it
  // is.
  if (v.pair) {
    if (!same(v.t, want)) {
      c.error(r->Pos, "return : %s, attendu %s", String(v.t), String(want));
      return;
    }
    if (own::portLeave(c, r->Pos, x, v.t) || own::moveGuard(c, r->Pos, x, v)) return;
    retLife(c, r, x, v);
    return;
  }
  // The error half alone: the value half is left zero.
  if (isError(v.t)) return;
  adapted a = adapt(c, x, v, want);
  // Stored before the tests below, so the tree holds the adapted expression even when the return
  // is then refused.
  r->X = a.x;
  if (!a.v.ok) return;
  noteRetOwners(c, a.x, a.v.t);
  if (!a.fits) {
    c.error(r->Pos, "return : %s, attendu %s", String(a.v.t), String(want));
    return;
  }
  if (own::portLeave(c, r->Pos, a.x, a.v.t) || own::moveGuard(c, r->Pos, a.x, a.v)) return;
  retLife(c, r, a.x, a.v);
}

void retLife(checker& c, qv::Return* r, qv::Expr* x, const val& v) {
  // The first check that answers true ends the chain, and nothing is then added to the return
  // summary.
  if (ptrLeave(c, r->Pos, v) || ifaceLeave(c, r->Pos, v) || held(c, r->Pos, v) || leave(c, r->Pos, v) ||
      heldLeave(c, r->Pos, x, v.t)) {
    return;
  }
  noteFrozenReturn(c, x);
  noteReturn(c, x, v);
  if (isStruct(c, v.t)) noteRetFields(c, x, v.t);
}

}  // namespace check
