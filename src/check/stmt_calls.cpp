// The thread and defer statements, and the return of a function whose
// result is a value and an error.
#include "check/stmt.h"

#include "check/arena_stmt.h"
#include "check/call.h"
#include "check/least_calls.h"
#include "check/least_stmts.h"
#include "check/let.h"
#include "check/own/least.h"
#include "check/own/slots.h"
#include "check/preds.h"

namespace check {

namespace {

// The operands handed to a thread, each against the type it is passed as.
void threadArgs(checker& c, const std::vector<qv::Expr*>& args, const std::vector<qv::Param>& params) {
  const std::vector<qv::Expr*> list = args;
  const std::vector<qv::Param> ps = params;
  for (std::size_t i = 0; i < list.size() && i < ps.size(); ++i) threadArg(c, list[i], ps[i].Type);
}

void threadCall(checker& c, qv::ThreadStmt* s, qv::Call* k) {
  if (!call(c, k, false).ok) return;
  // After instantiation the name is the instance's.
  auto it = c.pkg.funcs.find(k->Name);
  if (it == c.pkg.funcs.end() || it->second->Extern) {
    c.error(s->Pos, "pas dans cette version");
    return;
  }
  threadArgs(c, k->Args, it->second->Params);
}

// Only methods of the package's structs run in a thread: channels, ports,
// interfaces and other packages have no entry in the methods table.
void threadMeth(checker& c, qv::ThreadStmt* s, qv::MethCall* m) {
  if (!meth(c, m, false).ok) return;
  qv::Fn* fn = nullptr;
  if (auto t = c.pkg.methods.find(m->TypeName); t != c.pkg.methods.end()) {
    if (auto f = t->second.find(m->Name); f != t->second.end()) fn = f->second;
  }
  if (fn == nullptr || fn->Extern || fn->Recv == nullptr || fn->Recv->Type == nullptr) {
    c.error(s->Pos, "pas dans cette version");
    return;
  }
  threadArg(c, m->Recv, fn->Recv->Type);
  threadArgs(c, m->Args, fn->Params);
}

}  // namespace

void threadStmt(checker& c, qv::ThreadStmt* s) {
  const bool saved = c.st.inThreadCall;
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
  if (auto* k = qv::dyn<qv::Call>(s->Call)) {
    call(c, k, false);
    return;
  }
  auto* m = qv::dyn<qv::MethCall>(s->Call);
  if (m == nullptr) {
    c.error(s->Pos, "defer attend un appel");
    return;
  }
  meth(c, m, false);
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
