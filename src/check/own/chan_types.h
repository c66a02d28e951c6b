// The types that hold or reach channels (and guards), walked over the
// package's struct table with a memo per walk.
#pragma once

#include <string>
#include <string_view>

#include "check/checker.h"

namespace check::own {

// A type passed by reference: a pointer, slice, map or interface.
bool byRef(const typ& t);
bool byRef(const qv::Type* t);
// The struct of the package table under key, or null.
const qv::Struct* structOf(const checker& c, const std::string& key);

// A by-value type that reaches channels, and not a channel itself.
bool valueChanCarrier(const checker& c, const qv::Type* t);
// The same with v, the typOf of t, at hand.
bool valueChanCarrier(const checker& c, const qv::Type* t, const typ& v);

// The package struct table's key of a named type (an instance's key for a
// generic instance); the pointer mark is not part of it.
std::string structKey(const typ& t);
// The same key as a view: the name itself, or the instance's key made in
// built.
std::string_view memoKey(const typ& t, std::string& built);
// The answer of a whole-type walk over the struct table for key, from its
// memo once known. A walk made while a settled name may still change
// (grounding, a struct being instantiated), one that missed an instance
// still to be made, and one that made structs, is made again next time.
template <class Walk>
bool remembered(const checker& c, strHashMap<bool>& memo, std::string_view key, Walk walk) {
  const bool open = c.grounding || !c.instantiating.empty();
  if (!open) {
    if (auto it = memo.find(key); it != memo.end()) return it->second;
  }
  const structTable& table = c.pkg.structs;
  const bool outer = table.missedInstance();
  table.setMissedInstance(false);
  const std::size_t before = table.size();
  const bool found = walk();
  const bool missed = table.missedInstance();
  table.setMissedInstance(outer || missed);
  if (!open && !missed && table.size() == before) memo.emplace(std::string(key), found);
  return found;
}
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
