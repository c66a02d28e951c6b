#include "check/generics.h"

namespace check {

// Template bodies are not checked abstractly yet.
void checkTemplates(checker&, const std::vector<qv::File*>&) {}

std::optional<qv::Error> checkValueType(checker& c, qv::Type* t) {
  if (t == nullptr) return std::nullopt;
  return checkType(c.curPath, t, false, c.pkg.structs, c.pkg.ifaces);
}

}  // namespace check
