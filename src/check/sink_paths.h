// The places below a parameter that a function's sinks store into: what
// a call judges, through the resolver, instead of the whole argument.
#pragma once

#include <string>

#include "check/checker.h"

namespace check {

// The place below the pointer parameter ptr (-1 the receiver) that a store
// into target writes, as a path without root: fields held by value, and
// at most one step into elements, which ends it (me.hits gives "hits",
// me.items[0] "items[]"). "" for any other store: into the parameter
// itself, past a pointer below it, or through an alias.
std::string sinkPath(const checker& c, const qv::Expr* target, int ptr);
// Adds one store's path to a sink's; "" or too many make it whole. True
// when the sink changed.
bool widenPaths(qv::Sink& s, const std::string& path);

}  // namespace check
