// Loop bodies whose later iterations start from what the earlier ones
// left. The body is checked once by the loop rule; when that changes the
// places, call-local marks or parameter flows of variables in scope before
// the loop, later iterations are checked on a copy of the state behind the
// loop, quietly until those settle, then once more for their escape
// reports and the returns and sinks they add to the summary. Nothing else
// of the copy is kept: guards, channels and operation lists stay as the
// loop rule left them.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "check/checker.h"

namespace check {

// check runs the loop body once through the loop rule (own::inLoop);
// body is its statement list, looked at to see whether an iteration can
// change what the next one starts from, with the loop condition (cond)
// that check runs first.
void loopBody(checker& c, const std::vector<qv::Stmt*>& body, const std::function<void()>& check,
              const qv::Expr* cond = nullptr);

// The variables in scope that body can change the escape state of (stored
// into or through, handed to a call); false when the walk gave up.
bool touchedNames(const checker& c, const std::vector<qv::Stmt*>& body, std::set<std::string>& names);

}  // namespace check
