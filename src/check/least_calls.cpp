#include "check/least_calls.h"

namespace check {

// Only the value's own place counts: bindings and call summaries are not
// followed yet.
pointTo pointAtFollow(checker&, qv::Expr*, int, const val& v) {
  if (v.life != 0) return {v.life, v.aref, false};
  return {0, -1, v.local};
}
// Checks no literal storage yet.
void litElem(checker&, qv::Pos, qv::Expr*, const val&, const val&) {}

// Lends nothing to threads yet.
void borrowChan(checker&, qv::Expr*, qv::Pos) {}

// Holds nothing yet.
std::string hold(checker&, qv::Expr*) { return {}; }

// What a thread receives is not checked yet.
void threadArg(checker&, qv::Expr*, const qv::Type*) {}

}  // namespace check
