// The right operand of && and ||, which runs only when the left one does
// not decide the result.
#pragma once

#include "check/checker.h"
#include "check/expr.h"
#include "check/flow.h"

namespace check {

// Checks the right operand x: what it does to the flow state (a call that
// spends, refills or re-points) is joined with the state before it, as a
// one-armed if joins its branch. With keep, the slot states it left are
// kept for the if whose condition this is (fnState::condSplit).
val shortOperand(checker& c, qv::Expr* x, bool keep);

// An if's condition that is a && or || (under any !): the arm it takes
// only where the right operand ran starts from the slot states that
// operand left, the other from the join. Made before the condition is
// checked; checked() once it is.
class shortArms {
 public:
  shortArms(checker& c, const qv::Expr* cond);
  ~shortArms();
  shortArms(const shortArms&) = delete;
  shortArms& operator=(const shortArms&) = delete;
  void checked();
  // The then arm (then) or the else arm, or the flow that skips a
  // one-armed if, starts here: on the checker's tables, or on t.
  void enter(bool then);
  // The slot states the operand left.
  const strMap<int>& ranGuard() const { return split_.guard; }
  const strMap<int>& ranStamp() const { return split_.stamp; }
  // That arm starts from the operand's states.
  bool ranIn(bool then) const;

 private:
  checker& c_;
  fnState::shortSplit saved_;
  fnState::shortSplit split_;
  bool ranWhenTrue_ = false;
};

}  // namespace check
