// The generic passes of the package driver, the grounding of a function
// before its body is checked, and the check of types written in bodies.
// Substitution, instantiation, grounding and the bound checks have their
// own headers (subst.h, inst.h, ground.h, bounds.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/checker.h"
#include "check/decls.h"

namespace check {

// The declaration check of a generic struct: its type parameters and the
// generic type rules of its fields.
errList checkTemplateFields(const std::string& path, const qv::Struct& s, const structTable& structs,
                            const ifaceTable& ifaces);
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
// Grounds fn's receiver, parameters, result and body.
void groundFn(checker& c, qv::Fn* fn);

// The check of a type written in a body (a zero value, a literal, a
// channel creation): the ordinary type check, arena not allowed.
std::optional<qv::Error> checkValueType(checker& c, qv::Type* t);

}  // namespace check
