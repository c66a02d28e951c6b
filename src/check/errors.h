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

}  // namespace check
