// The states of the parameter and receiver slots at every exit of a body:
// each return records them, and before the end-of-body passes they are
// joined with the state at the end, so that a slot spent on any exit
// reaches the summary, as maybe spent when another exit keeps it. The
// error exits (`or return`, after the operation that failed) are kept
// apart: what they spend beyond the successful exits is the summary's
// ErrSpends.
#pragma once

#include "check/checker.h"

namespace check::own {

// At an exit of the body: the states of the slots rooted at a parameter
// or the receiver, as the end-of-body passes would read them there.
void noteExit(checker& c);
// At an error exit: the same, kept apart. over gives states that slots
// take at this exit in place of their own (the spends a failing callee
// leaves), each joined with the slot's own when that is spent already.
void noteErrExit(checker& c, const strMap<int>* over = nullptr);
// Before the end-of-body passes: the end of the body counts as one more
// exit, and every slot any exit recorded takes the join of all of them.
void joinExits(checker& c);
// After joinExits: the summary's ErrSpends from the error exits' states.
void noteErrSpends(checker& c);

}  // namespace check::own
