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

// Finds no implementation yet.
std::vector<qv::Fn*> ifaceImpls(checker&, const std::string&, const qv::Sig&) { return {}; }
// Finds no common escaping implementation yet.
qv::Fn* ifaceEscape(checker&, const std::string&, const qv::Sig&) { return nullptr; }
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

}  // namespace check
