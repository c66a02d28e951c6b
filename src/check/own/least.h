// The ownership hooks that the body driver and the statement checks call,
// in the form they have until the channel analysis fills them in: each
// records nothing and answers "nothing known", so a body checks as plain
// typed code. Each is replaced in place by its real version later.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "check/checker.h"
#include "check/expr.h"
#include "check/own/slots.h"

namespace check::own {

// The callee and argument (or receiver) a call returns a copy of.



// Threads.
// The slot x designates, its chased form or an enclosing slot is spent or
// maybe spent.

// Path and carrier queries, bindings, vacancy, origins and moves that the
// retarget, alternative, aggregate, literal and nil-pointee code calls:
// each answers "nothing known" (a path designates itself, no parameter
// carries it, no slot is vacant, no origin is known) until its own code
// replaces it. The path splits are plain string rules.
// root before the first ".", rest after it.
// head before the first "." or "[" after byte 0; rest without a leading ".".
// rest appended to base: directly when it begins with "[", else after ".".
void clearIncoming(checker& c, const std::string& path);
std::optional<std::string> originOf(const checker& c, const std::string& path);
std::vector<chanOrigin> fieldOrigins(checker& c, const std::string& path);
std::vector<chanOrigin> withUnmovedCarrier(checker& c, const std::string& path, const std::vector<chanOrigin>& list);
void noteMove(checker& c, int param, const std::string& path, bool maybe);

// End of body and parameters.
void noteChanParam(checker& c, const std::string& name, const qv::Type* t);
void noteChanValue(checker& c, const std::string& name, const qv::Type* t);
void noteFinalMoves(checker& c);
void noteOpens(checker& c);
void noteGuardLive(checker& c);

// The slot a path designates after following pointer bindings.

// A channel that came in through a parameter, found under a copied value:
// its path relative to the value, and its origin.
struct chanUseAt {
  std::string rel;
  std::string origin;
};
std::vector<chanUseAt> snapshotUses(checker& c, const std::string& src, const typ& t);
std::vector<chanOrigin> chanOrigins(checker& c, const qv::Expr* x);

// Slot path of the value a call returns by copy of an argument or receiver.

// Copies of struct values between slots.
void publishFields(checker& c, const std::string& dst, const std::string& src, std::set<std::string>& seen,
                   int depth, const typ& t);


// Loops over channels and sequences.
void noteIncomingUse(checker& c, const qv::Expr* x);

// Guards moved out of a function or into a place.

// Channels held by the target of a store.
void clearIncomingExpr(checker& c, const qv::Expr* target);
void noteReplaced(checker& c, const qv::Expr* target, const std::string& src, bool hasSrc, const typ& t);
void rememberChan(checker& c, const qv::Expr* target, const qv::Expr* src);

// Joins of the pointer, origin, hold and operation tables where flows
// meet. Each builds a new table and leaves its inputs as they were.
std::vector<qv::ChanOp> joinOps(const std::vector<qv::ChanOp>& first, const std::vector<qv::ChanOp>& second);
std::map<std::string, int> joinReseat(const std::map<std::string, int>& pre, const std::map<std::string, int>& a,
                                      const std::map<std::string, int>& b);

// Call sites.
// Whether the channel the call returns may be empty.
bool closeCalls(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args);

// Guards.

// Channel and port sends.
// Records the channels that came in through parameters under a sent guard.
void noteIncomingFields(checker& c, qv::Expr* x, const typ& t);

// Defers.

}  // namespace check::own
