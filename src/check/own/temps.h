// Values that live in a guard: where they may be stored, and what a
// declaration may keep of a temporary guard.
#pragma once

#include <string>

#include "check/checker.h"
#include "check/expr.h"

namespace check::own {

// A value living in a temporary guard place, refused where it would be kept.
struct loose {
  val v;
  bool reported = false;
};
loose looseTemp(checker& c, qv::Pos pos, const val& v);
// The target x lies in the guard place of life, inside its own storage.
bool sameGuard(checker& c, const qv::Expr* x, int life);
// P, below the guard place g, leaves the guard's own storage before its
// last step.
bool crossesGuard(const checker& c, const std::string& g, const std::string& path);
// The struct a path of fields held by value reaches; null when none.
const qv::Struct* structAt(const checker& c, const std::string& path);

}  // namespace check::own
