#include "check/own/least.h"

namespace check::own {

// Copies returned by calls are not followed yet.
std::optional<copiedFrom> valueResult(checker&, const qv::Expr*) { return std::nullopt; }

// No guard moves yet: nothing is spent.
bool spent(checker&, const qv::Expr*) { return false; }

// Nothing is known of paths, carriers, bindings, vacancy, origins or moves
// yet; the path splits are plain string rules.
std::pair<std::string, std::string> splitSlot(const std::string& path) {
  const std::size_t dot = path.find('.');
  if (dot == std::string::npos) return {path, {}};
  return {path.substr(0, dot), path.substr(dot + 1)};
}
std::pair<std::string, std::string> splitHead(const std::string& path) {
  const std::size_t at = path.find_first_of(".[");
  if (at == std::string::npos || at == 0) return {path, {}};
  return {path.substr(0, at), path.substr(path[at] == '.' ? at + 1 : at)};
}
std::string joinSlot(const std::string& base, const std::string& rest) {
  if (rest.empty()) return base;
  if (rest[0] == '[') return base + rest;
  return base + "." + rest;
}
std::string chaseAlias(const checker&, const std::string& path) { return path; }
std::string paramAlias(const checker&, const std::string& path) { return path; }
std::optional<int> paramSlot(const checker&, const std::string&) { return std::nullopt; }
std::optional<int> carrierSlot(const checker&, const std::string&, const std::string&) { return std::nullopt; }
std::optional<int> useParam(const checker&, const std::string&) { return std::nullopt; }
bool reachesChan(const checker&, const typ&) { return false; }
bool structReachesChan(const checker&, const std::string&, std::set<std::string>&) { return false; }
slot closeBase(checker&, const qv::Expr*) { return {}; }
void clearIncoming(checker&, const std::string&) {}
std::optional<std::string> originOf(const checker&, const std::string&) { return std::nullopt; }
void copyBindPath(checker&, const std::string&, const std::string&) {}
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
std::string chase(const checker&, const std::string& path) { return path; }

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
void publishFields(checker&, const std::string&, const std::string&, std::set<std::string>&, int, const typ&) {}


// Loops pin and bind nothing yet.
void noteIncomingUse(checker&, const qv::Expr*) {}
void pinLoop(checker&, const std::string&) {}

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
// Records no incoming channel yet.
void noteIncomingFields(checker&, qv::Expr*, const typ&) {}
// Deferred channel operations pin nothing yet.
void noteDefer(checker&, qv::Expr*) {}

}  // namespace check::own
