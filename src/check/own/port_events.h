// Where a port could outlive its channel: links, returns, moves of linked
// channels, calls, threads and deferred port operations.
#pragma once

#include <string>
#include <vector>

#include "check/checker.h"
#include "check/expr.h"

namespace check::own {

// The type recorded on an expression node; none for literals and others.
typ exprTyp(const checker& c, const qv::Expr* x);

// A store into a port place that links it to a channel or copies another
// port; true when the store was handled.
bool assignPort(checker& c, qv::Assign* a, qv::Expr* src, const typ& target, const typ& value);
// A returned value whose ports would outlive their channels; true when it
// reported.
bool portLeave(checker& c, qv::Pos pos, qv::Expr* x, const typ& t);
// The channel x moves to a home at depth (unknown when undetermined); the
// ports linked to it follow it to newName, or the move is refused.
void moveLinked(checker& c, qv::Pos pos, qv::Expr* x, int depth, bool undetermined, const std::string& newName);
// The ports handed to a callee it may keep.
// The home of a channel stored through the dereference target, when its
// pointer is bound to a named slot: depth and indirect of that slot, and
// the variable's name when the slot is a whole variable.
void linkHome(checker& c, const qv::Expr* target, int& depth, bool& indirect, std::string& name);
// The channel x is sent over ch, a channel or a port whose channel lives at
// depth (or at an undetermined place). Into a local channel of the body (ch
// itself, or the one the port ch is linked to) the ports linked to x follow
// it there, unless that home is declared deeper than one of them; into any
// other home x leaves the body's variables, and a port still linked to it
// is refused, as for a move into a callee.
void sendLinked(checker& c, qv::Pos pos, qv::Expr* x, qv::Expr* ch, int depth, bool undetermined);
// A guard received at pos from from (a channel, or a port): when a linked
// channel was sent into one it receives from, the received value may be
// that channel. Bound by a declaration of the same block as the ports
// (the let whose value node is), the ports may then be linked to the new
// variable too; anywhere else the receive is refused.
void recvLinked(checker& c, qv::Pos pos, const qv::Expr* node, qv::Expr* from);
void portArgs(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args);
// An interface method call: every port passed counts as kept.
void portIface(checker& c, qv::Pos pos, qv::Expr* recv, const std::vector<qv::Expr*>& args);
void passPort(checker& c, qv::Pos pos, qv::Expr* x, bool keep);
// A port handed to a thread: its channel is pinned where the thread runs.
void passThread(checker& c, qv::Pos pos, qv::Expr* x);
// A deferred send or receive on the port x pins the channels it is linked to.
void pinPortDefer(checker& c, qv::Expr* x);

}  // namespace check::own
