// Diagnostics: the capture of the diagnostic stream, the parsing of its
// lines and their conversion into protocol diagnostics of one document.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "load/errstream.h"
#include "load/loader.h"
#include "lsp/diagnostics.h"
#include "qv/ast.h"
#include "tempdir.h"

namespace {

using lsp::Diagnostic;
using lsp::qelDiag;
using testing_util::ScopedLang;
using testing_util::TempDir;

// Two shapes are told apart: "path:line:col: message" and "path: message", the latter giving 0 for
// line and column. The path stops at the first place where a position fits, so in "/p/a.qv:3:5:
// x.qv:1:2: y" the second position stays in the message. A number too large for int is clamped to
// INT_MAX.
TEST(ParseQelDiagnostics, Lines) {
  const struct {
    const char* name;
    std::string text;
    // Expected entries in the order of the text's lines; an empty list means that the input yields
    // nothing. The last member is the warning flag, set only when the message is exactly the
    // unreachable-code text in French or English.
    std::vector<qelDiag> want;
  } cases[] = {
      {"located", "/p/a.qv:3:5: attendu }, trouvé fin de fichier",
       {{"/p/a.qv", 3, 5, "attendu }, trouvé fin de fichier", false}}},
      {"shortest path part", "/p/a.qv:3:5: x.qv:1:2: y", {{"/p/a.qv", 3, 5, "x.qv:1:2: y", false}}},
      {"colon inside the path", "C:\\p\\a.qv:3:5: m", {{"C:\\p\\a.qv", 3, 5, "m", false}}},
      {"located, not a source: dropped", "/p/notes.txt:1:2: boom", {}},
      {"plain with a slash", "/p/q: pas de .qv", {{"/p/q", 0, 0, "pas de .qv", false}}},
      {"plain with a backslash", "p\\q: no .qv", {{"p\\q", 0, 0, "no .qv", false}}},
      {"plain source", "a.qv: flat", {{"a.qv", 0, 0, "flat", false}}},
      {"plain platform text", "stat /p/x: no such file or directory",
       {{"stat /p/x", 0, 0, "no such file or directory", false}}},
      {"plain, no path: dropped", "qel-lsp: boom", {}},
      {"plain, message starting with a blank: dropped", "/p/q:  two", {}},
      {"no pattern: dropped", "just words", {}},
      {"warning, French", "/p/a.qv:2:1: code non exécuté", {{"/p/a.qv", 2, 1, "code non exécuté", true}}},
      {"warning, English", "/p/a.qv:2:1: unreachable code", {{"/p/a.qv", 2, 1, "unreachable code", true}}},
      {"not exactly the warning", "/p/a.qv:2:1: code non exécuté !",
       {{"/p/a.qv", 2, 1, "code non exécuté !", false}}},
      {"CR LF, blank lines and white space",
       "  a.qv:1:1: x\r\n\r\n\t\n/p/b.qv:2:2: y \r\nc.qv: z\xC2\xA0\n",
       {{"a.qv", 1, 1, "x", false}, {"/p/b.qv", 2, 2, "y", false}, {"c.qv", 0, 0, "z", false}}},
      {"lone CR stays in the line", "a.qv:1:1: x\ry", {{"a.qv", 1, 1, "x\ry", false}}},
      {"invalid UTF-8 kept", "/p/\xff.qv:1:2: caf\xe9 \xfe",
       {{"/p/\xff.qv", 1, 2, "caf\xe9 \xfe", false}}},
      {"huge line number", "a.qv:99999999999999:7: m", {{"a.qv", INT_MAX, 7, "m", false}}},
      {"empty", "", {}},
  };
  // Whole lists are compared, so a line kept by mistake fails as surely as one lost.
  for (const auto& c : cases) EXPECT_EQ(lsp::parseQelDiagnostics(c.text), c.want) << c.name;
}

// Without the text, positions only go from 1-based to 0-based, clamped at zero. A line below 1
// discards the column too: -2:9 gives {0, 0}, not {0, 8}. A column of 0 on a valid line keeps the
// line: 4:0 gives {3, 0}.
TEST(DiagRange, EmptyRangeAtThePosition) {
  const struct {
    int line, col;
    lsp::Position want;
  } cases[] = {
      {3, 5, {2, 4}},
      {1, 1, {0, 0}},
      {0, 0, {0, 0}},
      {-2, 9, {0, 0}},
      {4, 0, {3, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lsp::diagRange(c.line, c.col), (lsp::Range{c.want, c.want})) << c.line << ":" << c.col;
  }
}

// With the text at hand, the characters before the column are counted again in UTF-16 units. For
// the smiley case, column 5 has a quote, the smiley, a quote and a blank before it: 1 + 2 + 1 + 1
// = 5 units. Where the text has no such line, the result falls back to column minus one.
TEST(DiagRange, ColumnsInUtf16UnitsOfTheLine) {
  const struct {
    const char* name;
    std::string text;
    // Both are 1-based, and the column counts characters, not bytes: in the two-byte case '@' is
    // the sixth byte of its line but stands at column 5.
    int line, col;
    lsp::Position want;
  } cases[] = {
      {"ASCII", "ab @\n", 1, 4, {0, 3}},
      {"two-byte character: one unit", "\"\xC3\xA9\" @\n", 1, 5, {0, 4}},
      {"astral character: two units", "\"\xF0\x9F\x98\x80\" @\n", 1, 5, {0, 5}},
      {"byte-order mark not counted", "\xEF\xBB\xBF@", 1, 1, {0, 0}},
      {"CR LF lines", "a\r\nb\r\n\"\xF0\x9F\x98\x80\" x", 3, 5, {2, 5}},
      {"past the end of the text", "", 2, 3, {1, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lsp::diagRange(c.line, c.col, c.text), (lsp::Range{c.want, c.want})) << c.name;
  }
}

// The protocol numbers severities from 1 for an error and 2 for a warning.
TEST(Severity, WarningOrError) {
  EXPECT_EQ(lsp::severity(true), 2);
  EXPECT_EQ(lsp::severity(false), 1);
}

TEST(DiagnosticJSON, MembersInOrderAndValidUtf8) {
  Diagnostic d;
  d.range = {{2, 4}, {2, 4}};
  d.Message = "attendu }, trouvé fin de fichier";
  // The dump is compared as text because parsed JSON would not show a change in member order.
  // Severity has not been set yet, so the 1 is what a fresh Diagnostic yields.
  EXPECT_EQ(lsp::toJSON(d).dump(),
            "{\"range\":{\"start\":{\"line\":2,\"character\":4},\"end\":{\"line\":2,\"character\":4}},"
            "\"severity\":1,\"source\":\"qel\",\"message\":\"attendu }, trouvé fin de fichier\"}");
  d.Severity = 2;
  // The literal is split because 'b' is a hex digit and would otherwise be read as part of the
  // \xff escape. The lone 0xFF byte is not valid UTF-8 and must come out as U+FFFD.
  d.Message = "a\xff" "b";
  EXPECT_EQ(lsp::toJSON(d)["message"], "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(lsp::toJSON(d)["severity"], 2);
}

TEST(CaptureStderr, TakesEverythingAndPutsTheStreamBack) {
  // Kept to check that the capture restores the very same stream, not just a working one.
  const int before = load::errStream();
  const lsp::Captured got = lsp::captureStderr([] {
    load::writeErr("one\n");
    // No newline at the end: the captured text must stop here too, with none added.
    load::writeErr("two");
    return msg::Plain("op failed");
  });
  EXPECT_EQ(got.text, "one\ntwo");
  // Fatal on purpose, since the next check dereferences the error.
  ASSERT_NE(got.err, nullptr);
  EXPECT_EQ(got.err->Text(), "op failed");
  EXPECT_EQ(load::errStream(), before);
}

TEST(CaptureStderr, SeveralMegabytesComplete) {
  // Far more than a pipe holds: the run completes only if the pipe is
  // drained while it writes.
  std::string line(999, 'x');
  line += '\n';
  std::string want;
  const lsp::Captured got = lsp::captureStderr([&] {
    for (int i = 0; i < 8 * 1024; ++i) {
      // The first letter changes from one line to the next, so neighbouring lines that are swapped
      // show up even when the total size is right.
      line[0] = static_cast<char>('a' + i % 26);
      load::writeErr(line);
      want += line;
    }
    return msg::Err();
  });
  EXPECT_EQ(got.err, nullptr);
  EXPECT_EQ(got.text.size(), want.size());
  // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing megabytes of text; the size
  // check above gives the useful numbers.
  EXPECT_TRUE(got.text == want);
}

// Warnings come out in the located shape that parseQelDiagnostics reads, one per line and in the
// order they were added. A file without warnings adds nothing, not even a blank line.
TEST(CaptureStderr, WarningsPrintedThroughTheStream) {
  qv::File a;
  a.Path = "/p/a.qv";
  a.Warns.emplace_back("/p/a.qv", 4, 3, "code non exécuté");
  a.Warns.emplace_back("/p/a.qv", 9, 1, "code non exécuté");
  qv::File none;
  none.Path = "/p/b.qv";
  EXPECT_EQ(lsp::captureStderr([&] {
              load::printWarns({&a, &none});
              return msg::Err();
            }).text,
            "/p/a.qv:4:3: code non exécuté\n/p/a.qv:9:1: code non exécuté\n");
  EXPECT_EQ(lsp::captureStderr([&] {
              load::printWarns({&none});
              return msg::Err();
            }).text,
            "");
}

// Turns diagnostics into JSON text, so that one comparison covers range, severity, source and
// message, and a failure prints readably.
std::vector<std::string> render(const std::vector<Diagnostic>& ds) {
  std::vector<std::string> out;
  for (const Diagnostic& d : ds) out.push_back(lsp::toJSON(d).dump());
  return out;
}

// Expected value for render, taking a 0-based line and a UTF-16 character. It goes through the
// same toJSON, so the JSON form itself is checked only by the DiagnosticJSON test.
std::string diag(int line, int ch, int sev, const std::string& m) {
  Diagnostic d;
  d.range = {{line, ch}, {line, ch}};
  d.Severity = sev;
  d.Message = m;
  return lsp::toJSON(d).dump();
}

// The lines that name one document, out of what a run wrote.
TEST(DiagnosticsFor, KeepsTheLinesOfTheDocument) {
  TempDir t;
  const std::string a = t.write("p/a.qv", "x\n\"\xF0\x9F\x98\x80\" @\n");
  const std::string b = t.write("p/b.qv", "");
  // Six lines, of which three have exactly a's path before the position or message. The one about
  // the directory and the one starting with "open " also parse as plain lines, but their paths are
  // not a's.
  const std::string captured = a + ":2:5: caractère inattendu '@'\n" +  //
                               b + ":1:1: autre fichier\n" +            //
                               a + ":7:2: code non exécuté\n" +          //
                               a + ": le résumé des appels ne converge pas en 64 itérations\n" +
                               t.at("p") + ": pas de fonction\n" +  //
                               "open " + a + ": no such file or directory\n";
  // The order of the run is kept. 2:5 becomes {1, 5} because of the smiley, 7:2 lies past the two
  // lines of the file and becomes {6, 1}, and the line without a position goes to {0, 0}.
  EXPECT_EQ(render(lsp::diagnosticsFor(captured, a)),
            (std::vector<std::string>{
                diag(1, 5, 1, "caractère inattendu '@'"),
                diag(6, 1, 2, "code non exécuté"),
                diag(0, 0, 1, "le résumé des appels ne converge pas en 64 itérations"),
            }));
  EXPECT_EQ(render(lsp::diagnosticsFor(captured, b)),
            std::vector<std::string>{diag(0, 0, 1, "autre fichier")});
  EXPECT_EQ(render(lsp::diagnosticsFor(captured, t.at("p/c.qv"))), std::vector<std::string>{});
  // A document path that is not in its cleanest form still matches.
  EXPECT_EQ(lsp::diagnosticsFor(captured, t.at("p//./b.qv")).size(), 1u);
}

TEST(Diagnostics, SyntaxErrorsOfEachFileToItsOwnDocument) {
  // The message text depends on the language while the range does not, so both are run against the
  // same sources.
  for (const char* lang : {"fr", "en"}) {
    TempDir t;
    const std::string dir = t.mkdir("p");
    const std::string a = t.write("p/a.qv", "\t\n");
    const std::string b = t.write("p/b.qv", "\n\"\xF0\x9F\x98\x80\" @\n");
    // Has no syntax error of its own, so it must get an empty list even though its two neighbours
    // fail.
    const std::string c = t.write("p/c.qv", "\n");
    // Must be in place before Diagnostics runs, as the messages are produced in the language set
    // at that time.
    ScopedLang l(lang);
    const bool fr = std::string(lang) == "fr";
    EXPECT_EQ(render(lsp::Diagnostics(dir, a)),
              std::vector<std::string>{diag(0, 0, 1, fr ? "tabulation refusée" : "tab refused")})
        << lang;
    // Column 5 counts characters; the smiley takes two UTF-16 units.
    EXPECT_EQ(render(lsp::Diagnostics(dir, b)),
              std::vector<std::string>{
                  diag(1, 5, 1, fr ? "caractère inattendu '@'" : "unexpected character '@'")})
        << lang;
    EXPECT_EQ(render(lsp::Diagnostics(dir, c)), std::vector<std::string>{}) << lang;
  }
}

TEST(Diagnostics, FailuresWithoutAFileOfThePackageAreNotPublished) {
  TempDir t;
  // No .qv at all, and a missing directory: the lines name directories.
  const std::string empty = t.mkdir("empty");
  // The failure is about the directory, not the document asked for, so the list stays empty
  // instead of blaming a file that does not exist.
  EXPECT_TRUE(lsp::Diagnostics(empty, empty + "/a.qv").empty());
  EXPECT_TRUE(lsp::Diagnostics(t.at("gone"), t.at("gone/a.qv")).empty());
}

TEST(Diagnostics, FifoNamedLikeASourceDoesNotHang) {
  TempDir t;
  const std::string dir = t.mkdir("p");
  const std::string a = t.write("p/a.qv", "@\n");
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here; a
  // loader that opened it would hang the test.
  const std::string x = t.fifo("p/x.qv");
  // A directory with a source's name must not disturb the run either.
  t.mkdir("p/d.qv");
  ScopedLang l("en");
  EXPECT_EQ(render(lsp::Diagnostics(dir, a)),
            std::vector<std::string>{diag(0, 0, 1, "unexpected character '@'")});
  // Here the FIFO is the document itself, so reading its text to convert columns would block as
  // well.
  EXPECT_TRUE(lsp::Diagnostics(dir, x).empty());
}

}  // namespace

namespace {

// Whole packages on disk: what each document gets.
TEST(Diagnostics, PackagesOnDisk) {
  // kMain makes a package a program, while kLib has no main and can be imported. Importing a
  // package built from kMain is what triggers the "has a main" case.
  const char kMain[] = "func main() int {\n  return 0\n}\n";
  const char kLib[] = "func F(a int) int {\n  return a\n}\n";
  const struct {
    const char* name;
    // Paths relative to the temporary directory, with their text. Only "p" is loaded directly;
    // "lib" is reached through an import.
    std::vector<std::pair<std::string, std::string>> files;
    std::string doc;
    std::vector<std::string> fr, en;
  } cases[] = {
      {"syntax error at 3:5",
       {{"p/a.qv", "func f() int {\n  return 1\n  x y\n}\n"}, {"p/b.qv", kMain}},
       "p/a.qv",
       {diag(2, 4, 1, "attendu un saut de ligne, trouvé y")},
       {diag(2, 4, 1, "expected a newline, found y")}},
      {"clean file of a clean package", {{"p/a.qv", kMain}, {"p/b.qv", kLib}}, "p/b.qv", {}, {}},
      {"clean file beside a broken one",
       {{"p/a.qv", "struct T {\n  a int\n"}, {"p/b.qv", kMain}},
       "p/b.qv", {}, {}},
      {"end of file inside a struct",
       {{"p/a.qv", "struct T {\n  a int\n"}, {"p/b.qv", kMain}},
       "p/a.qv",
       {diag(2, 0, 1, "attendu }, trouvé fin de fichier")},
       {diag(2, 0, 1, "expected }, found end of file")}},
      {"all functions extern: the failure names the directory",
       {{"p/a.qv", "extern func f(a int) int\n"}}, "p/a.qv", {}, {}},
      {"import error at the document's import",
       {{"p/a.qv", std::string("\nimport \"../lib\" lib\n") + kMain}, {"lib/l.qv", kMain}},
       "p/a.qv",
       {diag(1, 0, 1, "import lib : le paquet a un main")},
       {diag(1, 0, 1, "import lib: the package has a main")}},
      {"error inside an imported package: not this document's",
       {{"p/a.qv", std::string("import \"../lib\" lib\n") + kMain},
        {"lib/l.qv", std::string("import \"../gone\" g\n") + kLib}},
       "p/a.qv", {}, {}},
  };
  for (const auto& c : cases) {
    for (const char* lang : {"fr", "en"}) {
      // A fresh tree for each case and language, so no file left by an earlier case can join the
      // package.
      TempDir t;
      for (const auto& [rel, text] : c.files) t.write(rel, text);
      ScopedLang l(lang);
      EXPECT_EQ(render(lsp::Diagnostics(t.at("p"), t.at(c.doc))),
                std::string(lang) == "fr" ? c.fr : c.en)
          << c.name << " (" << lang << ")";
    }
  }
}

}  // namespace
