#include "check/least_calls.h"

namespace check {

// Only the value's own place counts: bindings and call summaries are not
// followed yet.
pointTo pointAtFollow(checker&, qv::Expr*, int, const val& v) {
  if (v.life != 0) return {v.life, v.aref, false};
  return {0, -1, v.local};
}

// Records no kept port yet.
void portArgs(checker&, qv::Pos, qv::Fn*, qv::Expr*, const std::vector<qv::Expr*>&) {}
// Records no kept port yet.
void portIface(checker&, qv::Pos, qv::Expr*, const std::vector<qv::Expr*>&) {}
// Records no sink use and applies no sink yet.
void applySinks(checker&, qv::Pos, qv::Fn*, qv::Expr*, const std::vector<qv::Expr*>&, const std::vector<val>&) {}
// Replays no channel summary yet.
bool closeCalls(checker&, qv::Pos, qv::Fn*, qv::Expr*, const std::vector<qv::Expr*>&) { return false; }

// Knows no held value yet.
std::optional<ifaceHold> heldIface(checker&, const qv::Expr*) { return std::nullopt; }

// Knows no escaping binding yet.
std::optional<place> bindEscape(checker&, const std::string&) { return std::nullopt; }
// Knows no parameter flow yet.
std::optional<int> flowOf(checker&, const qv::Expr*) { return std::nullopt; }
// Checks no literal storage yet.
void litElem(checker&, qv::Pos, qv::Expr*, const val&, const val&) {}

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

// Lends nothing to threads yet.
void borrowChan(checker&, qv::Expr*, qv::Pos) {}
// Literal arguments get no element bindings yet.
void noteLitArg(checker&, qv::Expr*, const typ&) {}

// Holds nothing yet.
std::string hold(checker&, qv::Expr*) { return {}; }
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

// What a thread receives is not checked yet.
void threadArg(checker&, qv::Expr*, const qv::Type*) {}
// Deferred channel operations pin nothing yet.
void noteDefer(checker&, qv::Expr*) {}
void pinPortDefer(checker&, qv::Expr*) {}

}  // namespace check
