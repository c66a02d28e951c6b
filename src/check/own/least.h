// The ownership hooks that the body driver and the statement checks call,
// in the form they have until the channel analysis fills them in: each
// records nothing and answers "nothing known", so a body checks as plain
// typed code. Each is replaced in place by its real version later.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "check/checker.h"
#include "check/expr.h"

namespace check::own {

// Threads.
// The slot x designates, its chased form or an enclosing slot is spent or
// maybe spent.
bool spent(checker& c, const qv::Expr* x);

// Element slots of aggregate parameters.
// The canonical element form of a path, when it has one.
slot indexCanon(const checker& c, const std::string& path);
// The path names an element slot below a local aggregate root.
bool keepIndexPath(const checker& c, const std::string& path);
// The parameter and the tail from its first "[]" of an element slot.
struct indexAt {
  int param = 0;
  std::string tail;
  std::string full;
  bool ok = false;
};
indexAt indexSlot(const checker& c, const std::string& path);

// End of body and parameters.
void noteChanParam(checker& c, const std::string& name, const qv::Type* t);
void noteChanValue(checker& c, const std::string& name, const qv::Type* t);
void noteFinalMoves(checker& c);
void noteOpens(checker& c);
void noteGuardLive(checker& c);
void noteRetargets(checker& c);

// The slot a path designates after following pointer bindings.
std::string chase(const checker& c, const std::string& path);
// The canonical key under which a pointer target is bound.
std::string canonIndex(const checker& c, const std::string& path);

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
void retargetStruct(checker& c, const std::string& dst, const std::string& src, const typ& t);
void noteValueFrom(checker& c, const std::string& name, const std::string& src, const typ& t);
void publishFields(checker& c, const std::string& dst, const std::string& src, std::set<std::string>& seen,
                   int depth, const typ& t);

// Aggregates and literals.
void aliasAggregate(checker& c, const std::string& name, const qv::Expr* x, const typ& t);
void bindLitElems(checker& c, const std::string& name, const qv::Expr* x);
void bindLitZeros(checker& c, const std::string& name, const qv::Expr* x);

// Loops over channels and sequences.
void noteIncomingUse(checker& c, const qv::Expr* x);
void pinLoop(checker& c, const std::string& path);
void bindLoopElem(checker& c, const std::string& name, const qv::Expr* seq, const typ& elem);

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
// Re-pointings made in a branch or loop body, kept as alternatives; called
// once retargets holds the merged table.
void keepArmRetargets(checker& c, const std::map<std::string, ptrSrc>& pre,
                      const std::map<std::string, ptrSrc>& branch);
void keepJoinRetargets(checker& c, const std::map<std::string, ptrSrc>& pre, const std::map<std::string, ptrSrc>& a,
                       const std::map<std::string, ptrSrc>& b);

// Pointers re-pointed by a store.
std::string notePtrFrom(checker& c, const std::string& dst, const std::string& src);
void publishPointee(checker& c, const std::string& dst, const std::string& src, const typ& t);
void noteNilPointeeValue(checker& c, const std::string& dst, const std::string& src, const typ& t);
void reseatListed(checker& c, const std::string& path, const std::string& key);

// Call sites.
// Whether the channel the call returns may be empty.
bool closeCalls(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args);

// Guards.
void touch(checker& c, qv::Expr* x, qv::Pos pos);
bool pointeeMoved(checker& c, const qv::Expr* x);
void consume(checker& c, qv::Expr* x);
// x designates a guard place of its own (a variable, a field, an element).
bool guardPlace(checker& c, const qv::Expr* x);
// One of the targets a re-pointed pointer on the path may have is vacant.
bool altVacant(checker& c, const std::string& path);

// Literal arguments.
void noteLitArg(checker& c, qv::Expr* x, const typ& t);

// Channel and port sends.
// Records the channels that came in through parameters under a sent guard.
void noteIncomingFields(checker& c, qv::Expr* x, const typ& t);

// Defers.
// A deferred send or receive keeps the channel recv designates pinned.
void noteDefer(checker& c, qv::Expr* recv);

}  // namespace check::own
