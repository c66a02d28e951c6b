// The return summary of a function: where the value its returns give
// lives, written at every return of its body and read at its call sites.
#pragma once

#include <string>

#include "check/expr.h"

namespace check {

// Rewrites the return fields of the current function for a return of x
// (after adaptation) with value v.
void noteReturn(checker& c, qv::Expr* x, const val& v);
// For a returned struct value: the parameter, receiver part or path it
// is a copy of.
void noteValueReturn(checker& c, qv::Expr* x, const typ& t);
// The pointer fields of a returned struct x of type t that point at what
// a pointer parameter or the receiver points at: the summary's RetFields.
void noteRetFields(checker& c, qv::Expr* x, const typ& t);
void noteReturnedPath(checker& c, qv::Expr* x);
// A returned call copying from several places: the places its callee's
// other returns copy become return sources of their own.
void noteValueOthers(checker& c, qv::Expr* x, const typ& t);
// The same for the slot path a returned value copies.
void noteReturnedSlot(checker& c, const std::string& path);
// No pointer field under the variable was re-pointed in this body.
bool paramStill(checker& c, const std::string& name, const typ& t);
// Follows a returned call result to the expression it points into.
void noteReturnCall(checker& c, qv::Expr* x, int depth);

// Adds one return's source to f's list, once; past the bound the list
// gives way to RetWide.
void addRetSrc(qv::Arena& a, qv::Fn* f, const qv::RetSrc& r);
// Records the source of a return of value v that noteReturn just
// summarised in the return fields, and one for each further owner of v.
void noteRetSrcs(checker& c, qv::Fn* f, const val& v);

}  // namespace check
