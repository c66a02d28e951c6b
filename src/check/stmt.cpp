#include "check/stmt.h"

#include "check/alternatives.h"
#include "check/arena_stmt.h"
#include "check/assign.h"
#include "check/body.h"
#include "check/call.h"
#include "check/cond.h"
#include "check/errors.h"
#include "check/escape.h"
#include "check/field_owners.h"
#include "check/lit_hold.h"
#include "check/inline_lits.h"
#include "check/lit_whole.h"
#include "check/names.h"
#include "check/ptr_binds.h"
#include "check/resolve.h"
#include "check/let.h"
#include "check/loop_fix.h"
#include "check/own/exits.h"
#include "check/own/ownership.h"
#include "check/own/literals.h"
#include "check/own/port_events.h"
#include "check/own/port_walk.h"
#include "check/own/slots.h"
#include "check/preds.h"
#include "check/summary.h"

namespace check {

namespace {

void exprStmt(checker& c, qv::ExprStmt* s) {
  qv::Expr* x = s->X;
  if (auto* o = qv::dyn<qv::OrReturn>(x)) {
    orReturn(c, o);
    return;
  }
  if (auto* k = qv::dyn<qv::Call>(x)) {
    const val v = call(c, k, false);
    ignored(c, k->Pos, v);
    return;
  }
  if (auto* m = qv::dyn<qv::MethCall>(x)) {
    const val v = meth(c, m, false);
    ignored(c, m->Pos, v);
    return;
  }
  const val v = exprOrNone(c, x);
  if (!v.ok) return;
  if (v.pair) {
    c.error(qv::exprPos(x), "or return attendu");
  } else if (isError(v.t)) {
    c.error(qv::exprPos(x), "erreur ignorée");
  }
}

// The keys are collected first: nothing is erased while the table is walked.
void dropBorrow(strMap<int>& table, int depth) {
  std::vector<std::string> gone;
  for (const auto& [key, d] : table) {
    if (d == depth) gone.push_back(key);
  }
  for (const std::string& key : gone) table.erase(key);
}

// A channel, or a pointer to one.
bool chanSeq(const typ& t) { return t.name == "chan" && t.args.size() == 1 && t.named(); }

}  // namespace

bool stmt(checker& c, qv::Stmt* s) {
  ++c.st.stmtSeq;
  if (s == nullptr) return false;
  switch (s->kind) {
    case qv::SK::DeferStmt: deferStmt(c, qv::as<qv::DeferStmt>(s)); return false;
    case qv::SK::Assign: assign(c, qv::as<qv::Assign>(s)); return false;
    case qv::SK::ForIn: forIn(c, qv::as<qv::ForIn>(s)); return false;
    case qv::SK::Return:
      // A return of an error for sure leaves the body as an or return does.
      if (ret(c, qv::as<qv::Return>(s))) {
        own::noteErrExit(c);
      } else {
        own::noteExit(c);
      }
      return true;
    case qv::SK::SelectStmt: return selectStmt(c, qv::as<qv::SelectStmt>(s));
    case qv::SK::Let: let(c, qv::as<qv::Let>(s)); return false;
    case qv::SK::IfStmt: return cond(c, qv::as<qv::IfStmt>(s));
    case qv::SK::ArenaStmt: return arena(c, qv::as<qv::ArenaStmt>(s));
    case qv::SK::ExprStmt: exprStmt(c, qv::as<qv::ExprStmt>(s)); return false;
    case qv::SK::ThreadStmt: threadStmt(c, qv::as<qv::ThreadStmt>(s)); return false;
    case qv::SK::ForStmt: return forCond(c, qv::as<qv::ForStmt>(s));
  }
  return false;
}

bool ret(checker& c, qv::Return* r) {
  const qv::Fn* f = c.st.curFn;
  qv::Expr* x = r->X;
  if (f == nullptr) return false;
  if (f->Result == nullptr) {
    if (x == nullptr) return false;
    c.error(r->Pos, "return avec une valeur");
    exprOrNone(c, x);
    return false;
  }
  if (x == nullptr) {
    c.error(r->Pos, "return sans valeur");
    return false;
  }
  const val v = exprOrPair(c, x);
  if (!v.ok) return false;
  retValue(c, r, x, v);
  return !v.pair && isError(v.t) && returnsError(c) && failedError(c, x);
}

void retValue(checker& c, qv::Return* r, qv::Expr* x, const val& v) {
  const qv::Fn* f = c.st.curFn;
  if (f->Err) {
    retPair(c, r, x, v);
    return;
  }
  if (v.pair) {
    c.error(r->Pos, "or return attendu");
    return;
  }
  const typ want = typOf(f->Result);
  adapted a = adapt(c, x, v, want);
  r->X = a.x;
  if (!a.v.ok) return;
  noteRetOwners(c, a.x, a.v.t);
  if (a.fits && own::portLeave(c, r->Pos, a.x, a.v.t)) return;
  if (a.fits && own::moveGuard(c, r->Pos, a.x, a.v)) {
    // A guard struct moved out still hands its pointer fields to the
    // caller's binding of the result.
    if (isStruct(c, a.v.t)) noteRetFields(c, a.x, a.v.t);
    return;
  }
  if (ptrLeave(c, r->Pos, a.v) || ifaceLeave(c, r->Pos, a.v) || held(c, r->Pos, a.v) || leave(c, r->Pos, a.v) ||
      heldLeave(c, r->Pos, a.x, a.v.t)) {
    return;
  }
  if (!a.fits) {
    c.error(r->Pos, "return : %s, attendu %s", String(a.v.t), String(want));
    return;
  }
  noteFrozenReturn(c, a.x);
  noteReturn(c, a.x, a.v);
  if (isStruct(c, a.v.t)) noteRetFields(c, a.x, a.v.t);
}

blockResult blockStmts(checker& c, const std::vector<qv::Stmt*>& list, bool branch) {
  pushDepth(c);
  if (branch) c.st.branchDepths.push_back(c.st.blockDepth);
  stmtsResult r = stmts(c, list);
  popDepth(c, branch);
  return {std::move(r.kept), r.terminates};
}

void pushDepth(checker& c) { ++c.st.blockDepth; }

void popDepth(checker& c, bool branch) {
  dropBorrow(c.st.pins, c.st.blockDepth);
  dropBorrow(c.st.defers, c.st.blockDepth);
  if (branch && !c.st.branchDepths.empty()) c.st.branchDepths.pop_back();
  restoreMarks(c, c.st.blockDepth);
  drop(c, c.st.blockDepth);
  --c.st.blockDepth;
}

bool forCond(checker& c, qv::ForStmt* s) {
  qv::Expr* x = s->Cond;
  const val v = exprOrPair(c, x);
  if (v.ok && v.pair) {
    c.error(s->Pos, "or return attendu");
  } else if (v.ok && !isBool(v.t)) {
    c.error(s->Pos, "for attend un booléen");
  }
  const constResult k = constBool(x);
  if (k.ok && !k.value && v.ok) {
    if (!s->Body.empty()) c.warn(stmtPos(s->Body.front()), "code non exécuté");
    s->Body.clear();
    return false;
  }
  blockResult body;
  // The condition runs again before every pass: inside the pass it is the
  // body's first statement, its moves those of an outer name.
  loopBody(
      c, s->Body,
      [&] {
        exprOrPair(c, x);
        body = blockStmts(c, s->Body, false);
      },
      x);
  s->Body = std::move(body.kept);
  return k.ok && k.value && v.ok && body.terminates;
}

void forIn(checker& c, qv::ForIn* s) {
  litTemps temp(c);
  temp.add(&s->Seq, false);
  qv::Expr* seq = s->Seq;
  const std::string index = s->Index, name = s->Name;
  const qv::Pos pos = s->Pos;
  // A literal looped over is held by the loop variables, a block deeper.
  holdLit(c, seq, c.st.blockDepth + 1);
  val v = copiedFrom(seq).empty() ? exprOrPair(c, seq) : readWhole(c, seq);
  c.st.litHolder = -1;
  pushDepth(c);
  if (v.ok && v.pair) {
    c.error(pos, "or return attendu");
    v.ok = false;
  }
  const typ t = v.t;
  if (!v.ok) {
    // Nothing is declared: uses of the loop variables report as unknown.
  } else if (chanSeq(t)) {
    const slot g = own::guardPath(c, seq);
    if (g.ok && own::frozenThrough(c, g.path)) c.error(pos, "freeze");
    useResultSlot(c, seq, t);
    own::noteIncomingUse(c, seq);
    // Each round's variable dies with the round.
    if (copiedGuard(c, t.args[0])) own::recvLinked(c, pos, nullptr, seq);
    if (!index.empty()) {
      c.error(pos, "le canal n'a pas d'indice");
    } else if (bindLoop(c, name, pos, t.args[0])) {
      s->Elem = ast(c.arena, t.args[0]);
    }
    if (!t.ptr && g.ok) own::pinLoop(c, g.path);
    if (t.ptr) own::pinLoopThrough(c, seq);
  } else if (t.key || t.elem) {
    const typ elem = t.elem ? *t.elem : typ{};
    const typ key = t.key ? *t.key : typ{"int"};
    if (copiedGuard(c, elem) || (t.key && copiedGuard(c, key))) {
      c.error(pos, "la garde ne se copie pas");
    } else {
      if (!index.empty()) bindLoop(c, index, pos, key);
      if (bindLoop(c, name, pos, elem)) {
        if (t.key) s->Key = ast(c.arena, key);
        s->Elem = ast(c.arena, elem);
        carry(c, name, v, elem);
        // A window's elements are those of what it windows.
        qv::Expr* whole = seq;
        while (auto* w = qv::dyn<qv::SliceExpr>(whole)) whole = w->X;
        loopLitElem(c, name, whole, s->Body);
        noteHeld(c, name, whole, elem);
        own::bindLoopElem(c, name, whole, elem);
        // A pointer element stands for what seq's element points to, as
        // name := seq[i] would.
        if (elem.ptr && !c.st.binds.contains(name)) copyBind(c, name, indexExpr(c.arena, whole, "[]"));
        // A slice or map element shares the container's element's storage.
        if (!elem.ptr && aggregate(elem)) noteShares(c, name, indexExpr(c.arena, whole, "[]"));
      }
    }
  } else {
    c.error(pos, "in attend une tranche");
  }
  std::vector<qv::Stmt*> kept;
  // The body's own names live at the loop's depth, beside the loop
  // variables: each iteration declares them anew.
  const int depth = c.st.blockDepth;
  loopBody(c, s->Body, [&] {
    const auto d = static_cast<std::size_t>(depth);
    const std::size_t from = d < c.st.declaredAt.size() ? c.st.declaredAt[d].size() : 0;
    kept = stmts(c, s->Body).kept;
    dropSince(c, depth, from);
    // Each iteration starts from the marks the loop began with.
    restoreMarks(c, depth);
  });
  s->Body = std::move(kept);
  popDepth(c, false);
}

bool selectStmt(checker& c, qv::SelectStmt* s) {
  if (!s->Or) {
    c.error(s->Pos, "erreur ignorée");
  } else if (!returnsError(c)) {
    c.error(s->Pos, "or return : la fonction ne rend pas error");
  }
  const std::vector<qv::SelectArm*> arms = s->Arms;
  bool all = true;
  // One arm runs: each starts from the state before the select, and their
  // states meet behind it.
  eachFlow(c, arms.size(), [&](std::size_t i) {
    if (!selectArm(c, arms[i])) all = false;
  });
  // Its or return leaves the body once the select ran: with what any arm
  // took gone, as every arm's state is joined into the one behind it.
  if (s->Or && returnsError(c)) own::noteErrExit(c);
  return s->Or && all;
}

bool selectArm(checker& c, qv::SelectArm* a) {
  bool terminates = false;
  own::inLoop(c, [&] {
    pushDepth(c);
    // The arm's operation as the method call it stands for; the node is
    // not kept in the tree.
    auto* m = qv::node<qv::MethCall>(c.arena);
    m->X = a->Chan;
    m->Pos = a->Pos;
    if (a->Send) {
      m->Name = "send";
      m->Args.push_back(a->Val);
      meth(c, m, false);
    } else {
      m->Name = "receive";
      const val v = meth(c, m, false);
      if (v.ok) {
        a->Elem = ast(c.arena, v.t);
        // The variable holds the ports the receive gave, labelled as a
        // declaration from the same receive would be.
        if (!a->Var.empty() && bindLoop(c, a->Var, a->Pos, v.t) && own::portish(c, v.t)) {
          own::carryPorts(c, a->VarPos, nameNode(c, a->Var, a->VarPos), m, v.t);
        }
      }
    }
    terminates = stmts(c, a->Body).terminates;
    popDepth(c, false);
  });
  return terminates;
}

}  // namespace check
