// Load on the real server binary: one document of 20 MB, opened, edited
// by ranges and queried, its replies compared with the model of its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/stress_model.h"

namespace {

using namespace stress;

// ---- One document of 20 MB ---------------------------------------------------

// Blocks of a function and a comment paragraph of about 1 KB of mixed
// ASCII, two-byte and four-byte characters.
struct BigDoc {
  static constexpr int kParagraph = 8;  // comment lines after each function
  static constexpr int kLines = kBlockLines + kParagraph;
  std::vector<std::string> names;
  std::string text;

  static std::string comment(int i) {
    std::string s = "// " + std::to_string(i) + " ";
    while (s.size() < 110) s += "r\xC3\xA9sum\xC3\xA9 \xF0\x9F\x98\x80 ok ";
    return s + "\n";
  }
  static std::string block(const std::string& name, int i) {
    std::string s = render(Block{name, i, ""});
    for (int c = 0; c < kParagraph; ++c) s += comment(i + c);
    return s;
  }
  explicit BigDoc(std::size_t bytes) {
    text.reserve(bytes + 2048);
    for (int i = 0; text.size() < bytes; ++i) {
      names.push_back("g" + std::to_string(i));
      text += block(names.back(), i);
    }
  }
  int64_t lines() const { return static_cast<int64_t>(names.size()) * kLines; }
};

TEST(StressE2E, TwentyMegabyteDocument) {
  TempDir dir;
  BigDoc doc(20u << 20);
  ASSERT_GE(doc.text.size(), 20u << 20);
  const std::string path = dir.path() + "/big.qv";
  const std::string uri = "file://" + path;
  // The saved file ends in a statement with an unexpected character after
  // a string of one- and two-unit characters: one diagnostic, far down.
  const std::string badLine = "  s := \"\xC3\xA9\xF0\x9F\x98\x80\" @";
  dir.write("big.qv", doc.text + "func bad() {\n" + badLine + "\n}\n");
  const std::string diskDiag = diagnostic(doc.lines() + 1, 13, "unexpected character '@'");

  Session s(serverOptions());
  int id = 0;
  ASSERT_TRUE(s.sendMessage(didOpen(uri, doc.text)));
  expectNext(s, published(uri, diskDiag), "publication after didOpen");

  // Functions inserted near the start, in the middle and at the end, in
  // one change whose later positions count the earlier insertions.
  std::vector<std::string> names = doc.names;
  const int64_t mid = static_cast<int64_t>(names.size()) / 2;
  const auto fnAt = [](const std::string& name) { return BigDoc::block(name, 7); };
  std::vector<Change> edits = {
      {BigDoc::kLines, 0, BigDoc::kLines, 0, fnAt("start")},
      {(mid + 1) * BigDoc::kLines, 0, (mid + 1) * BigDoc::kLines, 0, fnAt("middle")},
      {doc.lines() + 2 * BigDoc::kLines, 0, doc.lines() + 2 * BigDoc::kLines, 0, fnAt("end")},
  };
  names.insert(names.begin() + 1, "start");
  names.insert(names.begin() + mid + 1, "middle");
  names.push_back("end");
  ASSERT_TRUE(s.sendMessage(didChange(uri, edits)));
  expectNext(s, published(uri, diskDiag), "publication after the insertions");

  // Within a comment line of the middle, after characters of two UTF-16
  // units: "ok" becomes "OK" at the first place it stands.
  const int64_t commentLine = (mid + 1) * BigDoc::kLines + kBlockLines + 3;
  const std::string c = BigDoc::comment(7 + 3);
  const int64_t ch = utf16Len(c.substr(0, c.find(" ok ") + 1));
  ASSERT_TRUE(s.sendMessage(didChange(uri, {{commentLine, ch, commentLine, ch + 2, "OK"}})));
  expectNext(s, published(uri, diskDiag), "publication after the comment edit");

  const auto lineOf = [&](const std::string& name) {
    return static_cast<int64_t>(std::find(names.begin(), names.end(), name) - names.begin()) * BigDoc::kLines;
  };
  for (const char* name : {"start", "middle", "end"}) {
    const int64_t l = lineOf(name);
    ASSERT_TRUE(s.sendMessage(request(++id, "textDocument/hover", uri, l, 6)));
    expectNext(s, result(id, hoverValue(std::string("func ") + name + "(a int) int", l, 5)), name);
  }
  {
    const int64_t l = lineOf("end");
    ASSERT_TRUE(s.sendMessage(request(++id, "textDocument/definition", uri, l, 5)));
    expectNext(s, result(id, R"({"uri":")" + uri + R"(","range":)" + emptyRange(l, 5) + "}"), "definition");
  }
  std::string symbols = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string r = emptyRange(static_cast<int64_t>(i) * BigDoc::kLines, 5);
    if (i > 0) symbols += ',';
    symbols += R"({"name":")" + names[i] + R"(","kind":12,"range":)" + r + R"(,"selectionRange":)" + r + "}";
  }
  ASSERT_TRUE(s.sendMessage(request(++id, "textDocument/documentSymbol", uri)));
  expectNext(s, result(id, symbols + "]"), "symbols");

  // Closed, the document is read from disk, where it does not parse.
  ASSERT_TRUE(s.sendMessage(didClose(uri)));
  ASSERT_TRUE(s.sendMessage(request(++id, "textDocument/hover", uri, 0, 6)));
  expectNext(s, failure(id, -32603, path + ":" + std::to_string(doc.lines() + 2) + ":13: unexpected character '@'"),
             "hover on the saved file");
  expectCleanExit(s, ++id);
}

}  // namespace
