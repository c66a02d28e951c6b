// Copies of generic declarations: a deep copy of a function, a written
// type, a statement list or an expression in which every use of a type
// parameter is replaced by the argument bound to it. Without bindings the
// same operations make a plain deep copy. They report nothing.
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "check/names.h"
#include "qv/arena.h"
#include "qv/ast.h"

namespace check {

// Type parameter name to the written type of its argument.
using bindings = strMap<qv::Type*>;

// The copies live in arena a; env may be null (no bindings).
qv::Fn* substFn(qv::Arena& a, const qv::Fn* fn, const bindings* env);
std::vector<qv::Param> substParams(qv::Arena& a, const std::vector<qv::Param>& ps, const bindings* env);
qv::Type* substType(qv::Arena& a, const qv::Type* t, const bindings* env);
std::vector<qv::Stmt*> substStmts(qv::Arena& a, const std::vector<qv::Stmt*>& list, const bindings* env);
qv::Stmt* substStmt(qv::Arena& a, const qv::Stmt* s, const bindings* env);
qv::Expr* substExpr(qv::Arena& a, const qv::Expr* x, const bindings* env);

// A plain deep copy of a written type, positions and files kept.
qv::Type* copyType(qv::Arena& a, const qv::Type* t);
qv::List<qv::Type*> cloneTypes(qv::Arena& a, std::span<qv::Type* const> ts);

}  // namespace check
