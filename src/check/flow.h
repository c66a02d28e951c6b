// The flow tables that an if statement forks: each branch is checked on a
// copy of them, and the copies are merged into new tables after it. The
// loop rule joins the same tables before and after a loop body.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "check/checker.h"
#include "check/names.h"

namespace check {

// The fifteen forked tables of the per-function state, in fork order (the
// storage groups are not forked: their table logs what a branch changes).
struct flowTables {
  strMap<int> guardState;
  strMap<int> defers;
  strMap<bool> incoming;
  strMap<bool> replaced;
  strMap<std::string> incomingFrom;
  strMap<ptrSrc> retargets;
  strMap<std::vector<chanOrigin>> chanFrom;
  strMap<ifaceBoxes> ifaceHolds;
  // The ops from opsBase on: the ones before it are spends that every
  // branch leaves as they were, and merging two lists that share them
  // gives them back, followed by the merge of the rest.
  std::vector<qv::ChanOp> ops;
  strMap<int> reseats;
  strMap<int> stateStamp;
  bindMap binds;
  strMap<std::string> portOwner;
  std::map<int, bool> frozenStorage;
  candTable cands;
  std::size_t opsBase = 0;
};

// A full copy of the checker's tables, but for the leading spends of the
// ops, which stay where they are. The sets keep only their true entries
// and incomingFrom only its non-empty origins.
flowTables saveFlow(checker& c);
// The checker's tables, moved out (filtered as saveFlow does), the ops
// from the base of `pre` (the tables saved before the branch) on; the
// checker is left with empty ones until the caller puts tables back.
flowTables takeFlow(checker& c, const flowTables& pre);
// Puts fresh copies of saved tables back, leaving the saved ones as they
// are.
void putFlow(checker& c, const flowTables& t);
// Installs merged tables.
void installFlow(checker& c, flowTables&& t);

// The slot states and their stamps of the flow that skips a one-armed
// if, where they are not the ones before it (the condition ran a call).
struct skipStates {
  const strMap<int>& guard;
  const strMap<int>& stamp;
};
// The tables after an if without else, from the tables before it and
// after its branch; the slot states of the flow that skips the branch
// from skip when given.
flowTables joinOneArm(const flowTables& pre, const flowTables& then, bool thenEnds,
                      const skipStates* skip = nullptr);
// The tables after an if with else, from the tables before it and after
// each branch.
flowTables joinTwoArms(const flowTables& pre, const flowTables& then, const flowTables& other, bool thenEnds,
                       bool otherEnds);
// The tables after a loop body checked once, from the tables before and
// after it; the freeze tables keep what the body left.
flowTables joinLoop(const flowTables& pre, const flowTables& post);

// The two tables hold the same re-pointings.
bool sameRetargets(const strMap<ptrSrc>& a, const strMap<ptrSrc>& b);

// The small merges. Each builds a new table and leaves its inputs as they
// were.
// Per path the smaller depth of a pending deferred close.
strMap<int> joinDeferred(const strMap<int>& a, const strMap<int>& b);
// The paths true on either side.
strMap<bool> joinIncoming(const strMap<bool>& a, const strMap<bool>& b);
// The non-empty origins of both sides; the first wins a conflict.
strMap<std::string> joinOrigin(const strMap<std::string>& a,
                                              const strMap<std::string>& b);
// What was refilled before, and what both branches refilled.
strMap<bool> joinReplaced(const strMap<bool>& pre, const strMap<bool>& a,
                                         const strMap<bool>& b);
// The larger stamp of each path that keeps a slot state.
strMap<int> joinMarkGen(const strMap<int>& states, const strMap<int>& a,
                                       const strMap<int>& b);
// A port keeps its owner only when both sides agree; otherwise it is
// undecided, with the local channels either side may link it to.
strMap<std::string> joinPort(const strMap<std::string>& a,
                                            const strMap<std::string>& b);
// The storage groups frozen on either side.
std::map<int, bool> joinFrozenSt(const std::map<int, bool>& a, const std::map<int, bool>& b);

}  // namespace check
