#include "check/least_stmts.h"

namespace check {

// No escape of a returned pointer or interface is detected yet.
bool ptrLeave(checker&, qv::Pos, const val&) { return false; }
bool ifaceLeave(checker&, qv::Pos, const val&) { return false; }

// Writes through pointers are not tracked yet.
void markWrite(checker&, qv::Expr*, qv::Pos) {}
// Stored pointers and struct values are not checked against their target yet.
void holdPtr(checker&, qv::Pos, qv::Expr*, qv::Expr*, const val&) {}
bool holdStruct(checker&, qv::Pos, qv::Expr*, qv::Expr*, const val&) { return false; }
// Values living in an arena or the caller's storage are not followed into their target yet.
void keepArena(checker&, qv::Pos, qv::Expr*, const val&) {}
void keepEscape(checker&, qv::Pos, qv::Expr*, const val&) {}

// Pointers are not bound to their targets yet.
void trackPtr(checker&, qv::Pos, const std::string&, qv::Expr*, const val&) {}
void bindRecvPtr(checker&, const std::string&, qv::Expr*) {}
void copyStructBinds(checker&, const std::string&, const std::string&) {}

}  // namespace check
