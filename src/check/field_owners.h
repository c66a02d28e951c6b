// Which storage each slice or map field of a local struct holds, when that
// is known field by field: a struct built from two slices, one the call's
// own and one the caller's, gives the caller's back through the field
// that holds it.
//
// An owner is known only while nothing else may reach the struct: it is
// set by a store into the field at the struct's own block, by a direct
// call whose summary names each field's owner or by a copy of a struct
// whose owners are known, and dropped by any other
// store rooted at the struct, by an address of it, and never trusted in a
// loop, where a later round may store before the read. Unknown, a field
// is the whole struct's.
#pragma once

#include <string>
#include <vector>

#include "check/expr.h"

namespace check {

// A store target := v: sets the owner of a field target of a local
// struct, drops what is known of any other struct it is rooted at.
void noteFieldOwner(checker& c, const qv::Expr* target, const val& v);
// The address of x is taken: the struct it is rooted at may be written
// through it.
void noteAddressed(checker& c, const qv::Expr* x);
// The field x of a local struct: its owner, into v, when known.
void fieldOwnerOf(checker& c, const qv::Select* x, val& v);
// A direct call of fn with the argument values vals: the owners of its
// result's fields, for a declaration or store that takes the result.
void noteOwnedCall(checker& c, const qv::Expr* call, const qv::Fn* fn, const std::vector<val>& vals);
// The local name given the value x: the owners of its fields, when x is
// the last direct call and its callee named them, or a local struct whose
// fields' owners are known.
void takeOwnedCall(checker& c, const std::string& name, const qv::Expr* x);
// The return of the local struct x: the fields whose owner is one
// parameter alone, kept in the summary as long as every return agrees.
void noteRetOwners(checker& c, const qv::Expr* x, const typ& t);

}  // namespace check
