// The states of slots: moved, maybe moved, empty or frozen; the use of a
// moved slot; the frozen-storage queries.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "check/checker.h"
#include "check/expr.h"
#include "check/own/joins.h"
#include "check/own/moves.h"
#include "check/own/ops.h"
#include "check/own/paths.h"
#include "check/own/pins.h"
#include "check/own/temps.h"

namespace check::own {

// The state of a slot; 0 when none is recorded or the one recorded went
// stale (a pointer on its path was re-pointed since).
int guardAt(const checker& c, const std::string& path);
// Before a write of path's state: notes what it held, while a call's
// writes are logged (fnState::logTouches).
inline void noteTouch(checker& c, const std::string& path) {
  if (!c.st.logTouches) return;
  auto it = c.st.guardState.find(path);
  c.st.touchedBefore.try_emplace(path, it == c.st.guardState.end() ? 0 : it->second);
}
// Records a slot state; nothing for an empty path.
void setGuard(checker& c, const std::string& path, int state);
// Forgets a slot's state, whatever it was.
void forgetSlot(checker& c, const std::string& path);
// A slot written again: a spent or empty state ends, and a maybe-spent one
// unless its storage is frozen; a frozen slot stays frozen.
void reopenSlot(checker& c, const std::string& path);
// A whole value stored into dst from the slot src ("" for a value with
// no slot): the moved, maybe moved and empty states recorded under dst's
// fields were of the value it held, and those under src's come with the
// new one. Frozen fields stay frozen.
void replaceFieldStates(checker& c, const std::string& dst, const std::string& src);

// The enclosing slot: a trailing "[]" removed, else the last ".field".
std::optional<std::string> parentSlot(const std::string& path);

// The path or an enclosing one is in the frozen state.
bool frozenChain(const checker& c, const std::string& path);
// frozenChain of the path, of the slot its pointer bindings lead to, or of
// any slot its pointers with candidates may designate.
bool frozenThrough(const checker& c, const std::string& path);
// The path or an enclosing one belongs to a frozen storage group.
bool frozenViaStorage(const checker& c, const std::string& path);
// The path or an enclosing one is frozen, by state or by storage.
bool frozenPath(const checker& c, const std::string& path);
// The expression reads frozen storage.
bool sourceFrozen(checker& c, const qv::Expr* x);

// Whether the slot x designates, chased, or an enclosing one is spent or
// maybe spent; the same for the slots enclosing it only.
bool spent(checker& c, const qv::Expr* x);
bool spentPath(const checker& c, const std::string& path);
bool parentSpent(checker& c, const qv::Expr* x);
// The guard place of a guard life has moved; false for arena lives.
bool ownerMoved(const checker& c, int life);
// A use of a name or field: "moved guard" when its slot, or the guard its
// value lives in, has moved; while an assignment's target is checked, only
// when an enclosing slot has.
void touch(checker& c, qv::Expr* x, qv::Pos pos);
// A write into the value of an assignment target's root name, when that
// value lives in a guard that has moved: "moved guard" at the name.
void ownerWrite(checker& c, qv::Expr* target);

}  // namespace check::own
