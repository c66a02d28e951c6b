// Ports: the check of written port types.
#pragma once

#include <optional>
#include <string>

#include "check/decls.h"

namespace check::own {

// The fault of a written entree[T] or sortie[T], or none.
std::optional<qv::Error> checkPortType(const std::string& path, qv::Type* t, const structTable& structs,
                                       const ifaceTable& ifaces);

}  // namespace check::own
