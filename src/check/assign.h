// Assignments: the rule of what may be stored where, then the effects of
// the store on the flow state.
#pragma once

#include "check/expr.h"

namespace check {

void assign(checker& c, qv::Assign* a);

// A name, field, dereference or index: the forms that can be assigned.
bool isTarget(const qv::Expr* x);

}  // namespace check
