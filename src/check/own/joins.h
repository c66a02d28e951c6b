// Where flows meet: the joins of slot states, pointer bindings, retargets,
// channel origins and interface holds, and the one-pass loop rule.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "check/checker.h"

namespace check::own {

// The states after two flows meet.
std::map<std::string, int> joinGuard(const std::map<std::string, int>& a, const std::map<std::string, int>& b);
// Checks a loop body or select arm once, as if it ran zero times or once:
// the flow tables after it are joined with those before it, and the names
// in scope before it are outer names inside it.
void inLoop(checker& c, const std::function<void()>& body);

// Each builds a new table and leaves its inputs as they were.
// A binding survives when both branches agree, or one left it as before.
std::map<std::string, ptrBind> joinBinds(const std::map<std::string, ptrBind>& pre,
                                         const std::map<std::string, ptrBind>& a,
                                         const std::map<std::string, ptrBind>& b);
// Retargets the branches disagree on become not known.
std::map<std::string, ptrSrc> joinPtr(const std::map<std::string, ptrSrc>& pre,
                                      const std::map<std::string, ptrSrc>& a,
                                      const std::map<std::string, ptrSrc>& b);
// The origins of both sides, each once, those not live first.
std::map<std::string, std::vector<chanOrigin>> joinChanFrom(
    const std::map<std::string, std::vector<chanOrigin>>& first,
    const std::map<std::string, std::vector<chanOrigin>>& second);
// The holds both sides agree on, with the first side's expression.
std::map<std::string, ifaceHold> joinIfaceHold(const std::map<std::string, ifaceHold>& first,
                                               const std::map<std::string, ifaceHold>& second);

}  // namespace check::own
