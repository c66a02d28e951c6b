// The symbol list written directly as JSON text: the same bytes as the
// JSON library gives for the list of each symbol's toJSON form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/protocol.h"
#include "lsp/query.h"

namespace lsp {
namespace {

TEST(SymbolsJSON, SameAsTheLibrary) {
  const Range r0{{0, 5}, {0, 5}}, r1{{12, 0}, {12, 0}}, big{{2147483648LL, 70000}, {2147483648LL, 70000}};
  const std::vector<std::vector<DocumentSymbol>> rows = {
      {},
      {{"main", 12, r0, r0, {}}},
      {{"Point", 23, r1, r1, {{"x", 8, r0, r0, {}}, {"y", 8, r1, r1, {}}}}, {"f", 12, big, big, {}}},
      {{"Shape", 11, r1, r0, {{"Area", 6, r0, r0, {}}}}},
      // Not an identifier: escaped as the library escapes it.
      {{"a\"b\\c\n\xC3\xA9\xFF", 12, r0, r0, {}}},
  };
  for (const auto& list : rows) {
    nlohmann::ordered_json j = nlohmann::ordered_json::array();
    for (const DocumentSymbol& s : list) j.push_back(toJSON(s));
    std::string got;
    appendJSON(got, list);
    EXPECT_EQ(got, dumpJSON(j));
  }
}

}  // namespace
}  // namespace lsp
