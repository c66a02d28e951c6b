// What an interface slot is known to hold, and the implementations of an
// interface among the package's structs: what an interface method call
// draws on, each implementation checked on demand.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/checker.h"

namespace check {

// Records what a store of x (already fitted) into target leaves in an
// interface slot: the boxed value's slot and type, a copy of another
// slot's holds (of the slot itself when it has none), or nothing known.
void noteIfaceHold(checker& c, qv::Expr* target, qv::Expr* x);
// Records what the elements of the interface slice or map stored into
// target hold: every box of a literal's elements, or the elements of the
// collection copied; nothing known otherwise.
void noteIfaceElems(checker& c, qv::Expr* target, qv::Expr* x);
// The concrete value the interface slot of x is known to hold, when it is
// known to hold exactly one.
std::optional<ifaceHold> heldIface(checker& c, const qv::Expr* x);
// Every value the interface slot of x may hold; empty when none is known.
ifaceBoxes heldBoxes(checker& c, const qv::Expr* x);
// Adds one candidate in order; false when the list would grow past
// maxBoxes.
bool addBox(ifaceBoxes& hs, const ifaceHold& h);
bool boxLess(const ifaceHold& a, const ifaceHold& b);
// The one wide hold of the slot at path, and whether a list is one.
inline ifaceBoxes wideHold(const std::string& path) { return {ifaceHold{path, nullptr, "", true}}; }
inline bool isWide(const ifaceBoxes& hs) {
  return std::any_of(hs.begin(), hs.end(), [](const ifaceHold& h) { return h.wide; });
}
// Every value the slot of a wide hold was ever given, copied.
everBoxes everHeldBy(const checker& c, const ifaceHold& h);

// The signature called name of the package's interface iface, or null.
const qv::Sig* ifaceSig(const checker& c, const std::string& iface, std::string_view name);

// The method called name of the package's struct type, or null.
inline qv::Fn* methodOf(const checker& c, const std::string& type, const std::string& name) {
  auto t = c.pkg.methods.find(type);
  if (t == c.pkg.methods.end()) return nullptr;
  auto m = t->second.find(name);
  return m == t->second.end() ? nullptr : m->second;
}

// The struct has, for every method of the interface, a method of that name
// whose signature agrees with it.
bool implements(const checker& c, const std::string& structName, const std::string& iface);

// The structs that implement iface, in byte order of their names, as the
// tables stand now: the set is brought up to date by later questions, so it
// is read before another body is checked.
const strSet& implementerNames(pkgTables& t, const std::string& iface);
// A logged list of implementers against the table's.
inline bool sameNames(const std::vector<std::string>& logged, const strSet& now) {
  return logged.size() == now.size() && std::equal(logged.begin(), logged.end(), now.begin());
}

// The methods named like sig of the structs that implement iface, each with
// a signature that agrees with sig, in byte order of the struct names;
// each is checked first when it is due.
std::vector<qv::Fn*> ifaceImpls(checker& c, const std::string& iface, const qv::Sig& sig);

// The methods the interface method call m may run: those of the values
// its receiver is known to hold, and every implementation where one may
// be a value not known.
std::vector<qv::Fn*> ifaceCallees(checker& c, const qv::MethCall* m);

// Where the implementations of sig agree their result lives: fn is one
// of them when every one's result lives in the same argument's or in the
// receiver's storage; agree is set when there is at least one and all
// agree, also on a result that lives nowhere in particular.
struct ifaceRet {
  qv::Fn* fn = nullptr;
  bool agree = false;
};
ifaceRet ifaceEscape(checker& c, const std::string& iface, const qv::Sig& sig);

}  // namespace check
