#include "check/least_stmts.h"

namespace check {

// No escape of a returned pointer or interface is detected yet.
bool ptrLeave(checker&, qv::Pos, const val&) { return false; }
bool ifaceLeave(checker&, qv::Pos, const val&) { return false; }
// Returns leave the return summary as it is.
void noteReturn(checker&, qv::Expr*, const val&) {}

// Stored pointers and struct values are not checked against their target yet.
void holdPtr(checker&, qv::Pos, qv::Expr*, qv::Expr*, const val&) {}
bool holdStruct(checker&, qv::Pos, qv::Expr*, qv::Expr*, const val&) { return false; }
// Values living in an arena or the caller's storage are not followed into their target yet.
void keepArena(checker&, qv::Pos, qv::Expr*, const val&) {}
void keepEscape(checker&, qv::Pos, qv::Expr*, const val&) {}
// Stores record no sink yet.
void noteStructSink(checker&, qv::Expr*, qv::Expr*, const val&) {}
void noteValueSink(checker&, qv::Expr*, const val&) {}

// Parameter flows into struct values are not recorded yet.
void noteFlow(checker&, const std::string&, qv::Expr*, const typ&) {}
// What an interface slot holds is not recorded yet.
void noteIfaceHold(checker&, qv::Expr*, qv::Expr*) {}

}  // namespace check
