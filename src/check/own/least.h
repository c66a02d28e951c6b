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

// End of body and parameters.
void noteChanParam(checker& c, const std::string& name, const qv::Type* t);
void noteChanValue(checker& c, const std::string& name, const qv::Type* t);
void noteFinalMoves(checker& c);
void noteOpens(checker& c);
void noteGuardLive(checker& c);
void noteRetargets(checker& c);

// The slot a path designates after following pointer bindings.
// The canonical key under which a pointer target is bound.
std::string canonIndex(const checker& c, const std::string& path);


// A channel that came in through a parameter, found under a copied value:
// its path relative to the value, and its origin.
struct chanUseAt {
  std::string rel;
  std::string origin;
};
std::vector<chanUseAt> snapshotUses(checker& c, const std::string& src, const typ& t);
std::vector<chanOrigin> chanOrigins(checker& c, const qv::Expr* x);
bool callYieldEmpty(const checker& c, const qv::Expr* x);

// Slot path of the value a call returns by copy of an argument or receiver.

// Copies of struct values between slots.
void retargetStruct(checker& c, const std::string& dst, const std::string& src, const typ& t);
void noteCopiedZero(checker& c, const std::string& dst, const std::string& src, const typ& t);
void noteValueFrom(checker& c, const std::string& name, const std::string& src, const typ& t);
void dropNilReseat(checker& c, const std::string& dst, const std::string& src, const typ& t);
void publishFields(checker& c, const std::string& dst, const std::string& src, std::set<std::string>& seen,
                   int depth, const typ& t);
void carryChanFields(checker& c, const std::string& dst, const std::string& src, const typ& t);

// Aggregates and literals.
void aliasAggregate(checker& c, const std::string& name, const qv::Expr* x, const typ& t);
void bindLitElems(checker& c, const std::string& name, const qv::Expr* x);
void bindLitZeros(checker& c, const std::string& name, const qv::Expr* x);

// Zero values.
void markChanEmpty(checker& c, const std::string& name, const typ& t);

// Ports.
void carryPorts(checker& c, qv::Pos pos, qv::Expr* dst, qv::Expr* src, const typ& t);
bool portLeave(checker& c, qv::Pos pos, qv::Expr* x, const typ& t);
void moveLinked(checker& c, qv::Pos pos, qv::Expr* x, int depth, bool undetermined, const std::string& newName);
// The key of a place in the port owner table.
struct portAt {
  std::string key;
  bool indirect = true;
  int depth = 0;
  bool ok = false;
};
portAt portKey(checker& c, const qv::Expr* x);
bool hasPortSeen(const checker& c, std::set<std::string>& seen, const typ& t);

// Loops over channels and sequences.
void noteIncomingUse(checker& c, const qv::Expr* x);
void bindLoopElem(checker& c, const std::string& name, const qv::Expr* seq, const typ& elem);

// Guards moved out of a function or into a place.

// Channels held by the target of a store.
void eachChanField(checker& c, const std::string& path, const typ& t,
                   const std::function<void(const std::string&)>& step);
void clearChanEmpty(checker& c, const qv::Expr* target);
void clearIncomingExpr(checker& c, const qv::Expr* target);
void noteReplaced(checker& c, const qv::Expr* target, const std::string& src, bool hasSrc, const typ& t);
void rememberChan(checker& c, const qv::Expr* target, const qv::Expr* src);

// Joins of the pointer, origin, hold and operation tables where flows
// meet. Each builds a new table and leaves its inputs as they were.
std::vector<qv::ChanOp> joinOps(const std::vector<qv::ChanOp>& first, const std::vector<qv::ChanOp>& second);
std::map<std::string, int> joinReseat(const std::map<std::string, int>& pre, const std::map<std::string, int>& a,
                                      const std::map<std::string, int>& b);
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
void portArgs(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args);
void portIface(checker& c, qv::Pos pos, qv::Expr* recv, const std::vector<qv::Expr*>& args);
// Whether the channel the call returns may be empty.
bool closeCalls(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args);

// Guards.
void noteGuardField(checker& c, qv::Select* x, val& v, const typ& field);
bool chanFieldDead(checker& c, qv::Expr* x, const typ& t);
// The channel x designates is empty or moved, or lies behind a nil pointer.
bool vacantChan(checker& c, const qv::Expr* x);
// One of the targets a re-pointed pointer on the path may have is vacant.
bool altVacant(checker& c, const std::string& path);

// Literal arguments.
void noteLitArg(checker& c, qv::Expr* x, const typ& t);

// Channel and port sends.
// Records the channels that came in through parameters under a sent guard.
void noteIncomingFields(checker& c, qv::Expr* x, const typ& t);
// The depth of the channel that x sends into, and whether it is unknown.
struct chanAt {
  int depth = 0;
  bool undetermined = true;
};
chanAt chanPlace(checker& c, qv::Expr* x);
// x is linked to some channel.
bool portLinked(checker& c, qv::Expr* x);
// The ports inside v (of type t), sent through ch, may not outlive their
// channels there.
void portSend(checker& c, qv::Pos pos, qv::Expr* ch, qv::Expr* v, const typ& t);
// The owner label of the port x designates; "" when none is known.
std::string sourceOwner(checker& c, const qv::Expr* x);

// Defers.
// A deferred port operation pins the channels the port x is bound to.
void pinPortDefer(checker& c, qv::Expr* x);

}  // namespace check::own
