// The states of the parameter and receiver slots at every exit of a body:
// each return (and `or return`) records them, and before the end-of-body
// passes they are joined with the state at the end, so that a slot spent
// on any exit reaches the summary, as maybe spent when another exit keeps
// it.
#pragma once

#include "check/checker.h"

namespace check::own {

// At an exit of the body: the states of the slots rooted at a parameter
// or the receiver, as the end-of-body passes would read them there.
void noteExit(checker& c);
// Before the end-of-body passes: the end of the body counts as one more
// exit, and every slot any exit recorded takes the join of all of them.
void joinExits(checker& c);

}  // namespace check::own
