// Interprocedural sinks: what a function stores from one parameter's
// storage into storage reachable from another.
#pragma once

#include <vector>

#include "qv/ast.h"

namespace check {

// Composes a callee's sinks into its caller's through one call site's
// argument map; true when the caller gained a sink.
bool composeSinkUse(qv::Fn* caller, const qv::Fn* callee, const std::vector<int>& slots);

}  // namespace check
