// Interface satisfaction: whether a struct's methods match an interface's.
#pragma once

#include <string>

#include "check/checker.h"

namespace check {

// Reports every missing or differing method at pos; true when the struct
// satisfies the interface.
bool satisfies(checker& c, const std::string& structName, const std::string& ifaceName, qv::Pos pos);

// The translated text of the first difference between a method and an
// interface signature, or "" when they agree.
std::string sigText(const std::string& name, const std::vector<qv::Param>& params, const qv::Type* result,
                    bool err, const qv::Sig& sig);

}  // namespace check
