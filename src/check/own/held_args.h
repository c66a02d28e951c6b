// A call given an interface variable that may hold several values: the
// callee's channel summary is applied for each of them.
#pragma once

#include <vector>

#include "check/checker.h"

namespace check::own {

// closeCalls, with the first argument whose interface slot holds several
// values taken as each of them in turn (the alternatives joined as branches
// are), or, past the bound of values kept apart, as the argument itself
// and then every value it was given, as maybe-spends.
bool closeHeldCalls(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
                    bool orExit);

}  // namespace check::own
