// Storage questions on types and values: which types hold references,
// what an element taken out of a container is, and the allocations that
// go into an arena (make, append, the byte conversion).
#pragma once

#include <set>
#include <string>

#include "check/expr.h"

namespace check {

// The element of a slice or map whose value is container.
val element(const checker& c, const val& container, const typ& elem);

// A method call on an arena value.
val arenaMeth(checker& c, qv::MethCall* x, const val& recv);
// make(type, length) and append(slice, value) in the receiver's storage.
val arenaMake(checker& c, qv::MethCall* x, const val& recv);
val arenaAppend(checker& c, qv::MethCall* x, const val& recv);

// The conversion []u8(s).
val convert(checker& c, qv::Convert* x);

}  // namespace check
