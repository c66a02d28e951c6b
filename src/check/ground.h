// Grounding: every concrete use of a generic struct written in a type is
// rewritten in place into a use of its instance (the node takes the
// instance key as its name and loses its arguments).
#pragma once

#include <vector>

#include "check/checker.h"

namespace check {

// The same node, grounded; null for null.
qv::Type* groundType(checker& c, qv::Type* t);
void groundStmts(checker& c, const std::vector<qv::Stmt*>& list);
void groundStmt(checker& c, qv::Stmt* s);
void groundExpr(checker& c, qv::Expr* x);

// Folds the concrete uses in t, a copy, bottom-up; reports the guards that
// appear only through the folding.
void foldConcrete(checker& c, qv::Type* t);

}  // namespace check
