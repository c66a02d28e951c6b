// The small walkers over expressions that name places: the variable at an
// expression's root, the base and field path of an address or selection,
// the receiver's part of an expression; and the return summary entries
// that a returned pointer into the receiver or a parameter gives.
#pragma once

#include <string>
#include <string_view>

#include "check/checker.h"

namespace check {

// The variable at the root of an expression, under field selections,
// indexes, windows, address-of and dereferences; "" when there is none (a
// call, a literal, a freeze: a field of a frozen value has no root).
std::string rootName(const qv::Expr* x);
// The same root as a view of the tree's name, with no copy of it.
std::string_view rootView(const qv::Expr* x);

// An address or selection split into the node under its fields and the
// field names crossed, innermost first, joined by "."; dereferences leave
// no mark. crossed says whether any field was.
struct baseAt {
  qv::Expr* base = nullptr;
  std::string path;
  bool crossed = false;
};
baseAt addrBase(qv::Expr* x);

// The expression is rooted at the current function's receiver.
bool fromMe(const checker& c, const qv::Expr* x);
// The field path below the receiver; the receiver alone has none.
struct fieldAt {
  std::string path;
  bool ok = false;
};
fieldAt recvField(const checker& c, qv::Expr* x);

// Binds key to the receiver or a receiver field that x designates, when
// nothing else bound it.
void bindRecvPtr(checker& c, const std::string& key, qv::Expr* x);

// Return summary entries for a returned pointer: the variable name bound
// into the receiver; a field of a pointer or the address of a field (true
// when summarised); an element slot of a parameter (true when recorded).
void noteReturnBind(checker& c, const std::string& name);
bool noteReturnField(checker& c, qv::Expr* x);
bool noteIndexReturn(checker& c, const qv::Expr* x);

}  // namespace check
