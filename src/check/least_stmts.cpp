#include "check/least_stmts.h"

namespace check {

// Writes through pointers are not tracked yet.
void markWrite(checker&, qv::Expr*, qv::Pos) {}

// Pointers are not bound to their targets yet.
void trackPtr(checker&, qv::Pos, const std::string&, qv::Expr*, const val&) {}
void bindRecvPtr(checker&, const std::string&, qv::Expr*) {}
void copyStructBinds(checker&, const std::string&, const std::string&) {}

}  // namespace check
