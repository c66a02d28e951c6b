#include "check/least_stmts.h"

namespace check {

// Returns leave the return summary as it is.
void noteReturn(checker&, qv::Expr*, const val&) {}

// Writes through pointers are not tracked yet.
void markWrite(checker&, qv::Expr*, qv::Pos) {}
// Stores record no sink yet.
void noteStructSink(checker&, qv::Expr*, qv::Expr*, const val&) {}
void noteValueSink(checker&, qv::Expr*, const val&) {}
// No root records a sink yet.
bool sinkRoot(const checker&, const std::string&) { return false; }
void noteSink(checker&, const std::string&, int) {}

// Pointers are not bound to their targets yet.
void trackPtr(checker&, qv::Pos, const std::string&, qv::Expr*, const val&) {}
void bindRecvPtr(checker&, const std::string&, qv::Expr*) {}
void copyStructBinds(checker&, const std::string&, const std::string&) {}
// Parameter flows into struct values are not recorded yet.
void noteFlow(checker&, const std::string&, qv::Expr*, const typ&) {}
// What an interface slot holds is not recorded yet.
void noteIfaceHold(checker&, qv::Expr*, qv::Expr*) {}

}  // namespace check
