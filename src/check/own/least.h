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

namespace check::own {

// The callee and argument (or receiver) a call returns a copy of.
struct copiedFrom {
  qv::Fn* fn = nullptr;
  qv::Expr* x = nullptr;
};
std::optional<copiedFrom> valueResult(checker& c, const qv::Expr* x);


// Threads.
// The slot x designates, its chased form or an enclosing slot is spent or
// maybe spent.
bool spent(checker& c, const qv::Expr* x);

// Path and carrier queries, bindings, vacancy, origins and moves that the
// retarget, alternative, aggregate, literal and nil-pointee code calls:
// each answers "nothing known" (a path designates itself, no parameter
// carries it, no slot is vacant, no origin is known) until its own code
// replaces it. The path splits are plain string rules.
// root before the first ".", rest after it.
std::pair<std::string, std::string> splitSlot(const std::string& path);
// head before the first "." or "[" after byte 0; rest without a leading ".".
std::pair<std::string, std::string> splitHead(const std::string& path);
// rest appended to base: directly when it begins with "[", else after ".".
std::string joinSlot(const std::string& base, const std::string& rest);
std::string chaseAlias(const checker& c, const std::string& path);
std::string paramAlias(const checker& c, const std::string& path);
std::optional<int> paramSlot(const checker& c, const std::string& root);
std::optional<int> carrierSlot(const checker& c, const std::string& root, const std::string& rest);
std::optional<int> useParam(const checker& c, const std::string& root);
bool reachesChan(const checker& c, const typ& t);
bool structReachesChan(const checker& c, const std::string& name, std::set<std::string>& visited);
slot closeBase(checker& c, const qv::Expr* x);
void clearIncoming(checker& c, const std::string& path);
std::optional<std::string> originOf(const checker& c, const std::string& path);
void copyBindPath(checker& c, const std::string& dst, const std::string& src);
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
std::string chase(const checker& c, const std::string& path);

// A value living in a temporary guard place, refused where it would be kept.
struct loose {
  val v;
  bool reported = false;
};
loose looseTemp(checker& c, qv::Pos pos, const val& v);
// Whether target lies inside the guard place of the life, so that a value
// living in that guard may be stored there.
bool sameGuard(const checker& c, const qv::Expr* target, int life);

// A channel that came in through a parameter, found under a copied value:
// its path relative to the value, and its origin.
struct chanUseAt {
  std::string rel;
  std::string origin;
};
std::vector<chanUseAt> snapshotUses(checker& c, const std::string& src, const typ& t);
std::vector<chanOrigin> chanOrigins(checker& c, const qv::Expr* x);

// Slot path of the value a call returns by copy of an argument or receiver.
slot valueCopyRootDepth(checker& c, const qv::Expr* x, int depth);

// Copies of struct values between slots.
void publishFields(checker& c, const std::string& dst, const std::string& src, std::set<std::string>& seen,
                   int depth, const typ& t);


// Loops over channels and sequences.
void noteIncomingUse(checker& c, const qv::Expr* x);
void pinLoop(checker& c, const std::string& path);

// Guards moved out of a function or into a place.
bool moveGuard(checker& c, qv::Pos pos, qv::Expr* x, const val& v);
struct moveTo {
  int depth = 0;
  std::string path;
  bool ok = false;
};
moveTo moveDest(checker& c, const qv::Expr* target);

// Channels held by the target of a store.
bool dropsChan(const checker& c, const typ& t);
void releaseTarget(checker& c, qv::Expr* target, qv::Pos pos);
void clearIncomingExpr(checker& c, const qv::Expr* target);
void noteReplaced(checker& c, const qv::Expr* target, const std::string& src, bool hasSrc, const typ& t);
void rememberChan(checker& c, const qv::Expr* target, const qv::Expr* src);

// Joins of the pointer, origin, hold and operation tables where flows
// meet. Each builds a new table and leaves its inputs as they were.
std::map<std::string, ptrSrc> joinPtr(const std::map<std::string, ptrSrc>& pre,
                                      const std::map<std::string, ptrSrc>& a,
                                      const std::map<std::string, ptrSrc>& b);
std::map<std::string, std::vector<chanOrigin>> joinChanFrom(
    const std::map<std::string, std::vector<chanOrigin>>& first,
    const std::map<std::string, std::vector<chanOrigin>>& second);
std::map<std::string, ifaceHold> joinIfaceHold(const std::map<std::string, ifaceHold>& first,
                                               const std::map<std::string, ifaceHold>& second);
std::vector<qv::ChanOp> joinOps(const std::vector<qv::ChanOp>& first, const std::vector<qv::ChanOp>& second);
std::map<std::string, int> joinReseat(const std::map<std::string, int>& pre, const std::map<std::string, int>& a,
                                      const std::map<std::string, int>& b);
std::map<std::string, ptrBind> joinBinds(const std::map<std::string, ptrBind>& pre,
                                         const std::map<std::string, ptrBind>& a,
                                         const std::map<std::string, ptrBind>& b);

// Call sites.
// Whether the channel the call returns may be empty.
bool closeCalls(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args);

// Guards.
void touch(checker& c, qv::Expr* x, qv::Pos pos);
bool pointeeMoved(checker& c, const qv::Expr* x);
void consume(checker& c, qv::Expr* x);
// x designates a guard place of its own (a variable, a field, an element).
bool guardPlace(checker& c, const qv::Expr* x);

// Channel and port sends.
// Records the channels that came in through parameters under a sent guard.
void noteIncomingFields(checker& c, qv::Expr* x, const typ& t);

// Defers.
// A deferred send or receive keeps the channel recv designates pinned.
void noteDefer(checker& c, qv::Expr* recv);

}  // namespace check::own
