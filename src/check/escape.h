// Escape checks: a reference may not be stored where it outlives the
// storage it points into, nor returned when that storage dies with the
// call. The store checks (pointers, struct values holding pointers, values
// living in an arena or guard, values in the caller's storage), the return
// checks, and the depth tests that the arena builtins, literal elements and
// call sites share.
#pragma once

#include <string>
#include <vector>

#include "check/expr.h"
#include "check/resolve.h"

namespace check {

// The package struct holds a pointer, directly or in a field held by value.
bool hasPtrSeen(const checker& c, const std::string& name);
// The package struct holds an interface, directly or in a field held by value.
bool hasIfaceSeen(const checker& c, const std::string& name);

// Call-local storage rooted at src (a pointer to it, a struct of such
// pointers) stored into the storage to: refused when some of it is the
// caller's, or lives longer than src's roots; true when it reported.
bool holdBelow(checker& c, qv::Pos pos, const storageSet& to, qv::Expr* src);
// Whether v's storage ends before a slot of life L.
bool diesBefore(const checker& c, int L, const val& v);
// The report for a value that may not be stored.
void escape(checker& c, qv::Pos pos, const val& v);

// Stores.
void keepArena(checker& c, qv::Pos pos, qv::Expr* target, const val& v);
void keepEscape(checker& c, qv::Pos pos, qv::Expr* target, const val& v);
void holdPtr(checker& c, qv::Pos pos, qv::Expr* target, qv::Expr* src, const val& v);
// A store that replaces the whole variable with storage not of the call
// clears its call-local mark; in a block deeper than the variable's own,
// only until that block ends (restoreMarks, with the block's depth).
void clearLocal(checker& c, const std::string& name);
void restoreMarks(checker& c, int depth);
// A struct value holding pointers to call-local storage; true when it
// reported.
bool holdStruct(checker& c, qv::Pos pos, qv::Expr* target, qv::Expr* src, const val& v);
// A callee storing call-local storage into the slice or map dst may store
// it below the elements: judged as the store into each storage the
// elements point at; true when it reported.
bool holdInElems(checker& c, qv::Pos pos, qv::Expr* dst, qv::Expr* src);
// The pointer fields of the struct elements of type e at path (a slot path
// ending in "[]"), as slot paths; none for elements of another type.
std::vector<std::string> elemPtrFields(const checker& c, const std::string& path, const typ& e);
// The same for a pointer dst (ps[0], a for-in variable, a call's result):
// the callee stores into what it points at.
bool holdInPointee(checker& c, qv::Pos pos, qv::Expr* dst, qv::Expr* src);
// A callee storing a call-local pointer rooted at src into the storage
// to, under the variable root: judged as the store written out, its
// holder among the storages; elems: into elements, whose containers then
// hold what it points at; inCopy: the store stays inside a local struct's
// own by-value fields. True when it reported.
bool holdPtrInto(checker& c, qv::Pos pos, const std::string& root, storageSet to, qv::Expr* src, bool elems,
                 bool inCopy = false);
// A store into storage a local holds marks that local as holding what
// the call made.
void markHolders(checker& c, const storageSet& to);
// Whether a call-local interface stored into target stays in the call.
bool ifaceStays(checker& c, qv::Expr* target);
// Marks every local a call-local interface stored into target may now be
// held by: its root, a local its pointer is bound to, and each local the
// resolver names for the storage written.
void ifaceKept(checker& c, qv::Expr* target);
// A call-local struct value holding an interface goes where that
// interface could go; true when it reported.
bool holdIface(checker& c, qv::Pos pos, qv::Expr* target, const val& v);

// Returns; true when they reported.
bool ptrLeave(checker& c, qv::Pos pos, const val& v);
bool ifaceLeave(checker& c, qv::Pos pos, const val& v);

// The storage check of one element put into a slice or map literal held
// at block depth holder (-1 when nothing known holds it); held grows to
// the deepest block whose locals the element points at that only the
// holder keeps alive.
void litElem(checker& c, qv::Pos pos, qv::Expr* x, const val& v, const val& fitted, int holder, int& held);

}  // namespace check
