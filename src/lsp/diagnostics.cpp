#include "lsp/diagnostics.h"

namespace lsp {

// Placeholder until the loader lands.
nlohmann::ordered_json toJSON(const Diagnostic&) { return nullptr; }
std::vector<Diagnostic> Diagnostics(const std::string&, const std::string&) { return {}; }

}  // namespace lsp
