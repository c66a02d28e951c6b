// Local declarations, name := value, and the rules that keep frozen
// storage frozen across declarations, calls and returns; with the rule
// that a call-local interface, map or slice may not leave the call.
#pragma once

#include <string>

#include "check/expr.h"

namespace check {

// Checks a local declaration.
void let(checker& c, qv::Let* l);

// A name node for a variable the checker declares without one in the tree.
qv::Name* nameNode(checker& c, qv::Text name, qv::Pos pos);

// The variable whose storage the expression designates, or "".
std::string letStorageRoot(checker& c, const qv::Expr* x);
// The key of the storage group of x: the longest field path of x's slot
// that has a group of its own (a field given a slice), else its root
// variable (letStorageRoot), but for an arena, whose storage no write
// reaches through it ("" then).
std::string storageKeyOf(checker& c, const qv::Expr* x);
// Freezes the storage v designates, as freeze(v) does: "alias" at pos,
// and false, while another variable or a field of one holds it too;
// otherwise its group is frozen for every holder.
bool freezeStorage(checker& c, const qv::Expr* v, qv::Pos pos);
// The field at the slot path key (a field of a local, no element on the
// way) given the slice or map src shares its storage as a variable
// would: one more alias for a freeze of that storage to meet. A value
// with no storage of its own gives the field a group of its own.
void shareFieldStorage(checker& c, const std::string& key, const qv::Expr* src);
// The variable under selections, freezes, indexes, addresses and
// dereferences, or "".
std::string exprRoot(const qv::Expr* x);
// The package function or method a call expression calls, or null.
qv::Fn* resultFn(const checker& c, const qv::Expr* x);
// The function of an imported package that pkg.F(...) calls, or null.
qv::Fn* importedFn(const checker& c, const qv::MethCall* m);

// Reports "freeze" once when fn writes through its receiver or a parameter
// whose argument in the call is frozen.
void frozenCall(checker& c, qv::Pos pos, const qv::Fn* fn, const qv::Expr* call);
// The call's result is frozen storage.
bool callResultFrozen(checker& c, const qv::Expr* x);
// Records in the current function's summary which storage a return gives.
void noteFrozenReturn(checker& c, const qv::Expr* x);

// A call-local interface, map or slice that would leave the call; true
// when it reported.
bool leave(checker& c, qv::Pos pos, const val& v);

}  // namespace check
