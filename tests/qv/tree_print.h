// A compact printed form of syntax trees, for comparing shapes in tests.
// Walks with an explicit stack, so trees of any depth print.
#pragma once

#include <string>
#include <vector>

#include "qv/ast.h"

namespace qvtest {

// With `pos`, every node's head is followed by "@line:col".
std::string printType(const qv::Type* t);
std::string printExpr(const qv::Expr* e, bool pos = false);
std::string printStmts(const std::vector<qv::Stmt*>& body, bool pos = false);
// One line per declaration: imports, structs, interfaces, then functions.
std::string printFile(const qv::File* f, bool pos = false);

}  // namespace qvtest
