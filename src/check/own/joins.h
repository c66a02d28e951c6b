// Where flows meet: the joins of slot states, pointer bindings, retargets,
// channel origins and interface holds, and the one-pass loop rule.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "check/checker.h"
#include "check/names.h"

namespace check::own {

// The state of one slot after two flows meet (0 for none).
int joinState(int a, int b);
// The states after two flows meet.
strMap<int> joinGuard(const strMap<int>& a, const strMap<int>& b);
// Checks a loop body or select arm once, as if it ran zero times or once:
// the flow tables after it are joined with those before it, and the names
// in scope before it are outer names inside it.
void inLoop(checker& c, const std::function<void()>& body);

// Each builds a new table and leaves its inputs as they were.
// A binding survives when both branches agree; one that designates a slot
// and changed on either branch (not the same way on both) is dropped.
strMap<ptrBind> joinBinds(const strMap<ptrBind>& pre,
                                         const strMap<ptrBind>& a,
                                         const strMap<ptrBind>& b);
// The bindings after a branch (or loop body) that may not run: those
// before it, less those designating a slot that the branch changed.
strMap<ptrBind> joinArmBinds(const strMap<ptrBind>& pre, const strMap<ptrBind>& arm);
// The bindings after an if whose other branch cannot fall through: the
// live branch's, for the pointers bound before the if.
strMap<ptrBind> liveArmBinds(const strMap<ptrBind>& pre, const strMap<ptrBind>& arm);
// The candidate targets after a merge of the flows x and y (the same flow
// twice when only one falls through), for the pointers known before it (a
// bound slot or candidates in pre) that joined no longer binds to a slot:
// every slot or candidate either flow gives them.
candTable joinCands(const strMap<ptrBind>& joined, const strMap<ptrBind>& preBinds, const candTable& preCands,
                     const strMap<ptrBind>& xBinds, const candTable& xCands, const strMap<ptrBind>& yBinds,
                     const candTable& yCands);
// Retargets the branches disagree on become not known.
strMap<ptrSrc> joinPtr(const strMap<ptrSrc>& pre,
                                      const strMap<ptrSrc>& a,
                                      const strMap<ptrSrc>& b);
// The origins of both sides, each once, those not live first.
strMap<std::vector<chanOrigin>> joinChanFrom(
    const strMap<std::vector<chanOrigin>>& first,
    const strMap<std::vector<chanOrigin>>& second);
// Every value either side's slot may hold, the first side's expression
// for one both hold; a slot one side knows nothing of is known on neither.
strMap<ifaceBoxes> joinIfaceHold(const strMap<ifaceBoxes>& first, const strMap<ifaceBoxes>& second);

}  // namespace check::own
