// Re-pointings that only some paths made become alternative targets at the
// merge; the end of a body writes the retarget summary its call sites
// replay.
#pragma once

#include <map>
#include <string>

#include "check/checker.h"
#include "check/names.h"

namespace check::own {

// After an if without else (pre, then) or a loop body (pre, after the
// body), once retargets is back to pre.
void keepArmRetargets(checker& c, const strMap<ptrSrc>& pre, const strMap<ptrSrc>& arm);
// After an if with else, once retargets holds the joined table.
void keepJoinRetargets(checker& c, const strMap<ptrSrc>& pre, const strMap<ptrSrc>& a,
                       const strMap<ptrSrc>& b);
// The pointer slot may designate the parameter slot from.fromPath instead.
void addAlt(checker& c, const std::string& slot, int from, const std::string& fromPath, bool drop);
// Marks a path as possibly designating alternative targets.
void noteSoft(checker& c, const std::string& path);
// The function's ChanRetargets (appended, without repeats) and ChanAlts.
void noteRetargets(checker& c);

}  // namespace check::own
