// The mutable-pointer rule across loop rounds: a pointer made in one round
// of a loop and stored where it outlives the round is, in the next round,
// a pointer of its own beside the one the same address-of makes again.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "check/checker.h"

namespace check {

// What the loop's start gives ptrRound.
struct ptrRoundStart {
  bindMap::alsoTable held;  // the pointers keys may hold for the rule
  std::size_t errors = 0;
};

ptrRoundStart startPtrRound(const checker& c);
// After the loop rule checked the body (check) once: when the join left
// keys holding pointers the state before the loop did not, the body is
// checked once more from the joined state, and of that check only the
// mutable-pointer reports and what the rule learnt are kept.
void ptrRound(checker& c, const std::function<void()>& check, const ptrRoundStart& start);

}  // namespace check
