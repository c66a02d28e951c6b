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
#include "check/own/finals.h"
#include "check/own/incoming.h"
#include "check/own/op_join.h"
#include "check/own/op_prune.h"
#include "check/own/origins.h"
#include "check/own/replay.h"

namespace check {

// Pointer bindings made by an address taken at a call site, in their least
// form: no binding is made.
void noteAddr(checker& c, const std::string& key, const std::string& root, const std::string& path, qv::Pos pos,
              const val& v);

}  // namespace check

namespace check::own {

// Place paths, parameter lookups, slot vacancy, pins, element slots,
// aggregate headers, alternative targets and nil pointees that the channel
// summaries read, in their least form: paths split and join, nothing else
// is known, and nothing is recorded.
std::pair<std::string, std::string> splitSlot(const std::string& path);
std::string joinSlot(const std::string& base, const std::string& rest);
std::optional<int> paramSlot(const checker& c, const std::string& root);
std::optional<int> carrierSlot(const checker& c, const std::string& root, const std::string& rest);
std::optional<int> ownedSlot(const checker& c, const std::string& root, const std::string& rest);
bool pathCrossesPtr(const checker& c, const std::string& root, const std::string& rest);
bool reachesChan(const checker& c, const typ& t);
slot closeBase(checker& c, const qv::Expr* x);
bool untracedDeref(checker& c, const qv::Expr* x);
// An element slot of a by-value slice or map parameter.
struct elemSlot {
  int param = 0;
  std::string tail;
  std::string full;
  bool ok = false;
};
elemSlot indexSlot(const checker& c, const std::string& path);
slot indexCanon(const checker& c, const std::string& path);
void eachPtrUse(checker& c, const std::string& path, std::set<std::string>* seen,
                const std::function<void(const std::string&, const typ&)>& op);
bool pinned(const checker& c, const std::string& path);
bool slotVacant(checker& c, const std::string& path);
bool fieldDead(checker& c, const std::string& path);
bool nilPtrHop(checker& c, const std::string& path);
void noteSlot(checker& c, const std::string& path, bool withOp);
std::string opSlot(const checker& c, const qv::ChanOp& op);
void copyBindPath(checker& c, const std::string& dst, const std::string& src);
bool slotDead(checker& c, const std::string& path);
bool witnessVacant(checker& c, const std::string& path);
void noteIndexElem(checker& c, const std::string& path, bool maybe);
void applyAlts(checker& c, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args);
std::vector<std::string> aggregateHeaders(const checker& c, const std::string& path);
void reseatAlias(checker& c, const std::string& path);
void clearPathIncoming(checker& c, const std::string& path);
void recordPointee(checker& c, const std::string& ptr, const std::string& target);
void replayNil(checker& c, qv::Expr* recv, const std::vector<qv::Expr*>& args, const qv::ChanOp& op);

// End of body and parameters.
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

bool callYieldEmpty(const checker& c, const qv::Expr* x);

// Slot path of the value a call returns by copy of an argument or receiver.
slot valueCopyRootDepth(checker& c, const qv::Expr* x, int depth);

// Copies of struct values between slots.
void retargetStruct(checker& c, const std::string& dst, const std::string& src, const typ& t);
void noteCopiedZero(checker& c, const std::string& dst, const std::string& src, const typ& t);
void noteValueFrom(checker& c, const std::string& name, const std::string& src, const typ& t);
void dropNilReseat(checker& c, const std::string& dst, const std::string& src, const typ& t);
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
void eachChanField(checker& c, const std::string& path, const typ& t,
                   const std::function<void(const std::string&)>& step);
void clearChanEmpty(checker& c, const qv::Expr* target);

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
void portArgs(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args);
void portIface(checker& c, qv::Pos pos, qv::Expr* recv, const std::vector<qv::Expr*>& args);

// Guards.
void touch(checker& c, qv::Expr* x, qv::Pos pos);
bool pointeeMoved(checker& c, const qv::Expr* x);
void noteGuardField(checker& c, qv::Select* x, val& v, const typ& field);
bool chanFieldDead(checker& c, qv::Expr* x, const typ& t);
void consume(checker& c, qv::Expr* x);
// x designates a guard place of its own (a variable, a field, an element).
bool guardPlace(checker& c, const qv::Expr* x);
// The channel x designates is empty or moved, or lies behind a nil pointer.
bool vacantChan(checker& c, const qv::Expr* x);
// One of the targets a re-pointed pointer on the path may have is vacant.
bool altVacant(checker& c, const std::string& path);

// Literal arguments.
void noteLitArg(checker& c, qv::Expr* x, const typ& t);

// Channel and port sends.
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
// A deferred send or receive keeps the channel recv designates pinned.
void noteDefer(checker& c, qv::Expr* recv);
// A deferred port operation pins the channels the port x is bound to.
void pinPortDefer(checker& c, qv::Expr* x);

}  // namespace check::own
