// Channels that must stay where they are for a while: pending deferred
// operations, for-in loops over them; the destination a move carries the
// pending operations to.
#pragma once

#include <string>
#include <vector>

#include "check/checker.h"

namespace check::own {

// A deferred send or receive keeps the channel recv designates pinned
// until its block ends; the chased slot pinned, "" when none.
std::string noteDefer(checker& c, qv::Expr* recv);
// A deferred call runs when its block ends: every caller slot its summary
// uses, reads or moves stays pinned until then, as a loop pins the
// channel it iterates. recv and args as the call passes them.
void pinDeferCall(checker& c, const qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args);
// The smallest depth of a pending defer on the slot or a field under it.
struct deferAt {
  int depth = 0;
  bool ok = false;
};
deferAt deferMatch(const checker& c, const std::string& path);
// A pending defer forbids moving the slot now.
bool deferDies(const checker& c, const std::string& path);
// The slot, or a field under it, is borrowed, held, pinned by a loop or
// has a pending defer.
bool pinned(const checker& c, const std::string& path);
// The slot, chased, or a field under it is lent to a thread, iterated by
// a loop, or held while a send's argument is checked.
bool borrowLive(const checker& c, const std::string& path);
// A for-in over a channel keeps it pinned until the loop ends.
void pinLoop(checker& c, const std::string& path);
// A for-in over a channel reached through a pointer (or a call's pointer
// result) pins the channel it points to, when the body knows which.
void pinLoopThrough(checker& c, qv::Expr* seq);
// The pending defers on from, and on fields under it, follow it to to.
void transferDefer(checker& c, const std::string& from, const std::string& to);
// The declaration depth of x's root variable.
struct depthAt {
  int depth = 0;
  bool ok = false;
};
depthAt destOf(const checker& c, const qv::Expr* x);
// The depth and slot a value assigned to target moves into.
struct moveTo {
  int depth = 0;
  std::string path;
  bool ok = false;
};
moveTo moveDest(checker& c, const qv::Expr* target);

}  // namespace check::own
