// The generic passes of the package driver, the grounding of a function
// before its body is checked, and the check of types written in bodies.
// Substitution, instantiation, grounding and the bound checks have their
// own headers (subst.h, inst.h, ground.h, bounds.h).
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check/bounds.h"
#include "check/checker.h"
#include "check/decls.h"

namespace check {

// The declaration check of a generic struct: its type parameters and the
// generic type rules of its fields. imports holds the package's import names.
errList checkTemplateFields(const std::string& path, const qv::Struct& s, const structTable& structs,
                            const ifaceTable& ifaces, const strMap<bool>& imports);
// Grounds the fields of the structs without type parameters, instances
// included, until no pass makes a new instance.
void groundStructs(checker& c);
// Instantiates the concrete uses in the fields of the generic structs,
// working on copies.
void satisfyTemplates(checker& c);
// Grounds the method signatures of the interfaces, and checks them.
void groundIfaces(checker& c, const std::vector<qv::File*>& files);
// Grounds the signatures of the canonical functions that are not
// templates, so that comparing a method with an interface method never
// depends on whether the method's body has been checked yet.
void groundSigs(checker& c, const std::vector<qv::File*>& files);
// The abstract check of template bodies.
void checkTemplates(checker& c, const std::vector<qv::File*>& files);
// The type-parameter table of a template function or method; none after
// a fault (reported for a function's own parameters only).
std::optional<paramTable> templateParams(checker& c, const qv::Fn* fn);
// The generic type rules on a template's receiver, parameters and result.
void allowSig(checker& c, const qv::Fn* fn, const paramTable& table);
// Pass 0 notes the guards held by value in the map keys, map values and
// slice elements of fn's signature; pass 1, after grounding, reports the
// concrete ones that grounding made.
void guardSig(checker& c, qv::Fn* fn, int pass, std::set<const qv::Type*>& seen);
// Grounds fn's receiver, parameters, result and body.
void groundFn(checker& c, qv::Fn* fn);

// The check of a type written in a body (a zero value, a literal, a
// channel creation), arena not allowed: the ordinary type check, or in a
// template the generic type rules and the key rule. Returned, not reported.
std::optional<qv::Error> checkValueType(checker& c, qv::Type* t);
// The first map key in t that is not a plain int or string.
std::optional<qv::Error> abstractKeys(const std::string& path, const qv::Type* t);

}  // namespace check
