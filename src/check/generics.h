// The generic passes of the package driver and the grounding of a
// function before its body is checked.
#pragma once

#include <string>
#include <vector>

#include "check/checker.h"
#include "check/decls.h"

namespace check {

// The declaration check of a generic struct.
errList checkTemplateFields(const std::string& path, const qv::Struct& s, const structTable& structs,
                            const ifaceTable& ifaces);
void groundStructs(checker& c);
void satisfyTemplates(checker& c);
void groundIfaces(checker& c);
void checkTemplates(checker& c, const std::vector<qv::File*>& files);
void groundFn(checker& c, qv::Fn* fn);

// The check of a type written in a body (a zero value, a literal, a
// channel creation): the ordinary type check, arena not allowed.
std::optional<qv::Error> checkValueType(checker& c, qv::Type* t);

}  // namespace check
