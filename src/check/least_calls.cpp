#include "check/least_calls.h"

namespace check {

// Only the value's own place counts: bindings and call summaries are not
// followed yet.
pointTo pointAtFollow(checker&, qv::Expr*, int, const val& v) {
  if (v.life != 0) return {v.life, v.aref, false};
  return {0, -1, v.local};
}

}  // namespace check
