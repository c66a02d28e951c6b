#include "check/generics.h"

namespace check {

// Generic code is not checked yet: templates are accepted as written and
// plain code is used as it stands.
errList checkTemplateFields(const std::string&, const qv::Struct&, const structTable&, const ifaceTable&) {
  return {};
}
void groundStructs(checker&) {}
void satisfyTemplates(checker&) {}
void groundIfaces(checker&) {}
void checkTemplates(checker&, const std::vector<qv::File*>&) {}
void groundFn(checker&, qv::Fn*) {}

std::optional<qv::Error> checkValueType(checker& c, qv::Type* t) {
  return checkType(c.curPath, t, false, c.pkg.structs, c.pkg.ifaces);
}

}  // namespace check
