// Moves of guards: a guard bound, assigned, passed by value, sent or
// returned leaves its slot, which may not be used again until refilled.
#pragma once

#include <string>

#include "check/checker.h"
#include "check/expr.h"

namespace check::own {

// x designates a guard place of its own (a variable, a field, a pointee).
bool guardPlace(checker& c, const qv::Expr* x);
// Moves the guard x designates out of its slot.
void consume(checker& c, qv::Expr* x);
// The move of a guard with a known slot (or none): reports and states.
void finishMove(checker& c, qv::Expr* x);
// A move through an element: which element moved is not known, so each
// slot the elements point at may have lost its guard.
void spendElemTargets(checker& c, const std::string& elem);
// A move out through a pointer whose target is not known.
void markPointee(checker& c, qv::Deref* d);
// Sets the move mark of the moved node.
void markMoveExpr(qv::Expr* x);
// A guard was moved out through the pointer x.
bool pointeeMoved(checker& c, const qv::Expr* x);
// Inside a loop body or select arm, name was declared before it: a guard
// rooted there may not be moved.
bool outerName(const checker& c, const std::string& name);
// At the end of a loop body: the moves through pointers of the body whose
// target is still moved (or maybe moved) are reported.
void settleLoopMoves(checker& c);
// A returned guard moves out of the function; true when the return was
// handled here.
bool moveGuard(checker& c, qv::Pos pos, qv::Expr* x, const val& v);

}  // namespace check::own
