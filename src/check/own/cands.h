// Pointers whose target depends on the path taken: after a merge where the
// flows disagree, a pointer keeps every slot it may designate (ptrCands in
// the per-function table cands), and what goes through it is judged against
// each of them. However many there are, the pointer keeps them all (a
// sorted set, one entry per slot the body names) and a slot that was never
// among them is judged as if the pointer did not exist. Only candidates of
// candidates followed past maxCandHops make the pointer wide: it may then
// designate any slot, and is judged by the worst of them all.
#pragma once

#include <string>
#include <vector>

#include "check/checker.h"

namespace check::own {

// Adds one candidate slot, keeping the list sorted.
void addCand(ptrCands& cs, const std::string& slot);
// Adds every candidate of from, in one sorted merge.
void addCands(ptrCands& cs, const ptrCands& from);

// The slots a path may designate through pointers with candidates, each
// chased; wide when one of them may designate any slot. Empty for a path
// that reaches no such pointer.
struct candSlots {
  std::vector<std::string> paths;
  bool wide = false;
  bool any() const { return wide || !paths.empty(); }
};
candSlots slotsOf(const checker& c, const std::string& path);

// Some slot the path may designate through candidates, or a parent of it,
// is moved or maybe moved; from the parent up when up is set.
bool candGone(const checker& c, const std::string& path, bool up);
// Some slot the path may designate through candidates is frozen.
bool candFrozen(const checker& c, const std::string& path);
// A key of a pin or defer table may designate s or a field under it.
bool candKeyAt(const checker& c, const std::string& key, const std::string& s);
// The slots at or under s that key may designate through candidates; s
// itself for a wide pointer.
std::vector<std::string> candKeyHits(const checker& c, const std::string& key, const std::string& s);

// A guard moved out through path, whose pointers may designate several
// slots: each candidate may have lost its guard.
void spendCands(checker& c, const std::string& path);
// A guard stored through path, moved out through it before and not
// re-pointed since: it refills whichever candidate the move took, and the
// maybe-moves the move left on the candidates go. A candidate moved by
// another route was reported at that route already.
void refillCands(checker& c, const std::string& path);

// The pointer at key (and every pointer below it) has a new target, or
// none known: its candidates go.
void dropCands(checker& c, const std::string& key);
// key now designates what src designates, candidates included; below:
// the pointers under src go under dst too (a struct copied).
void copyCands(checker& c, const std::string& dst, const std::string& src, bool below);

}  // namespace check::own
