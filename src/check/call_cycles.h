// Call cycles across the runs of the summary fixed point: which bodies
// read a summary that is no longer what they read, and which cycles of
// calls must be checked again whole.
#pragma once

#include <vector>

#include "check/checker.h"

namespace check {

// Whether fn's last check read a summary that is not what it read then:
// one read while its own check was under way, or one that changed since.
bool stale(const pkgTables& t, const qv::Fn* fn);

// Before a re-run: every cycle of calls (as the last checks read them)
// that holds a stale body is listed in t.cycles, its functions in the
// order they are to be checked again (callees before callers, but for the
// call that closes the cycle), each function under its cycle in t.cycleOf.
// The re-run checks a listed cycle whole at the turn of the first of its
// functions, each body reading what the others gave in this run or the
// last, so what one function's returns give goes round the cycle in one
// run instead of one caller a run.
void openCycles(pkgTables& t, const std::vector<qv::File*>& files);

}  // namespace check
