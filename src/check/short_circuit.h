// The right operand of && and ||, which runs only when the left one does
// not decide the result.
#pragma once

#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "check/checker.h"
#include "check/expr.h"
#include "check/flow.h"

namespace check {

// Checks the right operand x of a && or ||: what it does to the flow
// state (a call that spends, refills or re-points) is joined with the
// state before it, as a one-armed if joins its branch.
val shortOperand(checker& c, qv::Expr* x);

// The parts of an if's condition its truth is made of: x is one of them,
// and markSpine makes x one.
bool onSpine(const checker& c, const qv::Expr* x);
void markSpine(checker& c, const qv::Expr* x);
// A && or || among them, its left operand checked: checks the right one
// from the states where the left did not decide, and keeps the states
// where x holds and where it does not.
val spineOperand(checker& c, qv::Binary* x);
// A ! among them, its operand checked: where it holds, the operand does
// not.
void spineNot(checker& c, const qv::Unary* x);
// A test against nil among them of an error kept right behind its call:
// where the error is nil, the states the call's successful exits left;
// where not, its error exits'.
void spineErrTest(checker& c, const qv::Binary* x);

// An if's condition: each arm starts from the slot states where the
// condition holds, or where it does not, when its && and || parts call
// something. Made before the condition is checked; checked() once it is.
class shortArms {
 public:
  shortArms(checker& c, const qv::Expr* cond);
  ~shortArms();
  shortArms(const shortArms&) = delete;
  shortArms& operator=(const shortArms&) = delete;
  void checked();
  // The then arm (then) or the else arm starts here, on the checker's
  // tables.
  void enter(bool then);
  // The states are apart, and those where the condition does not hold.
  bool apart() const { return split_.has_value(); }
  const strMap<int>& falseGuard() const { return split_->fGuard; }
  const strMap<int>& falseStamp() const { return split_->fStamp; }

 private:
  checker& c_;
  const qv::Expr* cond_;
  std::unordered_set<const qv::Expr*> spine_;
  std::unordered_map<const qv::Expr*, fnState::condStates> splits_;
  std::optional<fnState::condStates> split_;
};

}  // namespace check
