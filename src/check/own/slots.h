// Slot paths of expressions and the states of slots: moved, maybe moved,
// empty or frozen; the frozen-storage queries; the join of slot states at
// merges and the one-pass loop rule.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "check/checker.h"
#include "check/expr.h"

namespace check::own {

// The state of a slot as recorded; 0 when none is.
int guardAt(const checker& c, const std::string& path);
// Records a slot state; nothing for an empty path.
void setGuard(checker& c, const std::string& path, int state);
// Forgets a slot's state, whatever it was.
void forgetSlot(checker& c, const std::string& path);
// A slot written again: a spent or empty state ends, and a maybe-spent one
// unless its storage is frozen; a frozen slot stays frozen.
void reopenSlot(checker& c, const std::string& path);

// The enclosing slot: a trailing "[]" removed, else the last ".field".
std::optional<std::string> parentSlot(const std::string& path);

// The path or an enclosing one is in the frozen state.
bool frozenChain(const checker& c, const std::string& path);
// The path or an enclosing one belongs to a frozen storage group.
bool frozenViaStorage(const checker& c, const std::string& path);
// The path or an enclosing one is frozen, by state or by storage.
bool frozenPath(const checker& c, const std::string& path);
// The expression reads frozen storage.
bool sourceFrozen(checker& c, const qv::Expr* x);

// The slot an expression designates.
slot guardPath(checker& c, const qv::Expr* x);
// guardPath, else the plain path.
slot slotPath(checker& c, const qv::Expr* x);

// The states after two flows meet.
std::map<std::string, int> joinGuard(const std::map<std::string, int>& a, const std::map<std::string, int>& b);
// Checks a loop body or select arm once, as if it ran zero times or once:
// the flow tables after it are joined with those before it, and the names
// in scope before it are outer names inside it.
void inLoop(checker& c, const std::function<void()>& body);

}  // namespace check::own
