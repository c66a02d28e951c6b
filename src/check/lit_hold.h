// Literals holding pointers to the locals of an inner block: a literal is
// judged by the block of the variable or call that holds it, and what it
// keeps alive travels with the values read from it.
#pragma once

#include <string>

#include "check/expr.h"
#include "check/resolve.h"

namespace check {

// x is a slice or map literal, or its address.
bool isLit(const qv::Expr* x);
// Marks x, when it is a slice or map literal (or its address), as held by
// something declared at block depth depth for the check that follows.
void holdLit(checker& c, const qv::Expr* x, int depth);
// The holder depth the literal being checked was given, cleared so that
// what its elements call or read does not see it.
int takeHolder(checker& c);
// The holder depth to check the element x of a literal held at depth
// holder: a nested literal is held by the same holder, anything else by
// none.
void holdElem(checker& c, const qv::Expr* x, int holder);
// Records, for the literal just checked, the deepest block whose locals
// its elements point at beyond what the literal's own storage vouches for.
void noteLitHeld(checker& c, const qv::Expr* lit, int depth);

// The deepest block whose locals the value of x may point at through a
// literal held in a shallower block than the literal's storage alone
// would allow; 0 when none.
int heldBy(const checker& c, const qv::Expr* x);
// Only a value of a type t that holds references or is a pointer keeps
// anything alive.
// A new variable takes what its value keeps alive.
void noteHeld(checker& c, const std::string& name, const qv::Expr* value, const typ& t);
// A store of value into target: refused with the block message when the
// target's root dies before the locals the value points at; true when it
// reported. The root otherwise keeps them.
bool heldStore(checker& c, qv::Pos pos, const qv::Expr* target, const qv::Expr* value, const typ& t);
// The same for a store into the storage to, as a callee's sink names it.
bool heldInto(checker& c, qv::Pos pos, const storageSet& to, const qv::Expr* value, const typ& t);
// The local slots the pointer elements of the slice or map variable name
// may point at: a literal value gives its elements' (replacing what a
// store at the variable's own block replaces), another value none; an
// element store adds its pointee. Only what is traced is listed.
// The variable a slice or map value x copies (xs, xs[1:]); "" when none.
std::string copiedFrom(const qv::Expr* x);
void notePtrElems(checker& c, const std::string& name, const qv::Expr* value, const typ& t);
void notePtrElem(checker& c, const qv::Expr* target, const qv::Expr* value);
// The slots listed for key (a variable's name + "[]"); null when none.
const std::vector<std::string>* ptrElemsOf(const checker& c, const std::string& key);
// A returned value that points at an inner block's locals: true when it
// reported.
bool heldLeave(checker& c, qv::Pos pos, const qv::Expr* value, const typ& t);

}  // namespace check
