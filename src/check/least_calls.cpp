#include "check/least_calls.h"

namespace check {

// Only the value's own place counts: bindings and call summaries are not
// followed yet.
pointTo pointAtFollow(checker&, qv::Expr*, int, const val& v) {
  if (v.life != 0) return {v.life, v.aref, false};
  return {0, -1, v.local};
}
// Records no sink use and applies no sink yet.
void applySinks(checker&, qv::Pos, qv::Fn*, qv::Expr*, const std::vector<qv::Expr*>&, const std::vector<val>&) {}

// Knows no held value yet.
std::optional<ifaceHold> heldIface(checker&, const qv::Expr*) { return std::nullopt; }

// Knows no escaping binding yet.
std::optional<place> bindEscape(checker&, const std::string&) { return std::nullopt; }
// Knows no parameter flow yet.
std::optional<int> flowOf(checker&, const qv::Expr*) { return std::nullopt; }

}  // namespace check
