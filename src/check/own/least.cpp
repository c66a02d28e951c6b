#include "check/own/least.h"

namespace check::own {

// End of body: no channel was tracked, so nothing goes into the summary.
void noteChanParam(checker&, const std::string&, const qv::Type*) {}
void noteChanValue(checker&, const std::string&, const qv::Type*) {}
void noteFinalMoves(checker&) {}
void noteOpens(checker&) {}
void noteGuardLive(checker&) {}
void noteRetargets(checker&) {}

// No pointer is bound yet: every path designates itself.
std::string canonIndex(const checker&, const std::string& path) { return path; }


// No channel came in through a parameter, no origin is known.
std::vector<chanUseAt> snapshotUses(checker&, const std::string&, const typ&) { return {}; }
std::vector<chanOrigin> chanOrigins(checker&, const qv::Expr*) { return {}; }
bool callYieldEmpty(const checker&, const qv::Expr*) { return false; }


// Struct copies carry no pointer or channel state yet.
void retargetStruct(checker&, const std::string&, const std::string&, const typ&) {}
void noteCopiedZero(checker&, const std::string&, const std::string&, const typ&) {}
void noteValueFrom(checker&, const std::string&, const std::string&, const typ&) {}
void dropNilReseat(checker&, const std::string&, const std::string&, const typ&) {}
void publishFields(checker&, const std::string&, const std::string&, std::set<std::string>&, int, const typ&) {}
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
void noteIncomingUse(checker&, const qv::Expr*) {}
void bindLoopElem(checker&, const std::string&, const qv::Expr*, const typ&) {}


// Stores release and remember no channel yet.
void eachChanField(checker&, const std::string&, const typ&, const std::function<void(const std::string&)>&) {}
void clearChanEmpty(checker&, const qv::Expr*) {}
void clearIncomingExpr(checker&, const qv::Expr*) {}
void noteReplaced(checker&, const qv::Expr*, const std::string&, bool, const typ&) {}
void rememberChan(checker&, const qv::Expr*, const qv::Expr*) {}

// Nothing re-points pointers, records origins or holds, or orders channel
// operations yet, so the tables joined here hold what their first side
// holds; the re-pointings of a branch become no alternatives.
std::vector<qv::ChanOp> joinOps(const std::vector<qv::ChanOp>& first, const std::vector<qv::ChanOp>&) {
  return first;
}
std::map<std::string, int> joinReseat(const std::map<std::string, int>& pre, const std::map<std::string, int>&,
                                      const std::map<std::string, int>&) {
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
// Replays no channel summary yet.
bool closeCalls(checker&, qv::Pos, qv::Fn*, qv::Expr*, const std::vector<qv::Expr*>&) { return false; }

// Gives no guard field its place yet.
void noteGuardField(checker&, qv::Select*, val&, const typ&) {}
// No guard moves yet.
bool chanFieldDead(checker&, qv::Expr*, const typ&) { return false; }
// No slot is known to be empty or moved yet.
bool vacantChan(checker&, const qv::Expr*) { return false; }
// Re-pointed pointers have no alternative targets yet.
bool altVacant(checker&, const std::string&) { return false; }
// Literal arguments get no element bindings yet.
void noteLitArg(checker&, qv::Expr*, const typ&) {}
// Records no incoming channel yet.
void noteIncomingFields(checker&, qv::Expr*, const typ&) {}
// Channel places are not followed yet.
chanAt chanPlace(checker&, qv::Expr*) { return {}; }
// Port links are not followed yet: every send target may reach a channel.
bool portLinked(checker&, qv::Expr*) { return true; }
// Checks no port inside a sent value yet.
void portSend(checker&, qv::Pos, qv::Expr*, qv::Expr*, const typ&) {}
// Port owners are not recorded yet.
std::string sourceOwner(checker&, const qv::Expr*) { return {}; }
// Deferred channel operations pin nothing yet.
void pinPortDefer(checker&, qv::Expr*) {}

}  // namespace check::own
