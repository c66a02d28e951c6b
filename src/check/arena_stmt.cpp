/*
 * Gives an arena block its own depth and life while its body is checked, and hands a sequence's
 * place on to its loop variable.
 */
#include "check/arena_stmt.h"

#include <vector>

#include "check/body.h"
#include "check/preds.h"
#include "check/stmt.h"

namespace check {

bool arena(checker& c, qv::ArenaStmt* a) {
  const std::string name = a->Name;
  // The body is still checked on a name clash, but no arena is opened for it.
  if (c.st.vars.contains(name) || outer(c, name)) {
    c.error(a->Pos, "%s : surcharge de nom", name);
    blockResult r = blockStmts(c, a->Body, true);
    a->Body = std::move(r.kept);
    return r.terminates;
  }
  // Comes before the depth is read, so that the arena's variable and life belong to the new block.
  pushDepth(c);
  const int depth = c.st.blockDepth;
  c.st.branchDepths.push_back(depth);
  int life = -1;  // the thread form's storage is the caller's
  if (!a->Thread) {
    life = ++c.lastLife;
    c.lifeDepth[life] = depth;
    if (a->Shared) c.sharedLife[life] = true;
  }
  typ t;
  t.name = "arena";
  c.st.vars[name] = t;
  note(c, name);  // at depth, the block just entered
  tag(c, name, life, -1);
  c.st.arenaFrames.push_back(arenaFrame{name, life, depth});
  stmtsResult r = stmts(c, a->Body);
  a->Body = std::move(r.kept);
  c.st.arenaFrames.pop_back();
  popDepth(c, true);
  return r.terminates;
}

void carry(checker& c, const std::string& name, const val& seq, const typ& elem) {
  if (!refers(c, elem) && !elem.ptr) return;
  // A life takes precedence; the local mark is passed on only when there is none.
  if (seq.life != 0) {
    tag(c, name, seq.life, seq.aref);
    return;
  }
  if (seq.local) c.st.localVars[name] = true;
}

}  // namespace check
