// Loop bodies whose later iterations start from what the earlier ones
// left: the places, call-local marks and parameter flows of the variables
// in scope before the loop are carried from one iteration to the next
// until they stop changing, and the body is then checked once more, as
// the one-pass loop rule checks it, from that state.
#pragma once

#include <functional>
#include <vector>

#include "check/checker.h"

namespace check {

// check runs the loop body once through the loop rule (own::inLoop);
// body is its statement list, looked at to see whether an iteration can
// change what the next one starts from.
void loopBody(checker& c, const std::vector<qv::Stmt*>& body, const std::function<void()>& check);

}  // namespace check
