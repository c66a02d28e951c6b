#include "check/own/moves.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "check/ptr_binds.h"
#include "check/let.h"
#include "check/own/guards.h"
#include "check/own/aggregates.h"
#include "check/own/cands.h"
#include "check/own/alts.h"
#include "check/own/empty.h"
#include "check/own/ownership.h"
#include "check/own/port_events.h"
#include "check/escape.h"
#include "check/summary.h"
#include "check/own/ops.h"
#include "check/own/origins.h"
#include "check/own/paths.h"
#include "check/own/releases.h"
#include "check/own/pins.h"
#include "check/own/slots.h"
#include "msg/msg.h"

namespace check::own {

namespace {


bool gone(int s) { return s == stateSpent || s == stateMaybeSpent; }

// A guard field below the slot is spent or maybe spent: the value is not
// whole, and moving or copying it would duplicate what is left of it.
bool partSpent(const checker& c, const std::string& path) {
  const std::string below = path + ".";
  for (auto it = c.st.guardState.lower_bound(below); it != c.st.guardState.end(); ++it) {
    if (!it->first.starts_with(below)) break;
    if (!it->first.ends_with("*") && gone(guardAt(c, it->first))) return true;
  }
  return false;
}

// A move through a call's result: which return gave it is not known, so
// each slot another return designates may have lost its guard; past the
// bound of sources, any slot.
void spendOtherReturns(checker& c, const qv::Expr* x, const std::string& p) {
  const guardSlots all = everyGuardPath(c, x);
  std::vector<std::string> others = all.paths;
  if (all.wide) {
    for (const auto& [path, s] : c.st.guardState) {
      if (!path.ends_with("*")) others.push_back(path);
    }
  }
  for (const std::string& o : others) {
    if (o == p) continue;
    const std::string ch = chase(c, o);
    for (const std::string& s : {o, ch}) {
      if (guardAt(c, s) != stateSpent) setGuard(c, s, stateMaybeSpent);
    }
  }
}

// A pointer on the way to path (any enclosing path) stands for one of
// several slots, or path is below an element of several pointers.
bool severalAt(const checker& c, const std::string& path) {
  if (!elemTargets(c, path).empty()) return true;
  for (std::optional<std::string> q = path; q; q = parentSlot(*q)) {
    if (auto it = c.st.binds.find(*q); it != c.st.binds.end() && it->second.several) return true;
  }
  return false;
}

// One slot only stands behind p: no alternative target, no candidates, no
// element of several pointers at any step of the chase.
bool oneTarget(const checker& c, const std::string& p) {
  if (altGate(c, p) || slotsOf(c, p).any()) return false;
  std::string q = p;
  chainSeen seen(p);
  for (;;) {
    if (severalAt(c, q)) return false;
    std::string next = chaseOnce(c, q);
    if (next == q || seen.stops(next)) return true;
    q = std::move(next);
  }
}

// A guard declared before the loop body, moved through a pointer of the
// body: with one target, a refill of that target before the body ends
// makes every pass move a guard of its own; the report waits until then.
void moveThroughBody(checker& c, qv::Pos pos, const std::string& p, const std::string& ch) {
  if (c.st.loopMoves.empty() || !oneTarget(c, p)) {
    c.error(pos, "garde déplacée");
    return;
  }
  if (c.st.quiet > 0) return;
  c.st.loopMoves.back().push_back({ch, diagAt(c.curPath, pos, msg::Fmt("garde déplacée")), c.errors.size()});
}

// The raw state, stale or not: a target re-pointed away from stays moved
// unless it was filled again before.
bool goneRaw(const checker& c, const std::string& path) {
  for (std::optional<std::string> q = path; q; q = parentSlot(*q)) {
    if (auto it = c.st.guardState.find(*q); it != c.st.guardState.end() && gone(it->second)) return true;
  }
  return false;
}

}  // namespace

void spendElemTargets(checker& c, const std::string& elem) {
  for (const std::string& a : elemTargets(c, elem)) {
    if (guardAt(c, a) != stateSpent) setGuard(c, a, stateMaybeSpent);
  }
}

void settleLoopMoves(checker& c) {
  if (c.st.loopMoves.empty()) return;
  const std::vector<loopMove> moves = std::move(c.st.loopMoves.back());
  c.st.loopMoves.back().clear();
  std::size_t added = 0;
  for (const loopMove& m : moves) {
    if (!goneRaw(c, m.target) || c.st.quiet > 0) continue;
    // Where the move would have reported it, ahead of what came after.
    const std::size_t at = std::min(m.at + added, c.errors.size());
    c.errors.insert(c.errors.begin() + static_cast<std::ptrdiff_t>(at), m.report);
    ++added;
  }
}

bool outerName(const checker& c, const std::string& name) {
  return !c.st.loopNotes.empty() && !name.empty() && c.st.declDepth.contains(name) &&
         !c.st.loopNotes.back().contains(name);
}

bool guardPlace(checker& c, const qv::Expr* x) {
  if (const auto* f = qv::dyn<const qv::Freezed>(x)) return guardPlace(c, f->X);
  const qv::Type* t = nullptr;
  if (const auto* n = qv::dyn<const qv::Name>(x)) {
    t = n->Type;
  } else if (const auto* s = qv::dyn<const qv::Select>(x)) {
    t = s->Type;
  } else if (const auto* d = qv::dyn<const qv::Deref>(x)) {
    t = d->Type;
  } else {
    return false;
  }
  return t != nullptr && guardType(c, t) && !t->Ptr;
}

void consume(checker& c, qv::Expr* x) {
  if (!guardPlace(c, x)) return;
  auto* d = qv::dyn<qv::Deref>(x);
  if (d == nullptr || namedDeref(c, d)) {
    if (d != nullptr) d->Move = true;
    finishMove(c, x);
    return;
  }
  d->Move = true;
  releaseDeref(c, d, qv::exprPos(x));
  markPointee(c, d);
}

void finishMove(checker& c, qv::Expr* x) {
  const qv::Pos pos = qv::exprPos(x);
  const slot g = guardPath(c, x);
  if (!g.ok) {
    if (vacantChan(c, x)) c.error(pos, "garde déplacée");
    markMoveExpr(x);
    return;
  }
  const std::string p = g.path;  // the calls below may replace the tables
  const std::string ch = chase(c, p);
  if (vacantChan(c, x) || altVacant(c, p) || partSpent(c, p) || (ch != p && partSpent(c, ch))) {
    c.error(pos, "garde déplacée");
  }
  if (borrowLive(c, ch) || deferDies(c, p)) {
    c.error(pos, "le pointeur ne sort pas");
  } else {
    transferDefer(c, p, c.st.consumeName);
  }
  if (!noteAltMoves(c, p)) noteSlot(c, p, true);
  noteIndexElem(c, p, false);
  const std::string root = splitHead(p).first;
  const std::string name = exprRoot(x);
  // A pointer declared in the body may designate a guard declared before it.
  const std::string chased = ch != p ? splitHead(ch).first : root;
  if (outerName(c, root) || (name != root && outerName(c, name))) {
    c.error(pos, "garde déplacée");
  } else if (chased != root && outerName(c, chased)) {
    moveThroughBody(c, pos, p, ch);
  }
  if (const slot plain = ptrSlot(x); plain.ok) setGuard(c, plain.path, stateSpent);
  setGuard(c, p, stateSpent);
  if (ch != p) setGuard(c, ch, stateSpent);
  spendCands(c, p);
  spendOtherReturns(c, x, p);
  // Which element moved is not known: each slot the elements point at may
  // have lost its guard.
  std::string elem = p;
  if (const auto* d = qv::dyn<qv::Deref>(x)) {
    if (const slot q = ptrSlot(d->X); q.ok) elem = q.path;
  }
  spendElemTargets(c, elem);
  clearIncoming(c, p);
  markMoveExpr(x);
}

void markPointee(checker& c, qv::Deref* d) {
  const slot p = ptrSlot(d->X);
  if (!p.ok) return;
  std::string outer = p.path;
  std::string chased;
  auto it = c.st.binds.find(p.path);
  if (it != c.st.binds.end() && !it->second.root.empty()) {
    const ptrBind b = it->second;
    outer = b.root;
    if (b.slot.empty() || b.chanBorrow || b.slot == b.root) {
      setGuard(c, b.root, stateSpent);
    } else {
      setGuard(c, b.slot, stateSpent);
      if (const std::string ch = chase(c, b.slot); ch != b.slot) {
        setGuard(c, ch, stateSpent);
        chased = splitHead(ch).first;
      }
    }
  }
  spendElemTargets(c, p.path);
  noteTouch(c, p.path + "*");
  c.st.guardState[p.path + "*"] = stateSpent;
  if (outerName(c, outer) || (chased != outer && outerName(c, chased))) c.error(d->Pos, "garde déplacée");
}

void markMoveExpr(qv::Expr* x) {
  for (;;) {
    if (auto* n = qv::dyn<qv::Name>(x)) {
      n->Move = true;
    } else if (auto* s = qv::dyn<qv::Select>(x)) {
      s->Move = true;
    } else if (auto* d = qv::dyn<qv::Deref>(x)) {
      d->Move = true;
    } else if (auto* f = qv::dyn<qv::Freezed>(x)) {
      x = f->X;
      continue;
    } else if (auto* a = qv::dyn<qv::Addr>(x)) {
      x = a->X;
      continue;
    }
    return;
  }
}

bool pointeeMoved(checker& c, const qv::Expr* x) {
  const slot p = ptrSlot(x);
  if (!p.ok) return false;
  auto it = c.st.guardState.find(p.path + "*");
  return it != c.st.guardState.end() && gone(it->second);
}

bool moveGuard(checker& c, qv::Pos pos, qv::Expr* x, const val& v) {
  if (!guardTyp(c, v.t) || v.t.ptr) return false;
  if (ptrLeave(c, pos, v)) return true;
  noteRetEmpty(c, x);
  moveLinked(c, pos, x, 0, true, "");
  const bool consuming = c.st.consuming;
  const int depth = c.st.consumeDepth;
  std::string name = c.st.consumeName;
  c.st.consuming = true;
  c.st.consumeDepth = 0;
  c.st.consumeName.clear();
  consume(c, x);
  c.st.consuming = consuming;
  c.st.consumeDepth = depth;
  c.st.consumeName = std::move(name);
  if (!guardPlace(c, x) && vacantChan(c, x)) c.error(qv::exprPos(x), "garde déplacée");
  noteGuardReturn(c, x);
  noteFrozenReturn(c, x);
  noteReturn(c, x, v);
  return true;
}

}  // namespace check::own
