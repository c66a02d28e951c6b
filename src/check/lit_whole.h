// A local given a literal whose pointer elements are all traced keeps its
// literal targets whole while it is only read: indexed, measured, looped
// over, windowed or copied. A copy or window shares the literal's storage,
// so what is stored through any of them, or lost, is so for all of them.
#pragma once

#include <string>
#include <vector>

#include "check/expr.h"

namespace check {

// The whole locals sharing storage with name, through copies and windows
// either way; name among them when it is whole. In sorted order.
std::vector<std::string> litGroup(const checker& c, const std::string& name);
// name is named other than by a read: no local sharing its storage is
// whole any more.
void loseWhole(checker& c, const std::string& name);
// The value of x, read as a container: a local or a window of one keeps
// what it and its copies had whole, and, unless the read copies it, its
// storage unshared.
val readWhole(checker& c, qv::Expr* x, bool copy = false);
// A slice or map local declared with the value x holds storage of its
// own when x is a literal or a zero value.
void noteFreshHeld(checker& c, const std::string& name, const qv::Expr* x);
// The local whose unshared storage the element target x writes; empty
// when x is no element of such a local.
std::string freshHolder(const checker& c, const qv::Expr* x);
// The statements name no local of names other than to read an element.
bool onlyElemReads(const std::vector<qv::Stmt*>& body, const std::vector<std::string>& names);
// The pointer loop variable name of a for-in over seq: when every element
// of seq is known to be the caller's storage, in every round of body, the
// variable is that storage.
void loopLitElem(checker& c, const std::string& name, qv::Expr* seq, const std::vector<qv::Stmt*>& body);

}  // namespace check
