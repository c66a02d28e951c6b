#include "check/least_summary.h"


namespace check::own {

// Copies returned by calls are not followed yet.
std::optional<copiedFrom> valueResult(checker&, const qv::Expr*) { return std::nullopt; }
// No pointer field is walked yet: every parameter counts as unchanged.
void eachPtrField(checker&, const std::string&, const std::string&, const typ&,
                  const std::function<void(const std::string&, const std::string&)>&) {}
// Paths are not cut yet: all head, no rest.
headRest splitHead(const std::string& path) { return {path, {}}; }

}  // namespace check::own
