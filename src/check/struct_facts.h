// Facts of a struct found by walking its fields through the struct table
// (it holds pointers, interfaces, references), kept by struct name in the
// package tables.
#pragma once

#include <cstdint>
#include <string>

#include "check/checker.h"

namespace check {

// The answer of walk for the struct name, from the package's facts once
// known. A yes never changes: a struct's fields are fixed once declared.
// A no is kept only from a walk that missed no instance still to be made,
// made while no settled name may change (grounding, a struct being
// instantiated): an instance made later could turn it.
template <class Walk>
bool knownFact(const checker& c, const std::string& name, pkgTables::structFact f, Walk walk) {
  const auto no = static_cast<std::uint8_t>(f << 4);
  strHashMap<std::uint8_t>& facts = c.pkg.structFacts;
  if (auto it = facts.find(name); it != facts.end()) {
    if ((it->second & f) != 0) return true;
    if ((it->second & no) != 0) return false;
  }
  const structTable& table = c.pkg.structs;
  const bool outer = table.missedInstance();
  table.setMissedInstance(false);
  const bool found = walk();
  const bool missed = table.missedInstance();
  table.setMissedInstance(outer || missed);
  if (found) {
    facts[name] |= f;
  } else if (!missed && !c.grounding && c.instantiating.empty()) {
    facts[name] |= no;
  }
  return found;
}

}  // namespace check
