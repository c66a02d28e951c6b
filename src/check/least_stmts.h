// The escape and pointer-binding hooks that the statement checks reach, in
// the form they have until those analyses fill them in: each records
// nothing and refuses nothing, so a store or a return checks as plain
// typed code.
#pragma once

#include <string>

#include "check/expr.h"

namespace check {

// Returns.
bool ptrLeave(checker& c, qv::Pos pos, const val& v);
bool ifaceLeave(checker& c, qv::Pos pos, const val& v);

// Stores.
void markWrite(checker& c, qv::Expr* target, qv::Pos pos);
void holdPtr(checker& c, qv::Pos pos, qv::Expr* target, qv::Expr* x, const val& v);
bool holdStruct(checker& c, qv::Pos pos, qv::Expr* target, qv::Expr* src, const val& v);
void keepArena(checker& c, qv::Pos pos, qv::Expr* target, const val& v);
void keepEscape(checker& c, qv::Pos pos, qv::Expr* target, const val& v);

// Pointer bindings of stored values.
void trackPtr(checker& c, qv::Pos pos, const std::string& name, qv::Expr* x, const val& v);
void bindRecvPtr(checker& c, const std::string& path, qv::Expr* x);
void copyStructBinds(checker& c, const std::string& dst, const std::string& src);

}  // namespace check
