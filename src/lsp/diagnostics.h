// Diagnostics of a document: a load of its package with the diagnostic
// stream captured, read back into protocol diagnostics.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/position.h"

namespace lsp {

struct Diagnostic {
  Range range;
  int Severity = 1;
  std::string Source = "qel";
  std::string Message;
};

nlohmann::ordered_json toJSON(const Diagnostic& d);

// The diagnostics that a load of `dir` gives for the file at `path`.
std::vector<Diagnostic> Diagnostics(const std::string& dir, const std::string& path);

}  // namespace lsp
