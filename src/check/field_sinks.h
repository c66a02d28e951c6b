// Sinks between fields of arguments: a callee that stores the pointer one
// parameter (or its receiver) holds at a field path into a place reached
// through a field path of another, or of the same one (me.dst.p = me.y,
// a.dst.p = b.y, me.items[0] = me.y), makes at each call the same store
// between the arguments' fields; it is judged there as that store is.
#pragma once

#include <vector>

#include "check/expr.h"

namespace check {

// Records the store of the pointer src into target as a field sink of the
// function being checked when both are paths below its parameters or
// receiver and the target is shared with the caller on the way down; the
// same for a struct value.
void noteFieldSink(checker& c, const qv::Expr* target, const qv::Expr* src);

// Records the store of the interface src into target as a field sink of
// the function being checked when both are paths below its parameters or
// receiver and the target is the caller's storage.
void noteIfaceSink(checker& c, const qv::Expr* target, const qv::Expr* src);

// Judges the callee's field sinks at one call: the store of the argument's
// field into the other argument's place, at pos. Fields of this function's
// own parameters handed on give it the callee's field sinks.
void applyFieldSinks(checker& c, qv::Pos pos, const qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args);

}  // namespace check
