// One call that runs exactly one of several summaries, chosen at run time
// (the implementations an interface method call may reach): each is
// applied to the flow state as it stood before the call, and the results
// meet as the branches of an if-else chain do.
#pragma once

#include <cstddef>
#include <functional>

#include "check/checker.h"

namespace check {

// Runs run(0) .. run(n-1), each on its own copy of the flow tables, and
// installs their join. A report that two alternatives both give at one
// place stands once.
void eachAlternative(checker& c, std::size_t n, const std::function<void(std::size_t)>& run);
// The same without merging reports: flows that run separate statements
// (the arms of a select), each from the state before them.
void eachFlow(checker& c, std::size_t n, const std::function<void(std::size_t)>& run);

}  // namespace check
