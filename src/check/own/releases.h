// The release of the channel an assignment overwrites.
#pragma once

#include "check/checker.h"

namespace check::own {

// The channel a store into target overwrites is released.
void releaseTarget(checker& c, qv::Expr* target, qv::Pos pos);
void releaseDeref(checker& c, qv::Deref* d, qv::Pos pos);

}  // namespace check::own
