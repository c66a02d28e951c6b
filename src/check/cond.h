// If statements: the condition, constant conditions, and both branches
// checked as branch blocks, each on its own copy of the flow tables, which
// are merged behind the statement.
#pragma once

#include <vector>

#include "check/stmt.h"

namespace check {

// Checks an if statement; true when no path falls through behind it.
bool cond(checker& c, qv::IfStmt* s);

// The value of a boolean literal condition.
struct constResult {
  bool value = false;
  bool ok = false;
};
constResult constBool(const qv::Expr* x);

// Checks a list as an if/else branch block.
blockResult inBlock(checker& c, const std::vector<qv::Stmt*>& list);

}  // namespace check
