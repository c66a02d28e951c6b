#include "check/own/least.h"

namespace check::own {

// Copies returned by calls are not followed yet.

// No guard moves yet: nothing is spent.

// Nothing is known of paths, carriers, bindings, vacancy, origins or moves
// yet; the path splits are plain string rules.
void clearIncoming(checker&, const std::string&) {}
std::optional<std::string> originOf(const checker&, const std::string&) { return std::nullopt; }
std::vector<chanOrigin> fieldOrigins(checker&, const std::string&) { return {}; }
std::vector<chanOrigin> withUnmovedCarrier(checker&, const std::string&, const std::vector<chanOrigin>& list) {
  return list;
}
void noteMove(checker&, int, const std::string&, bool) {}

// End of body: no channel was tracked, so nothing goes into the summary.
void noteChanParam(checker&, const std::string&, const qv::Type*) {}
void noteChanValue(checker&, const std::string&, const qv::Type*) {}
void noteFinalMoves(checker&) {}
void noteOpens(checker&) {}
void noteGuardLive(checker&) {}

// No pointer is bound yet: every path designates itself.

// No channel came in through a parameter, no origin is known.
std::vector<chanUseAt> snapshotUses(checker&, const std::string&, const typ&) { return {}; }
std::vector<chanOrigin> chanOrigins(checker&, const qv::Expr*) { return {}; }


// Struct copies carry no pointer or channel state yet.
void publishFields(checker&, const std::string&, const std::string&, std::set<std::string>&, int, const typ&) {}


// Loops pin and bind nothing yet.
void noteIncomingUse(checker&, const qv::Expr*) {}


// Stores release and remember no channel yet.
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

// Replays no channel summary yet.
bool closeCalls(checker&, qv::Pos, qv::Fn*, qv::Expr*, const std::vector<qv::Expr*>&) { return false; }

// Records no incoming channel yet.
void noteIncomingFields(checker&, qv::Expr*, const typ&) {}
// Deferred channel operations pin nothing yet.

}  // namespace check::own
