// The types that hold or reach channels (and guards), walked over the
// package's struct table with a memo per walk.
#pragma once

#include <string>

#include "check/checker.h"

namespace check::own {

// A type passed by reference: a pointer, slice, map or interface.
bool byRef(const typ& t);
bool byRef(const qv::Type* t);
// The struct of the package table under key, or null.
const qv::Struct* structOf(const checker& c, const std::string& key);

// A by-value type that reaches channels, and not a channel itself.
bool valueChanCarrier(const checker& c, const qv::Type* t);

// The package struct table's key of a named type (an instance's key for a
// generic instance); the pointer mark is not part of it.
std::string structKey(const typ& t);
// The memo of a whole-type walk over the struct table, emptied whenever the
// table has grown; null while a settled name may still change (grounding, a
// struct being instantiated), when the walk must be made afresh.
strHashMap<bool>* memoFor(const checker& c, strHashMap<bool>& memo);
std::string structKey(const qv::Type* t);

// A channel held by value, as written.
bool chanValue(const qv::Type* t);
// The type holds a channel by value.
bool dropsChan(const checker& c, const typ& t);
bool structHasChan(const checker& c, const std::string& name, strSet& seen);
// The type holds a channel by value or reaches a channel, or a guard,
// through pointers.
bool reachesChan(const checker& c, const typ& t);
bool structReachesChan(const checker& c, const std::string& name, strSet& seen);
// The pointee of a pointer holds or reaches a channel, or is a guard: a
// move through the pointer may spend the caller's slot.
bool ptrReaches(const checker& c, const typ& pointee);

}  // namespace check::own
