// Many diagnostics of one saved file, in the order the loader happens to
// write them: each column turned into UTF-16 units on its own line, the
// file split into lines once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/diagnostics.h"
#include "tempdir.h"

namespace {

TEST(DiagnosticsLines, AnyOrderOnOneFile) {
  testing_util::TempDir t;
  // Line 2 ends with "\r\n", line 3 with a lone "\r"; 😀 takes two units.
  const std::string a = t.write("p/a.qv", "x\n\xF0\x9F\x98\x80\xF0\x9F\x98\x80 y\r\n\xC3\xA9z\rw\n");
  const struct {
    int line, col;
    lsp::Position want;
  } rows[] = {
      {4, 1, {3, 0}},
      {2, 4, {1, 5}},  // after two smileys and a blank
      {2, 2, {1, 2}},  // back on the same line
      {3, 2, {2, 1}},
      {1, 9, {0, 8}},  // past the end of the line: one unit per character
      {2, 1, {1, 0}},
      {9, 3, {8, 2}},  // past the last line
      {3, 3, {2, 2}},
  };
  std::string captured;
  for (const auto& r : rows) {
    captured += a + ":" + std::to_string(r.line) + ":" + std::to_string(r.col) + ": code non exécuté\n";
  }
  const std::vector<lsp::Diagnostic> ds = lsp::diagnosticsFor(captured, a);
  ASSERT_EQ(ds.size(), std::size(rows));
  for (std::size_t i = 0; i < ds.size(); ++i) {
    EXPECT_EQ(ds[i].range, (lsp::Range{rows[i].want, rows[i].want})) << rows[i].line << ":" << rows[i].col;
    EXPECT_EQ(ds[i].Severity, 2);
  }
}

}  // namespace
