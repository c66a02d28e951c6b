// The implementations of an interface among the package's structs: what an
// interface method call draws on, each implementation checked on demand.
#pragma once

#include <string>
#include <vector>

#include "check/checker.h"

namespace check {

// The struct has, for every method of the interface, a method of that name
// whose signature agrees with it.
bool implements(const checker& c, const std::string& structName, const std::string& iface);

// The methods named like sig of the structs that implement iface, each with
// a signature that agrees with sig, in byte order of the struct names;
// each is checked first when it is due.
std::vector<qv::Fn*> ifaceImpls(checker& c, const std::string& iface, const qv::Sig& sig);

// An implementation of sig whose result lives where every other one's
// does, in an argument's or the receiver's storage; null when they differ
// or the result lives nowhere in particular.
qv::Fn* ifaceEscape(checker& c, const std::string& iface, const qv::Sig& sig);

}  // namespace check
