// Slice and map literals that hold pointers, or structs whose pointer
// fields point somewhere: the element slot of the aggregate is bound to
// what the elements point at, and the distinct targets are kept as the
// element aliases. A literal asked for its path, or passed directly to a
// call, is published under a root of its own ("~lit" and a number).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "check/checker.h"

namespace check::own {

// A literal argument (or its address) passed for a parameter of type t.
void noteLitArg(checker& c, qv::Expr* x, const typ& t);
// Gives a literal of type t its root and binds its elements under it.
void publishLit(checker& c, const qv::Expr* lit, const typ& t);
// The type a literal is written with, when it is written with one.
std::pair<typ, bool> litTyp(const qv::Expr* x);
// A literal of type t is worth publishing.
bool litCarriesPtr(const checker& c, const typ& t);
// Binds name's element slot to what the pointer elements of lit point at.
void bindLitElems(checker& c, const std::string& name, const qv::Expr* lit);
// The same under a slot path of type t (a field the literal is stored
// into).
void bindLitElemsAt(checker& c, const std::string& name, const qv::Expr* lit, const typ& t);
// The element values of a slice or map literal; none for anything else.
std::vector<const qv::Expr*> litElems(const qv::Expr* lit);
// Binds name's element slot from struct elements or nested aggregates.
void bindLitZeros(checker& c, const std::string& name, const qv::Expr* lit);
// A path's pointers behind the pointer type t reach a vacant channel.
bool pointerVacant(checker& c, const std::string& p, const typ& t);
// A named aggregate of type t whose elements are known to be vacant.
bool aggregateVacant(checker& c, const std::string& p, const typ& t);
// Binds the slot d to what s designates.
void bindElemSlot(checker& c, const std::string& d, const std::string& s);
// The loop variable name of `for name in seq` (elements of type t) is bound
// to the sequence's element slot.
void bindLoopElem(checker& c, const std::string& name, const qv::Expr* seq, const typ& t);

}  // namespace check::own
