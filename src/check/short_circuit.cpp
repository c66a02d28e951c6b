#include "check/short_circuit.h"

#include <algorithm>

#include "check/flow.h"
#include "check/own/retarget_join.h"

namespace check {

namespace {

// The expression calls something: checking it may change the flow state.
bool calls(const qv::Expr* x) {
  if (x == nullptr) return false;
  switch (x->kind) {
    case qv::EK::Call:
    case qv::EK::MethCall:
    case qv::EK::OrReturn: return true;
    case qv::EK::Unary: return calls(qv::as<qv::Unary>(x)->X);
    case qv::EK::Binary: return calls(qv::as<qv::Binary>(x)->L) || calls(qv::as<qv::Binary>(x)->R);
    case qv::EK::Deref: return calls(qv::as<qv::Deref>(x)->X);
    case qv::EK::Addr: return calls(qv::as<qv::Addr>(x)->X);
    case qv::EK::Box: return calls(qv::as<qv::Box>(x)->X);
    case qv::EK::Convert: return calls(qv::as<qv::Convert>(x)->X);
    case qv::EK::Freezed: return calls(qv::as<qv::Freezed>(x)->X);
    case qv::EK::Select: return calls(qv::as<qv::Select>(x)->X);
    case qv::EK::ChanOpen: return calls(qv::as<qv::ChanOpen>(x)->N);
    case qv::EK::Index: return calls(qv::as<qv::Index>(x)->X) || calls(qv::as<qv::Index>(x)->I);
    case qv::EK::SliceExpr: {
      const auto* e = qv::as<qv::SliceExpr>(x);
      return calls(e->X) || calls(e->Lo) || calls(e->Hi);
    }
    case qv::EK::SliceLit: {
      const auto& elts = qv::as<qv::SliceLit>(x)->Elts;
      return std::any_of(elts.begin(), elts.end(), [](const qv::Expr* e) { return calls(e); });
    }
    case qv::EK::MapLit: {
      const auto& elts = qv::as<qv::MapLit>(x)->Elts;
      return std::any_of(elts.begin(), elts.end(), [](const qv::MapElem& e) { return calls(e.K) || calls(e.V); });
    }
    default: return false;
  }
}

}  // namespace

val shortOperand(checker& c, qv::Expr* x, bool keep) {
  if (!calls(x)) return exprOrPair(c, x);
  const flowTables pre = saveFlow(c);
  val v = exprOrPair(c, x);
  const flowTables ran = takeFlow(c, pre);
  // Kept only now: checking the operand may have checked other bodies.
  if (keep) {
    c.st.condSplit.done = true;
    c.st.condSplit.guard = ran.guardState;
    c.st.condSplit.stamp = ran.stateStamp;
  }
  installFlow(c, joinOneArm(pre, ran, false));
  own::keepArmRetargets(c, pre.retargets, ran.retargets);
  return v;
}

shortArms::shortArms(checker& c, const qv::Expr* cond) : c_(c), saved_(std::move(c.st.condSplit)) {
  c.st.condSplit = {};
  bool neg = false;
  const qv::Expr* e = cond;
  while (const auto* u = qv::dyn<const qv::Unary>(e)) {
    if (u->Op != qv::Kind::Not) break;
    neg = !neg;
    e = u->X;
  }
  const auto* b = qv::dyn<const qv::Binary>(e);
  if (b == nullptr || (b->Op != qv::Kind::AndAnd && b->Op != qv::Kind::OrOr)) return;
  c.st.condSplit.node = b;
  // a && b is true only where b ran, a || b false only where it ran.
  ranWhenTrue_ = (b->Op == qv::Kind::AndAnd) != neg;
}

shortArms::~shortArms() { c_.st.condSplit = std::move(saved_); }

void shortArms::checked() {
  split_ = std::move(c_.st.condSplit);
  c_.st.condSplit = {};
}

bool shortArms::ranIn(bool then) const { return split_.done && ranWhenTrue_ == then; }

void shortArms::enter(bool then) {
  if (!ranIn(then)) return;
  c_.st.guardState = split_.guard;
  c_.st.stateStamp = split_.stamp;
}

}  // namespace check
