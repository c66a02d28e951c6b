// A callee's channel summary applied at a call site: its re-pointings, its
// uses, its spends and its refills, mapped from its parameter slots to the
// caller's slots through the arguments.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "check/checker.h"
#include "check/expr.h"
#include "check/names.h"

namespace check::own {

// The caller slots one replay of spends has spent, for each whether it held
// a channel before the first of them, and the callee slot (parameter and
// path) that first spent it. With them, the callee's re-pointings replayed
// so far: for each parameter path, the index of the last one and whether
// it may not have run.
struct replaySets {
  strSet spent;
  strMap<bool> filled;
  strMap<std::pair<int, std::string>> by;
  std::map<std::pair<int, std::string>, std::pair<std::size_t, bool>> repointed;
};

// A callee whose summary names a channel use, re-pointing, spend or
// refill: its replay reads and changes the caller's bindings.
inline bool replaysChans(const qv::Summary& s) {
  return !s.ChanUses.empty() || !s.ChanRetargets.empty() || !s.ChanOps.empty();
}

// A callee whose summary names none of those, nor an error spend,
// alternative or close: a replay of it reads no argument, so it acts the
// same whatever the arguments or the receiver hold.
inline bool chanInert(const qv::Summary& s) {
  return !replaysChans(s) && s.ErrSpends.empty() && s.ChanAlts.empty() && s.ChanCloses.empty();
}

// Whether the channel the call returns may be empty. With maybe, the call
// may not be the one that runs (one of several values an interface may
// hold): its spends are maybe-spends, and its refills are not counted.
// With orExit, the call stands under an or return: the body's error exit
// is recorded with the callee's error spends, and the caller goes on with
// its successful exits' effects alone; otherwise the caller may go on
// after an error too, and the error spends are maybe-spends after them.
bool closeCalls(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
                bool maybe = false, bool orExit = false);

// One of many summaries that may run, past the bound of alternatives
// kept apart: its uses are judged and its spends, error spends included,
// become maybe-spends on the state as it stands, without its re-pointings
// or refills, and without a copy of the state. Whether the channel it
// returns may be empty.
bool spendMaybe(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args);

// The callee's uses whose Entry mark is entry.
void useCalls(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
              bool entry);
bool replayMoves(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
                 replaySets& sets, bool maybe = false);
// sets: what the replay of the spends of the same call spent.
bool replayOpens(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
                 const replaySets& sets);

void applyOneRetarget(checker& c, qv::Pos pos, qv::Expr* recv, const std::vector<qv::Expr*>& args, bool clear,
                      int param, const std::string& path, int from, const std::string& fromPath, bool record);
// The caller slot of a callee's parameter path.
slot closeArgPath(checker& c, qv::Pos pos, int param, const std::string& path, qv::Expr* recv,
                  const std::vector<qv::Expr*>& args);

bool replayMove(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
                const qv::ChanOp& s, replaySets& sets, bool maybe = false);
bool moveHitsNil(checker& c, const qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
                 const replaySets& sets, const qv::ChanOp& s, const std::string& t);
// The last re-pointing replayed so far of s's path, or of a path above it,
// surely ran.
bool definitePointee(const replaySets& sets, const qv::ChanOp& s);
bool yieldsEmpty(checker& c, const qv::Fn* fn, int param, const std::string& path, const std::string& t);

}  // namespace check::own
