#include "check/expr.h"

namespace check {

// Placeholder until expressions are checked.
val expr(checker&, qv::Expr*) { return {}; }
slot ptrSlot(const qv::Expr*) { return {}; }
bool refers(const checker&, const typ&) { return false; }
std::string rootName(const qv::Expr*) { return {}; }

}  // namespace check
