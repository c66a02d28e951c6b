// Assignments: the rule of what may be stored where, then the effects of
// the store on the flow state.
#pragma once

#include <string>

#include "check/expr.h"

namespace check {

void assign(checker& c, qv::Assign* a);

// A name, field, dereference or index: the forms that can be assigned.
bool isTarget(const qv::Expr* x);

// A callee's store of x (its value v) into the field of what the pointer
// ptr points at: every local the pointer may designate may now hold it,
// besides what it held.
void noteStoreThrough(checker& c, qv::Expr* ptr, const std::string& field, qv::Expr* x, const val& v);

}  // namespace check
