// Notifications the end-to-end sessions send, and the locale they run in.
#pragma once

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "lsp/lsp_harness.h"

namespace lsptest {

// A server started with messages in the language of locale lc.
inline Options lang(const char* lc) { return Options{{{"LC_ALL", lc}}, {}, false, std::chrono::milliseconds(30000)}; }

inline std::string didOpen(const std::string& uri, const std::string& text) {
  nlohmann::ordered_json j;
  j["jsonrpc"] = "2.0";
  j["method"] = "textDocument/didOpen";
  j["params"]["textDocument"] = {{"uri", uri}, {"languageId", "qel"}, {"version", 1}, {"text", text}};
  return j.dump();
}

}  // namespace lsptest
