// Calls and method calls.
#pragma once

#include "check/expr.h"

namespace check {

// A call; want says whether its value is used.
val call(checker& c, qv::Call* x, bool want);
// A method call; want says whether its value is used.
val meth(checker& c, qv::MethCall* x, bool want);
// A method call on a value of type-parameter type, checked against the
// parameter's bound; only in the abstract check of a template.
val paramMeth(checker& c, qv::MethCall* x, bool want, const val& recv);
// A pointer result of the call x (type t) used where the slot it designates
// is read, as a receiver or a sequence looped over: a moved guard when any
// slot it may designate is moved.
void useResultSlot(checker& c, qv::Expr* x, const typ& t);

}  // namespace check
