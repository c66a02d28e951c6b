// Statements, blocks, loops and select.
#pragma once

#include <vector>

#include "check/checker.h"

namespace check {

// Checks one statement; true when no path falls through behind it.
bool stmt(checker& c, qv::Stmt* s);

struct blockResult {
  std::vector<qv::Stmt*> kept;
  bool terminates = false;
};
// Checks a list as a nested block; branch marks an if/else branch.
blockResult blockStmts(checker& c, const std::vector<qv::Stmt*>& list, bool branch);
void pushDepth(checker& c);
void popDepth(checker& c, bool branch);

}  // namespace check
