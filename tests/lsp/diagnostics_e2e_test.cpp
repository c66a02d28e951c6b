// Diagnostics through the real server: what each open and change of a
// document publishes, from the package as saved on disk.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "lsp/lsp_harness.h"
#include "tempdir.h"

namespace {

using lsptest::Options;
using lsptest::Session;
using testing_util::TempDir;

// LC_ALL alone carries a value; the other two are given none, so the locale of the machine running
// the tests cannot choose the server's language.
Options lang(const char* lc) {
  return Options{{{"LC_ALL", lc}, {"LC_MESSAGES", std::nullopt}, {"LANG", std::nullopt}},
                 {},
                 false,
                 std::chrono::milliseconds(30000)};
}

// Escapes newlines, quotes and backslashes, and copies other bytes as they are, UTF-8 included.
// Text with other control characters, such as a tab, must not be passed in, as JSON does not allow
// them raw.
std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The URI is inserted without escaping, so it must hold no quote or backslash. Only the text goes
// through jsonString.
std::string didOpen(const std::string& uri, const std::string& text) {
  return R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
         R"(","languageId":"qel","version":1,"text":)" + jsonString(text) + "}}}";
}

// The change has no range, which in the protocol means the text replaces the whole document. The
// version is fixed at 2, so a session sends one change per document after its open.
std::string didChange(const std::string& uri, const std::string& text) {
  return R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" + uri +
         R"(","version":2},"contentChanges":[{"text":)" + jsonString(text) + "}]}}";
}

// Takes the protocol's zero-based line and character, one less than the numbers in a printed
// message: 3:5 becomes 2 and 4. Start and end are the same, so the range is empty.
std::string diag(int line, int ch, int sev, const std::string& m) {
  const std::string pos = R"({"line":)" + std::to_string(line) + R"(,"character":)" + std::to_string(ch) + "}";
  return R"({"range":{"start":)" + pos + R"(,"end":)" + pos + R"(},"severity":)" + std::to_string(sev) +
         R"(,"source":"qel","message":)" + jsonString(m) + "}";
}

// The answer is compared as text, so the order of the members and the lack of spaces are part of
// what is expected. With no diagnostics the list is still sent, empty, which clears what an editor
// showed before.
std::string published(const std::string& uri, const std::vector<std::string>& diags) {
  std::string list;
  for (const std::string& d : diags) list += (list.empty() ? "" : ",") + d;
  return R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":[)" + list +
         R"(],"uri":")" + uri + R"("}})";
}

std::string didSave(const std::string& uri) {
  return R"({"jsonrpc":"2.0","method":"textDocument/didSave","params":{"textDocument":{"uri":")" + uri + R"("}}})";
}

const char kMain[] = "func main() int {\n  return 0\n}\n";

struct Step {
  const char* name;
  std::string message;  // sent to the server
  std::string want;     // the publication it gives
};

// Works in lockstep: one message out, one publication in. A surplus publication would be taken as
// the answer to the next step and fail there. An ASSERT leaves only this function, skipping the
// check of the exit.
void runSteps(Session& s, const std::vector<Step>& steps) {
  for (const Step& st : steps) {
    ASSERT_TRUE(s.sendMessage(st.message)) << st.name;
    const std::optional<std::string> got = s.next();
    ASSERT_TRUE(got) << st.name;
    EXPECT_EQ(*got, st.want) << st.name;
  }
  // After the last step the server must end with status 0 and must have written nothing to its
  // error output.
  const lsptest::Exit e = s.wait();
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.err, "");
}

TEST(DiagnosticsE2E, OpenAndChangeInBothLanguages) {
  for (const char* lc : {"fr_FR.UTF-8", "C"}) {
    const bool fr = std::string(lc) != "C";
    TempDir t;
    const std::string bad = t.write("p/bad.qv", "func f() int {\n  return 1\n  x y\n}\n");
    const std::string good = t.write("p/good.qv", kMain);
    // In UTF-16 units the quote is 0, the smiley 1 and 2, the closing quote 3, the space 4 and the
    // @ 5. Counted by characters from zero the @ would be 4, so taking the column over unconverted
    // gives the wrong place.
    const std::string wide = t.write("q/a.qv", "\n\"\xF0\x9F\x98\x80\" @\n");
    t.write("q/b.qv", kMain);
    // Putting the scheme in front is enough only while the path has no characters that a URI must
    // escape.
    const std::string badURI = "file://" + bad, goodURI = "file://" + good, wideURI = "file://" + wide;
    const std::string newline = diag(2, 4, 1, fr ? "attendu un saut de ligne, trouvé y" : "expected a newline, found y");
    // The smiley counts one character in the message's column and two
    // UTF-16 units in the protocol's.
    const std::string wideDiag = diag(1, 5, 1, fr ? "caractère inattendu '@'" : "unexpected character '@'");
    Session s(lang(lc));
    runSteps(s, {
                    // The stored text is not what is checked: the saved file is.
                    {"open, broken on disk", didOpen(badURI, kMain), published(badURI, {newline})},
                    {"change, broken on disk", didChange(badURI, "x := @"), published(badURI, {newline})},
                    {"open, clean", didOpen(goodURI, "@@@"), published(goodURI, {})},
                    {"change, clean", didChange(goodURI, kMain), published(goodURI, {})},
                    {"open, wide characters", didOpen(wideURI, ""), published(wideURI, {wideDiag})},
                    {"change, wide characters", didChange(wideURI, "@"), published(wideURI, {wideDiag})},
                });
  }
}

// A declaration error belongs to the file that declares it: the other file
// of the package publishes nothing, whichever notification asked.
TEST(DiagnosticsE2E, DeclarationErrorStaysInItsFile) {
  for (const char* lc : {"fr_FR.UTF-8", "C"}) {
    const bool fr = std::string(lc) != "C";
    TempDir t;
    const std::string decl = t.write("p/decl.qv", "struct Empty {}\n\nstruct Point {\n  x int\n  x bool\n}\n");
    const std::string other = t.write("p/main.qv", kMain);
    const std::string declURI = "file://" + decl, otherURI = "file://" + other;
    const std::vector<std::string> errs = {
        diag(0, 0, 1, fr ? "struct vide" : "empty struct"),
        diag(4, 2, 1, fr ? "x est déjà déclaré" : "x is already declared"),
    };
    Session s(lang(lc));
    runSteps(s, {
                    {"open, declaring file", didOpen(declURI, ""), published(declURI, errs)},
                    {"open, other file", didOpen(otherURI, kMain), published(otherURI, {})},
                    {"change, declaring file", didChange(declURI, ""), published(declURI, errs)},
                    {"change, other file", didChange(otherURI, kMain), published(otherURI, {})},
                    {"save, declaring file", didSave(declURI), published(declURI, errs)},
                    {"save, other file", didSave(otherURI), published(otherURI, {})},
                });
  }
}

TEST(DiagnosticsE2E, SavedChangesShowAtTheNextPublication) {
  TempDir t;
  const std::string a = t.write("p/a.qv", kMain);
  const std::string uri = "file://" + a;
  Session s(lang("C"));
  ASSERT_TRUE(s.sendMessage(didOpen(uri, kMain)));
  std::optional<std::string> got = s.next();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, published(uri, {}));
  // The disk is written before the notification goes out, because the server reads the saved file
  // when it is notified. In the other order it could still see the old text.
  t.write("p/a.qv", "struct T {\n  a int\n");
  ASSERT_TRUE(s.sendMessage(didChange(uri, "struct T {\n  a int\n")));
  got = s.next();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, published(uri, {diag(2, 0, 1, "expected }, found end of file")}));
  const lsptest::Exit e = s.wait();
  EXPECT_EQ(e.status, 0);
}

// Opening a FIFO for reading waits until somebody writes, and nobody does here. The server must
// still answer, with an empty list, since a FIFO is not a source of the package.
TEST(DiagnosticsE2E, FifoDocumentDoesNotHang) {
  TempDir t;
  t.write("p/a.qv", kMain);
  const std::string x = t.fifo("p/x.qv");
  const std::string uri = "file://" + x;
  Session s(lang("C"));
  runSteps(s, {{"open a FIFO", didOpen(uri, "@"), published(uri, {})},
               {"change a FIFO", didChange(uri, "@"), published(uri, {})}});
}

}  // namespace
