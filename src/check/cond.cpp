#include "check/cond.h"

#include "check/body.h"
#include "check/flow.h"
#include "check/own/ownership.h"
#include "check/own/retarget_join.h"
#include "check/preds.h"

namespace check {

namespace {

void cut(checker& c, std::vector<qv::Stmt*>& dead) {
  if (dead.empty()) return;
  c.warn(stmtPos(dead.front()), "code non exécuté");
  dead.clear();
}

}  // namespace

bool cond(checker& c, qv::IfStmt* s) {
  qv::Expr* x = s->Cond;
  const val v = exprOrPair(c, x);
  if (v.ok && v.pair) {
    c.error(s->Pos, "or return attendu");
  } else if (v.ok && !isBool(v.t)) {
    c.error(s->Pos, "if attend un booléen");
  }

  // A literal condition: only the branch it takes is checked, on the flow
  // state as it stands; the other is cut.
  if (const constResult k = constBool(x); k.ok && v.ok) {
    if (k.value) {
      blockResult then = inBlock(c, s->Then);
      s->Then = std::move(then.kept);
      cut(c, s->Else);
      return then.terminates;
    }
    cut(c, s->Then);
    if (s->Else.empty()) return false;
    blockResult other = inBlock(c, s->Else);
    s->Else = std::move(other.kept);
    return other.terminates;
  }

  // Each branch runs on its own copy of the flow tables; the copies are
  // merged into new tables behind the statement. The storage groups are
  // not copied: their table logs what the branches change.
  const flowTables pre = saveFlow(c);
  const storageTable::mark stor = c.st.storageOf.open();
  blockResult then = inBlock(c, s->Then);
  s->Then = std::move(then.kept);
  const flowTables thenFlow = takeFlow(c, pre);
  if (s->Else.empty()) {
    installFlow(c, joinOneArm(pre, thenFlow, then.terminates));
    c.st.storageOf.closeOne(stor, then.terminates);
    own::keepArmRetargets(c, pre.retargets, thenFlow.retargets);
    return false;
  }
  putFlow(c, pre);
  const storageTable::arm thenStor = c.st.storageOf.rewind(stor);
  blockResult other = inBlock(c, s->Else);
  s->Else = std::move(other.kept);
  const flowTables elseFlow = takeFlow(c, pre);
  installFlow(c, joinTwoArms(pre, thenFlow, elseFlow, then.terminates, other.terminates));
  c.st.storageOf.closeTwo(stor, thenStor, then.terminates, other.terminates);
  own::keepJoinRetargets(c, pre.retargets, thenFlow.retargets, elseFlow.retargets);
  return then.terminates && other.terminates;
}

constResult constBool(const qv::Expr* x) {
  const auto* b = qv::dyn<const qv::BoolLit>(x);
  if (b == nullptr) return {};
  return {b->Val, true};
}

blockResult inBlock(checker& c, const std::vector<qv::Stmt*>& list) { return blockStmts(c, list, true); }

}  // namespace check
