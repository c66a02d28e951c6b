/*
 * Records spends of parameter slots in a body's operation list and, at its end, drops those the
 * final guard states no longer support. addMoveOp appends, using hasLiveOp to avoid a duplicate;
 * pruneMoves rebuilds the list, weighing each spend against the retargets around it. Two views of
 * a slot matter throughout: rawState reads the stored mark, while guardAt may report 0 for a mark
 * that is stale.
 */
#include "check/own/op_prune.h"

#include "check/own/ownership.h"
#include "check/own/slots.h"

namespace check::own {

namespace {

int rawState(const checker& c, const std::string& path) {
  auto it = c.st.guardState.find(path);
  return it == c.st.guardState.end() ? 0 : it->second;
}

bool spent(int s) { return s == stateSpent || s == stateMaybeSpent; }

}  // namespace

// The match stops at a dot, so "a" covers "a" and "a.b" but not "ab". An empty retarget path
// covers only an empty spend path, not the fields below it.
bool opCovers(const qv::ChanOp& r, const qv::ChanOp& s) {
  if (r.Kind != 2 || r.Param != s.Param) return false;
  if (r.Path.empty()) return s.Path.empty();
  if (s.Path == r.Path) return true;
  return s.Path.size() > r.Path.size() && s.Path[r.Path.size()] == '.' && s.Path.compare(0, r.Path.size(), r.Path) == 0;
}

void addMoveOp(checker& c, int param, const std::string& path, bool maybe) {
  if (c.st.curFn == nullptr || hasLiveOp(c, param, path)) return;
  qv::ChanOp op;
  op.Kind = 1;
  op.Param = param;
  op.Path = path;
  op.Maybe = maybe;
  c.st.ops.push_back(std::move(op));
}

// The first equal spend settles it, since the answer depends on the slot's present state and not
// on the entry's place in the list.
bool hasLiveOp(const checker& c, int param, const std::string& path) {
  for (const qv::ChanOp& op : c.st.ops) {
    if (op.Kind == 1 && op.Param == param && op.Path == path) return moveStillThere(c, param, path);
  }
  return false;
}

bool moveStillThere(const checker& c, int param, const std::string& path) {
  const std::string slot = paramPath(c, param, path);
  // Without a name for the slot its state cannot be checked; the earlier spend is taken as in
  // force, so no second one is added.
  if (slot.empty()) return true;
  auto dead = [](int s) { return s == stateSpent || s == stateMaybeSpent || s == stateEmpty; };
  if (dead(rawState(c, slot))) return true;
  const std::string ch = chase(c, slot);
  return ch != slot && dead(rawState(c, ch));
}

void pruneMoves(checker& c) {
  if (c.st.ops.empty()) return;
  const std::vector<qv::ChanOp> all = std::move(c.st.ops);
  // A moved-from vector has unspecified contents, hence the clear before refilling.
  c.st.ops.clear();
  c.st.spendLead = 0;
  // The retargets, by index, so a spend looks only at them.
  std::vector<std::size_t> rets;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].Kind == 2) rets.push_back(i);
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    const qv::ChanOp& s = all[i];
    if (s.Kind != 1) {
      c.st.ops.push_back(s);
      continue;
    }
    // Whether a covering retarget comes before or after the spend changes what the slot's final
    // state says about it.
    bool coveredAfter = false;
    bool coveredBefore = false;
    for (std::size_t r : rets) {
      if (!opCovers(all[r], s)) continue;
      (r > i ? coveredAfter : coveredBefore) = true;
    }
    bool keep = false;
    if (coveredAfter) {
      // After a later retarget the slot names another target, so the old spend may survive only as
      // a hidden mark; that is enough to keep it.
      keep = slotMarkHidden(c, s) || slotStillSpent(c, s);
    } else {
      const std::string slot = opSlot(c, s);
      // With no retarget before it, the spend concerned the caller's original slot, and it is
      // dropped once that carrier has been superseded.
      if (!slot.empty() && !coveredBefore && carrierSuperseded(c, slot, s.Param, s.Path)) {
        keep = false;
      } else {
        keep = slotStillSpent(c, s);
      }
    }
    if (keep) c.st.ops.push_back(s);
  }
}

bool slotStillSpent(const checker& c, const qv::ChanOp& s) {
  const std::string slot = opSlot(c, s);
  if (slot.empty()) return false;
  if (spent(guardAt(c, slot))) return true;
  // A guard moved out through an untraced pointer is spent under the
  // pointee key; a store through the pointer refills it.
  if (spent(rawState(c, slot + "*"))) return true;
  const std::string ch = chase(c, slot);
  return ch != slot && spent(guardAt(c, ch));
}

bool slotMarkHidden(const checker& c, const qv::ChanOp& s) {
  const std::string slot = opSlot(c, s);
  if (slot.empty()) return false;
  if (hiddenMark(c, slot)) return true;
  const std::string ch = chase(c, slot);
  return ch != slot && hiddenMark(c, ch);
}

bool hiddenMark(const checker& c, const std::string& path) {
  return spent(rawState(c, path)) && guardAt(c, path) == 0;
}

}  // namespace check::own
