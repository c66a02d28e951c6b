// Sinks between two fields of one argument: a callee that stores what one
// by-value field of a parameter (or of its value receiver) holds through
// a pointer held in another (me.dst.p = me.y) writes, at each call, what
// the argument's field points at, as a sink between two parameters does.
#pragma once

#include <vector>

#include "check/expr.h"

namespace check {

// Records the store of the pointer src into target as a field sink of the
// function being checked when both are fields of the same by-value
// parameter or receiver, the target through a pointer held in one of them.
void noteFieldSink(checker& c, const qv::Expr* target, const qv::Expr* src);

// Judges the callee's field sinks at one call: the store of the argument's
// From field through its Into field, at pos.
void applyFieldSinks(checker& c, qv::Pos pos, const qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args);

}  // namespace check
