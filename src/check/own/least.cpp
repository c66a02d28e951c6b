#include "check/own/least.h"

namespace check::own {

// No guard moves yet: nothing is spent.
bool spent(checker&, const qv::Expr*) { return false; }

// Element slots of parameters are not told apart yet: no path has a
// canonical element form.
slot indexCanon(const checker&, const std::string&) { return {}; }
bool keepIndexPath(const checker&, const std::string&) { return false; }
indexAt indexSlot(const checker&, const std::string&) { return {}; }

// End of body: no channel was tracked, so nothing goes into the summary.
void noteChanParam(checker&, const std::string&, const qv::Type*) {}
void noteChanValue(checker&, const std::string&, const qv::Type*) {}
void noteFinalMoves(checker&) {}
void noteOpens(checker&) {}
void noteGuardLive(checker&) {}
void noteRetargets(checker&) {}

// No pointer is bound yet: every path designates itself.
std::string chase(const checker&, const std::string& path) { return path; }
std::string canonIndex(const checker&, const std::string& path) { return path; }

// No temporary guard places yet: every value passes.
loose looseTemp(checker&, qv::Pos, const val& v) { return {v, false}; }
// No target is known to lie inside a guard: a value living in a guard is
// refused wherever it is stored.
bool sameGuard(const checker&, const qv::Expr*, int) { return false; }

// No channel came in through a parameter, no origin is known.
std::vector<chanUseAt> snapshotUses(checker&, const std::string&, const typ&) { return {}; }
std::vector<chanOrigin> chanOrigins(checker&, const qv::Expr*) { return {}; }

// Call results are not traced back to their arguments yet.
slot valueCopyRootDepth(checker&, const qv::Expr*, int) { return {}; }

// Struct copies carry no pointer or channel state yet.
void retargetStruct(checker&, const std::string&, const std::string&, const typ&) {}
void noteValueFrom(checker&, const std::string&, const std::string&, const typ&) {}
void publishFields(checker&, const std::string&, const std::string&, std::set<std::string>&, int, const typ&) {}

// Aggregates alias nothing yet.
void aliasAggregate(checker&, const std::string&, const qv::Expr*, const typ&) {}
void bindLitElems(checker&, const std::string&, const qv::Expr*) {}
void bindLitZeros(checker&, const std::string&, const qv::Expr*) {}

// Loops pin and bind nothing yet.
void noteIncomingUse(checker&, const qv::Expr*) {}
void pinLoop(checker&, const std::string&) {}
void bindLoopElem(checker&, const std::string&, const qv::Expr*, const typ&) {}

// Guards do not move yet.
bool moveGuard(checker&, qv::Pos, qv::Expr*, const val&) { return false; }
moveTo moveDest(checker&, const qv::Expr*) { return {}; }

// Stores release and remember no channel yet.
bool dropsChan(const checker&, const typ&) { return false; }
void releaseTarget(checker&, qv::Expr*, qv::Pos) {}
void clearIncomingExpr(checker&, const qv::Expr*) {}
void noteReplaced(checker&, const qv::Expr*, const std::string&, bool, const typ&) {}
void rememberChan(checker&, const qv::Expr*, const qv::Expr*) {}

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
std::vector<qv::ChanOp> joinOps(const std::vector<qv::ChanOp>& first, const std::vector<qv::ChanOp>&) {
  return first;
}
std::map<std::string, int> joinReseat(const std::map<std::string, int>& pre, const std::map<std::string, int>&,
                                      const std::map<std::string, int>&) {
  return pre;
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

// Replays no channel summary yet.
bool closeCalls(checker&, qv::Pos, qv::Fn*, qv::Expr*, const std::vector<qv::Expr*>&) { return false; }

// No guard moves yet: nothing is ever spent.
void touch(checker&, qv::Expr*, qv::Pos) {}
// No guard moves yet.
bool pointeeMoved(checker&, const qv::Expr*) { return false; }
// Moves nothing yet.
void consume(checker&, qv::Expr*) {}
// No guard places yet.
bool guardPlace(checker&, const qv::Expr*) { return false; }
// Re-pointed pointers have no alternative targets yet.
bool altVacant(checker&, const std::string&) { return false; }
// Literal arguments get no element bindings yet.
void noteLitArg(checker&, qv::Expr*, const typ&) {}
// Records no incoming channel yet.
void noteIncomingFields(checker&, qv::Expr*, const typ&) {}
// Deferred channel operations pin nothing yet.
void noteDefer(checker&, qv::Expr*) {}

}  // namespace check::own
