#include "lsp/query.h"

namespace lsp {

// Placeholders until the queries land.
std::vector<DocumentSymbol> Symbols(const qv::File&, std::string_view) { return {}; }
std::optional<Location> Definition(const qv::File&, std::string_view, Position) { return {}; }
std::optional<Hover> HoverAt(const qv::File&, std::string_view, Position) { return {}; }

nlohmann::ordered_json toJSON(const DocumentSymbol&) { return nullptr; }
nlohmann::ordered_json toJSON(const Location&) { return nullptr; }
nlohmann::ordered_json toJSON(const Hover&) { return nullptr; }

}  // namespace lsp
