#include "check/own/least.h"

namespace check {

void noteAddr(checker&, const std::string&, const std::string&, const std::string&, qv::Pos, const val&) {}

}  // namespace check

namespace check::own {

// A path splits at its first "."; a suffix joins directly when it starts an
// element step, else after a ".".
std::pair<std::string, std::string> splitSlot(const std::string& path) {
  const std::size_t dot = path.find('.');
  if (dot == std::string::npos) return {path, {}};
  return {path.substr(0, dot), path.substr(dot + 1)};
}
std::string joinSlot(const std::string& base, const std::string& rest) {
  if (rest.empty()) return base;
  if (rest.front() == '[') return base + rest;
  return base + "." + rest;
}
// No path is known to reach the caller's storage, and no type a channel.
std::optional<int> paramSlot(const checker&, const std::string&) { return std::nullopt; }
std::optional<int> carrierSlot(const checker&, const std::string&, const std::string&) { return std::nullopt; }
std::optional<int> ownedSlot(const checker&, const std::string&, const std::string&) { return std::nullopt; }
bool pathCrossesPtr(const checker&, const std::string&, const std::string&) { return false; }
bool reachesChan(const checker&, const typ&) { return false; }
// Arguments are not traced to caller slots yet.
slot closeBase(checker&, const qv::Expr*) { return {}; }
bool untracedDeref(checker&, const qv::Expr*) { return false; }
// No element slot or pointer-reached channel is known.
elemSlot indexSlot(const checker&, const std::string&) { return {}; }
slot indexCanon(const checker&, const std::string&) { return {}; }
void eachPtrUse(checker&, const std::string&, std::set<std::string>*,
                const std::function<void(const std::string&, const typ&)>&) {}
// Nothing is pinned, vacant, dead or behind a nil pointer.
bool pinned(const checker&, const std::string&) { return false; }
bool slotVacant(checker&, const std::string&) { return false; }
bool fieldDead(checker&, const std::string&) { return false; }
bool nilPtrHop(checker&, const std::string&) { return false; }
// Spends of caller slots are not recorded; no operation names a slot.
void noteSlot(checker&, const std::string&, bool) {}
std::string opSlot(const checker&, const qv::ChanOp&) { return {}; }
void copyBindPath(checker&, const std::string&, const std::string&) {}
bool slotDead(checker&, const std::string&) { return false; }
// Alternatives, aggregate headers and nil pointees are not tracked.
bool witnessVacant(checker&, const std::string&) { return false; }
void noteIndexElem(checker&, const std::string&, bool) {}
void applyAlts(checker&, qv::Fn*, qv::Expr*, const std::vector<qv::Expr*>&) {}
std::vector<std::string> aggregateHeaders(const checker&, const std::string&) { return {}; }
void reseatAlias(checker&, const std::string&) {}
void clearPathIncoming(checker&, const std::string&) {}
void recordPointee(checker&, const std::string&, const std::string&) {}
void replayNil(checker&, qv::Expr*, const std::vector<qv::Expr*>&, const qv::ChanOp&) {}

// End of body: no channel was tracked, so nothing goes into the summary.
void noteRetargets(checker&) {}

// No pointer is bound yet: every path designates itself.
std::string chase(const checker&, const std::string& path) { return path; }
std::string canonIndex(const checker&, const std::string& path) { return path; }

// No temporary guard places yet: every value passes.
loose looseTemp(checker&, qv::Pos, const val& v) { return {v, false}; }

// No channel came in through a parameter, no origin is known.
bool callYieldEmpty(const checker&, const qv::Expr*) { return false; }

// Call results are not traced back to their arguments yet.
slot valueCopyRootDepth(checker&, const qv::Expr*, int) { return {}; }

// Struct copies carry no pointer or channel state yet.
void retargetStruct(checker&, const std::string&, const std::string&, const typ&) {}
void noteCopiedZero(checker&, const std::string&, const std::string&, const typ&) {}
void noteValueFrom(checker&, const std::string&, const std::string&, const typ&) {}
void dropNilReseat(checker&, const std::string&, const std::string&, const typ&) {}
void carryChanFields(checker&, const std::string&, const std::string&, const typ&) {}

// Aggregates alias nothing yet.
void aliasAggregate(checker&, const std::string&, const qv::Expr*, const typ&) {}
void bindLitElems(checker&, const std::string&, const qv::Expr*) {}
void bindLitZeros(checker&, const std::string&, const qv::Expr*) {}

// Zero values mark no channel empty yet.
void markChanEmpty(checker&, const std::string&, const typ&) {}

// Ports have no owners yet: nothing is linked, kept or refused.
void carryPorts(checker&, qv::Pos, qv::Expr*, qv::Expr*, const typ&) {}
bool portLeave(checker&, qv::Pos, qv::Expr*, const typ&) { return false; }
void moveLinked(checker&, qv::Pos, qv::Expr*, int, bool, const std::string&) {}
portAt portKey(checker&, const qv::Expr*) { return {}; }
bool hasPortSeen(const checker&, std::set<std::string>&, const typ&) { return false; }

// Loops pin and bind nothing yet.
void pinLoop(checker&, const std::string&) {}
void bindLoopElem(checker&, const std::string&, const qv::Expr*, const typ&) {}

// Guards do not move yet.
bool moveGuard(checker&, qv::Pos, qv::Expr*, const val&) { return false; }
moveTo moveDest(checker&, const qv::Expr*) { return {}; }

// Stores release and remember no channel yet.
bool dropsChan(const checker&, const typ&) { return false; }
void releaseTarget(checker&, qv::Expr*, qv::Pos) {}
void eachChanField(checker&, const std::string&, const typ&, const std::function<void(const std::string&)>&) {}
void clearChanEmpty(checker&, const qv::Expr*) {}

// Nothing re-points pointers, records origins or holds, or orders channel
// operations yet, so the tables joined here hold what their first side
// holds; the re-pointings of a branch become no alternatives.
std::map<std::string, ptrSrc> joinPtr(const std::map<std::string, ptrSrc>& pre, const std::map<std::string, ptrSrc>&,
                                      const std::map<std::string, ptrSrc>&) {
  return pre;
}
std::map<std::string, std::vector<chanOrigin>> joinChanFrom(
    const std::map<std::string, std::vector<chanOrigin>>& first,
    const std::map<std::string, std::vector<chanOrigin>>&) {
  return first;
}
std::map<std::string, ifaceHold> joinIfaceHold(const std::map<std::string, ifaceHold>& first,
                                               const std::map<std::string, ifaceHold>&) {
  return first;
}
std::map<std::string, ptrBind> joinBinds(const std::map<std::string, ptrBind>& pre,
                                         const std::map<std::string, ptrBind>&,
                                         const std::map<std::string, ptrBind>&) {
  return pre;
}
void keepArmRetargets(checker&, const std::map<std::string, ptrSrc>&, const std::map<std::string, ptrSrc>&) {}
void keepJoinRetargets(checker&, const std::map<std::string, ptrSrc>&, const std::map<std::string, ptrSrc>&,
                       const std::map<std::string, ptrSrc>&) {}

// Pointer stores record no re-pointing yet.
std::string notePtrFrom(checker&, const std::string&, const std::string&) { return {}; }
void publishPointee(checker&, const std::string&, const std::string&, const typ&) {}
void noteNilPointeeValue(checker&, const std::string&, const std::string&, const typ&) {}
void reseatListed(checker&, const std::string&, const std::string&) {}

// Records no kept port yet.
void portArgs(checker&, qv::Pos, qv::Fn*, qv::Expr*, const std::vector<qv::Expr*>&) {}
// Records no kept port yet.
void portIface(checker&, qv::Pos, qv::Expr*, const std::vector<qv::Expr*>&) {}

// No guard moves yet: nothing is ever spent.
void touch(checker&, qv::Expr*, qv::Pos) {}
// No guard moves yet.
bool pointeeMoved(checker&, const qv::Expr*) { return false; }
// Gives no guard field its place yet.
void noteGuardField(checker&, qv::Select*, val&, const typ&) {}
// No guard moves yet.
bool chanFieldDead(checker&, qv::Expr*, const typ&) { return false; }
// Moves nothing yet.
void consume(checker&, qv::Expr*) {}
// No guard places yet.
bool guardPlace(checker&, const qv::Expr*) { return false; }
// No slot is known to be empty or moved yet.
bool vacantChan(checker&, const qv::Expr*) { return false; }
// Re-pointed pointers have no alternative targets yet.
bool altVacant(checker&, const std::string&) { return false; }
// Literal arguments get no element bindings yet.
void noteLitArg(checker&, qv::Expr*, const typ&) {}
// Channel places are not followed yet.
chanAt chanPlace(checker&, qv::Expr*) { return {}; }
// Port links are not followed yet: every send target may reach a channel.
bool portLinked(checker&, qv::Expr*) { return true; }
// Checks no port inside a sent value yet.
void portSend(checker&, qv::Pos, qv::Expr*, qv::Expr*, const typ&) {}
// Port owners are not recorded yet.
std::string sourceOwner(checker&, const qv::Expr*) { return {}; }
// Deferred channel operations pin nothing yet.
void noteDefer(checker&, qv::Expr*) {}
void pinPortDefer(checker&, qv::Expr*) {}

}  // namespace check::own
