// Error results: `or return`, the error builtin and ignored errors.
#pragma once

#include "check/expr.h"

namespace check {

val orReturn(checker& c, qv::OrReturn* x);
// The expression whose value an or return passes on (its value half), or x.
qv::Expr* underOrReturn(qv::Expr* x);
val builtinError(checker& c, qv::Call* x);
// Reports a pair left without `or return`, or a plain error value dropped.
void ignored(checker& c, qv::Pos pos, const val& v);
// True when the current function returns error: a value-and-error result,
// or the plain error type.
bool returnsError(const checker& c);
// The value x is an error for sure: the error builtin, or a variable known
// to hold one.
bool failedError(const checker& c, const qv::Expr* x);
// The error variable an if condition tests against nil, and whether it
// holds an error in the then arm (!=) or in the else arm (==); empty name
// for any other condition.
struct errTest {
  std::string name;
  bool inThen = false;
};
// A store of x into the variable name: it holds an error now when x is
// one for sure, else nothing is known of it.
void noteFailedErr(checker& c, const std::string& name, const qv::Expr* x);
// In a flow that goes on only when the error variable tested holds nil
// (nil set) or only when it holds an error: the slots the call that gave
// it left apart are as its successful exits, or its error exits, left
// them. A slot changed since the call is left as it is.
void errArmStates(checker& c, const fnState::errPend& pend, bool nil);
errTest errTestOf(const checker& c, const qv::Expr* cond);

}  // namespace check
