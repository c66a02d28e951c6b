// The escape and pointer-binding hooks that the statement checks reach, in
// the form they have until those analyses fill them in: each records
// nothing and refuses nothing, so a store or a return checks as plain
// typed code.
#pragma once

#include <string>

#include "check/expr.h"

namespace check {

// Returns.

// Stores.
void markWrite(checker& c, qv::Expr* target, qv::Pos pos);

// Pointer bindings of stored values.
void trackPtr(checker& c, qv::Pos pos, const std::string& name, qv::Expr* x, const val& v);
void bindRecvPtr(checker& c, const std::string& path, qv::Expr* x);
void copyStructBinds(checker& c, const std::string& dst, const std::string& src);

}  // namespace check
