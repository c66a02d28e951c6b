// The escape, sink, return-summary and pointer-binding hooks that the
// statement checks reach, in the form they have until those analyses fill
// them in: each records nothing and refuses nothing, so a store or a
// return checks as plain typed code.
#pragma once

#include <string>

#include "check/expr.h"

namespace check {

// Returns.
void noteReturn(checker& c, qv::Expr* x, const val& v);

// Stores.
void markWrite(checker& c, qv::Expr* target, qv::Pos pos);
void noteStructSink(checker& c, qv::Expr* target, qv::Expr* src, const val& v);
void noteValueSink(checker& c, qv::Expr* target, const val& v);
// Sinks recorded through the receiver or a parameter.
bool sinkRoot(const checker& c, const std::string& name);
void noteSink(checker& c, const std::string& name, int from);

// Pointer bindings and flows of stored values.
void trackPtr(checker& c, qv::Pos pos, const std::string& name, qv::Expr* x, const val& v);
void bindRecvPtr(checker& c, const std::string& path, qv::Expr* x);
void copyStructBinds(checker& c, const std::string& dst, const std::string& src);
void noteFlow(checker& c, const std::string& path, qv::Expr* x, const typ& t);
void noteIfaceHold(checker& c, qv::Expr* target, qv::Expr* x);

}  // namespace check
