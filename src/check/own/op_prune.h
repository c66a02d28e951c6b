// The spends of a body's ordered channel operations: recording a move of a
// parameter slot, and the end-of-body pruning of spends that no longer
// hold.
#pragma once

#include <string>

#include "check/checker.h"

namespace check::own {

// Appends a spend of param.path unless an equal one is still in force.
void addMoveOp(checker& c, int param, const std::string& path, bool maybe);
bool hasLiveOp(const checker& c, int param, const std::string& path);
bool moveStillThere(const checker& c, int param, const std::string& path);

// Drops the spends whose slot was refilled, or re-pointed away from the
// caller's channel; rewrites ops.
void pruneMoves(checker& c);
bool slotStillSpent(const checker& c, const qv::ChanOp& s);
bool slotMarkHidden(const checker& c, const qv::ChanOp& s);
// The spend of path is recorded but stale.
bool hiddenMark(const checker& c, const std::string& path);

// A retarget r covers a spend s: it re-points the pointer s was reached
// through.
bool opCovers(const qv::ChanOp& r, const qv::ChanOp& s);

}  // namespace check::own
