// The recording of what a body does to its caller's channels: spends of
// caller slots, the slot an operation names, and two slot services.
#pragma once

#include <string>

#include "check/checker.h"

namespace check::own {

// The caller slot reached through path is spent: with withOp a spend goes
// into the body's operation list; its close entry is listed once.
void noteSlot(checker& c, const std::string& path, bool withOp);
// The path under which the current function names an operation's slot;
// "" when it cannot name it.
std::string opSlot(const checker& c, const qv::ChanOp& op);
// dst gets the pointer binding of src (or of src chased), or loses its own.
void copyBindPath(checker& c, const std::string& dst, const std::string& src);
// The slot or an enclosing one is spent, maybe spent or empty, or lies
// behind a nil pointer.
bool slotDead(const checker& c, const std::string& path);

}  // namespace check::own
