// The escape, sink, return-summary and pointer-binding hooks that the
// statement checks reach, in the form they have until those analyses fill
// them in: each records nothing and refuses nothing, so a store or a
// return checks as plain typed code.
#pragma once

#include <string>

#include "check/expr.h"
#include "check/ptr_binds.h"  // pointer bindings, built; kept in reach of every includer

namespace check {

// Returns.
bool ptrLeave(checker& c, qv::Pos pos, const val& v);
bool ifaceLeave(checker& c, qv::Pos pos, const val& v);
void noteReturn(checker& c, qv::Expr* x, const val& v);

// Stores.
void holdPtr(checker& c, qv::Pos pos, qv::Expr* target, qv::Expr* x, const val& v);
bool holdStruct(checker& c, qv::Pos pos, qv::Expr* target, qv::Expr* src, const val& v);
void keepArena(checker& c, qv::Pos pos, qv::Expr* target, const val& v);
void keepEscape(checker& c, qv::Pos pos, qv::Expr* target, const val& v);
void noteStructSink(checker& c, qv::Expr* target, qv::Expr* src, const val& v);
void noteValueSink(checker& c, qv::Expr* target, const val& v);

// Pointer bindings and flows of stored values.
void noteFlow(checker& c, const std::string& path, qv::Expr* x, const typ& t);
void noteIfaceHold(checker& c, qv::Expr* target, qv::Expr* x);

}  // namespace check
