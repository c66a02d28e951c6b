/*
 * Keeps two versions of the guard states and stamps for a condition, one for where it holds and
 * one for where it does not. A part whose outcomes can be told apart files its pair in condSplits
 * under its own expression; the enclosing !, && or || takes that entry out, combines it and files
 * the result under itself. shortArms brackets this: construct it, check the condition, call
 * checked(), then enter() for an arm. A right operand that may call something is also joined into
 * the flow as code that may not have run.
 */
#include "check/short_circuit.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "check/errors.h"
#include "check/flow.h"
#include "check/own/joins.h"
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
    // Kinds not listed count as calling nothing, so a new kind with operands needs its own case,
    // or calls inside it go unseen.
    default: return false;
  }
}

}  // namespace

namespace {

// Moves the entry out and erases it, so a split is used once. nullopt means the outcomes were not
// told apart, and callers fall back on a single state.
std::optional<fnState::condStates> takeSplit(checker& c, const qv::Expr* x) {
  auto it = c.st.condSplits.find(x);
  if (it == c.st.condSplits.end()) return std::nullopt;
  fnState::condStates s = std::move(it->second);
  c.st.condSplits.erase(it);
  return s;
}

// The states of either of two flows, with their stamps.
void joinStates(const strMap<int>& ag, const strMap<int>& as, const strMap<int>& bg, const strMap<int>& bs,
                strMap<int>& g, strMap<int>& st) {
  // The guards are joined first because the stamps are merged against the joined result.
  g = own::joinGuard(ag, bg);
  st = joinMarkGen(g, as, bs);
}

}  // namespace

val shortOperand(checker& c, qv::Expr* x) {
  if (!calls(x)) return exprOrPair(c, x);
  const flowTables pre = saveFlow(c);
  val v = exprOrPair(c, x);
  const flowTables ran = takeFlow(c, pre);
  // pre stands for the path that skipped the operand, ran for the one that evaluated it; what
  // follows must hold for both.
  installFlow(c, joinOneArm(pre, ran, false));
  own::keepArmRetargets(c, pre.retargets, ran.retargets);
  return v;
}

bool onSpine(const checker& c, const qv::Expr* x) { return !c.st.condSpine.empty() && c.st.condSpine.contains(x); }

void markSpine(checker& c, const qv::Expr* x) { c.st.condSpine.insert(x); }

void spineNot(checker& c, const qv::Unary* x) {
  std::optional<fnState::condStates> s = takeSplit(c, x->X);
  if (!s) return;
  // Each stamp map belongs to its guard map, so both pairs swap together.
  std::swap(s->tGuard, s->fGuard);
  std::swap(s->tStamp, s->fStamp);
  c.st.condSplits[x] = std::move(*s);
}

val spineOperand(checker& c, qv::Binary* x) {
  const bool isAnd = x->Op == qv::Kind::AndAnd;
  std::optional<fnState::condStates> left = takeSplit(c, x->L);
  if (!calls(x->R)) {
    // The operand changes no slot state: where the left one decides, its
    // states; elsewhere, either.
    val v = exprOrPair(c, x->R);
    // For && to hold the left operand must hold, so the true side is the left's; it can fail
    // through either operand, so the false side is the undivided current state. || mirrors this.
    // Without a split on the left, none is filed for x.
    if (left) {
      fnState::condStates out;
      if (isAnd) {
        out.tGuard = left->tGuard;
        out.tStamp = left->tStamp;
        out.fGuard = c.st.guardState;
        out.fStamp = c.st.stateStamp;
      } else {
        out.tGuard = c.st.guardState;
        out.tStamp = c.st.stateStamp;
        out.fGuard = left->fGuard;
        out.fStamp = left->fStamp;
      }
      c.st.condSplits[x] = std::move(out);
    }
    return v;
  }
  // Saved before the left's narrowed states go in, so the final join starts from the undivided
  // state.
  const flowTables pre = saveFlow(c);
  // The right operand runs where the left one did not decide.
  if (left) {
    c.st.guardState = isAnd ? left->tGuard : left->fGuard;
    c.st.stateStamp = isAnd ? left->tStamp : left->fStamp;
  }
  markSpine(c, x->R);
  val v = exprOrPair(c, x->R);
  std::optional<fnState::condStates> right = takeSplit(c, x->R);
  const flowTables ran = takeFlow(c, pre);
  const strMap<int>& rtg = right ? right->tGuard : ran.guardState;
  const strMap<int>& rts = right ? right->tStamp : ran.stateStamp;
  const strMap<int>& rfg = right ? right->fGuard : ran.guardState;
  const strMap<int>& rfs = right ? right->fStamp : ran.stateStamp;
  fnState::condStates out;
  // Take a && b: it holds only if b ran and held, so b's true states suffice. It fails if a failed
  // and b never ran, or if b ran and failed, so those two are joined.
  if (isAnd) {
    out.tGuard = rtg;
    out.tStamp = rts;
    joinStates(left ? left->fGuard : pre.guardState, left ? left->fStamp : pre.stateStamp, rfg, rfs, out.fGuard,
               out.fStamp);
  } else {
    joinStates(left ? left->tGuard : pre.guardState, left ? left->tStamp : pre.stateStamp, rtg, rts, out.tGuard,
               out.tStamp);
    out.fGuard = rfg;
    out.fStamp = rfs;
  }
  installFlow(c, joinOneArm(pre, ran, false));
  own::keepArmRetargets(c, pre.retargets, ran.retargets);
  c.st.condSplits[x] = std::move(out);
  return v;
}

void spineErrTest(checker& c, const qv::Binary* x) {
  const errTest t = errTestOf(c, x);
  if (t.name.empty()) return;
  // Only a test right behind the call's statement: nothing between changed
  // the slots.
  auto p = c.st.errPending.find(t.name);
  // A call recorded at statement 7 counts only while stmtSeq is 8.
  if (p == c.st.errPending.end() || p->second.stmt + 1 != c.st.stmtSeq) return;
  const fnState::errPend pend = p->second;
  // errArmStates works on the live tables, so they are put back between its two runs and again at
  // the end; both sides start alike and only condSplits changes.
  const strMap<int> guard = c.st.guardState;
  const strMap<int> stamp = c.st.stateStamp;
  fnState::condStates out;
  // err != nil (inThen) holds where the call failed, err == nil where it
  // did not.
  errArmStates(c, pend, t.inThen);
  out.fGuard = c.st.guardState;
  out.fStamp = c.st.stateStamp;
  c.st.guardState = guard;
  c.st.stateStamp = stamp;
  errArmStates(c, pend, !t.inThen);
  out.tGuard = std::move(c.st.guardState);
  out.tStamp = std::move(c.st.stateStamp);
  c.st.guardState = guard;
  c.st.stateStamp = stamp;
  c.st.condSplits[x] = std::move(out);
}

shortArms::shortArms(checker& c, const qv::Expr* cond)
    : c_(c), cond_(cond), spine_(std::move(c.st.condSpine)), splits_(std::move(c.st.condSplits)) {
  // A moved-from container has unspecified contents, so both are emptied explicitly before this
  // condition uses them.
  c.st.condSpine.clear();
  c.st.condSplits.clear();
  markSpine(c, cond);
}

// Gives an enclosing condition back the spine and splits set aside at construction.
shortArms::~shortArms() {
  c_.st.condSpine = std::move(spine_);
  c_.st.condSplits = std::move(splits_);
}

// The root's split must be taken before the clearing, which drops entries no parent took and keeps
// expressions in the arms off this spine.
void shortArms::checked() {
  split_ = takeSplit(c_, cond_);
  c_.st.condSpine.clear();
  c_.st.condSplits.clear();
}

// Copies rather than moves, so the other arm and falseGuard() can still read the split. Without
// one, the arm keeps the current states.
void shortArms::enter(bool then) {
  if (!split_) return;
  c_.st.guardState = then ? split_->tGuard : split_->fGuard;
  c_.st.stateStamp = then ? split_->tStamp : split_->fStamp;
}

}  // namespace check
