// Reads of a guard struct the caller holds, through a pointer parameter or
// the receiver: the caller must still hold it when it calls, as for the
// same read written in the caller.
#pragma once

#include <string>

#include "check/checker.h"
#include "check/expr.h"

namespace check::own {

// A field selection x on an operand of type operand, giving a field of type
// field: records the guard slot it reads (or writes into) as a use when
// that slot is the caller's.
void noteGuardRead(checker& c, const qv::Select* x, const typ& operand, const typ& field);
// A callee's use of the caller slot at path, carried on to the caller's own
// uses when the slot is in turn one of its caller's.
void forwardGuardUse(checker& c, const std::string& path);

}  // namespace check::own
