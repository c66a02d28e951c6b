#include "check/stmt.h"

#include "check/body.h"

namespace check {

// Placeholder until statements are checked.
bool stmt(checker&, qv::Stmt*) { return false; }

blockResult blockStmts(checker& c, const std::vector<qv::Stmt*>& list, bool branch) {
  pushDepth(c);
  stmtsResult r = stmts(c, list);
  popDepth(c, branch);
  return {std::move(r.kept), r.terminates};
}

void pushDepth(checker& c) { ++c.st.blockDepth; }
void popDepth(checker& c, bool) { --c.st.blockDepth; }

}  // namespace check
