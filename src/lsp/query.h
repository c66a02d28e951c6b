// The syntactic queries on one document: symbols, definition and hover.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/position.h"
#include "qv/ast.h"

namespace lsp {

struct DocumentSymbol {
  std::string Name;
  int Kind = 0;
  Range range;
  Range SelectionRange;
  std::vector<DocumentSymbol> Children;  // omitted when empty
};

struct Location {
  std::string URI;
  Range range;
};

struct MarkupContent {
  std::string Kind;
  std::string Value;
};

struct Hover {
  MarkupContent Contents;
  std::optional<Range> range;  // omitted when absent
};

// `text` is the document's text (for UTF-16 conversion of positions).
std::vector<DocumentSymbol> Symbols(const qv::File& f, std::string_view text);
std::optional<Location> Definition(const qv::File& f, std::string_view text, Position p);
std::optional<Hover> HoverAt(const qv::File& f, std::string_view text, Position p);

// JSON forms, members in field order.
nlohmann::ordered_json toJSON(const DocumentSymbol& s);
nlohmann::ordered_json toJSON(const Location& l);
nlohmann::ordered_json toJSON(const Hover& h);
// The JSON text of a list of symbols, the same as the array of their
// toJSON forms, written directly at the end of `out`.
void appendJSON(std::string& out, const std::vector<DocumentSymbol>& list);

}  // namespace lsp
