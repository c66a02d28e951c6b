// The arena statement and the places that statements give variables: the
// place a loop variable carries from its sequence, what the end of a block
// forgets, and the store and return checks of values living in a local
// arena.
#pragma once

#include <string>

#include "check/expr.h"

namespace check {

// Checks an arena statement; true when its body terminates.
bool arena(checker& c, qv::ArenaStmt* a);
// Gives a loop variable the arena place or call-local mark of its sequence.
void carry(checker& c, const std::string& name, const val& seq, const typ& elem);

}  // namespace check
