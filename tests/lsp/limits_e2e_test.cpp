// What the server does not do, as the README tells a user, seen through
// the real binary: the requests it does not serve, the files it publishes
// for, what closing, deleting and renaming a file leave, what an import's
// error and a save leave unchecked, and the file-watch notifications it
// passes over.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lsp/lsp_harness.h"
#include "lsp/lsp_messages.h"
#include "tempdir.h"

namespace {

using lsptest::didOpen;
using lsptest::lang;
using lsptest::Options;
using lsptest::Session;

std::string note(const char* method, const std::string& uri) {
  nlohmann::ordered_json j;
  j["jsonrpc"] = "2.0";
  j["method"] = method;
  j["params"]["textDocument"] = {{"uri", uri}};
  return j.dump();
}

std::string didChange(const std::string& uri, const std::string& text) {
  nlohmann::ordered_json j;
  j["jsonrpc"] = "2.0";
  j["method"] = "textDocument/didChange";
  j["params"]["textDocument"] = {{"uri", uri}, {"version", 2}};
  j["params"]["contentChanges"] = nlohmann::ordered_json::array({{{"text", text}}});
  return j.dump();
}

constexpr std::string_view kShutdown = R"({"jsonrpc":"2.0","id":99,"method":"shutdown"})";
constexpr std::string_view kShutdownReply = R"({"jsonrpc":"2.0","id":99,"result":null})";

// One publication: its document, and each diagnostic as
// "line:character: message" (0-based, as the protocol gives them).
struct Published {
  std::string uri;
  std::vector<std::string> lines;
};

std::optional<Published> nextPublished(Session& s) {
  const std::optional<std::string> m = s.next();
  if (!m) return std::nullopt;
  const nlohmann::json j = nlohmann::json::parse(*m);
  if (j.value("method", "") != "textDocument/publishDiagnostics") {
    ADD_FAILURE() << "not a publication: " << *m;
    return std::nullopt;
  }
  Published p;
  p.uri = j["params"]["uri"];
  for (const nlohmann::json& d : j["params"]["diagnostics"]) {
    p.lines.push_back(std::to_string(d["range"]["start"]["line"].get<int>()) + ":" +
                      std::to_string(d["range"]["start"]["character"].get<int>()) + ": " +
                      d["message"].get<std::string>());
  }
  return p;
}

void expectPublished(Session& s, const std::string& uri, const std::vector<std::string>& lines) {
  const std::optional<Published> p = nextPublished(s);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->uri, uri);
  EXPECT_EQ(p->lines, lines);
}

// Nothing more was published: the next message is the reply to shutdown.
void expectNothingMore(Session& s) {
  ASSERT_TRUE(s.sendMessage(kShutdown));
  const std::optional<std::string> m = s.next();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(*m, kShutdownReply);
}

// The requests an editor commonly sends that the server does not serve:
// "method not found", with the same fixed text in every language.
TEST(Limits, RequestsNotServed) {
  const char* methods[] = {
      "textDocument/completion", "textDocument/references", "textDocument/rename",
      "textDocument/formatting", "workspace/symbol",        "textDocument/codeAction",
  };
  for (const char* env : {"C", "fr_FR.UTF-8"}) {
    SCOPED_TRACE(env);
    Session s(lang(env));
    int id = 0;
    for (const char* m : methods) {
      SCOPED_TRACE(m);
      const std::string sid = std::to_string(++id);
      ASSERT_TRUE(s.sendMessage(R"({"jsonrpc":"2.0","id":)" + sid + R"(,"method":")" + m +
                                R"(","params":{"textDocument":{"uri":"file:///x.qv"}}})"));
      const std::optional<std::string> got = s.next();
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, R"({"jsonrpc":"2.0","id":)" + sid +
                          R"(,"error":{"code":-32601,"message":"méthode inconnue: )" + m + R"("}})");
    }
  }
}

const char* const kUser = "func main() int {\n  return helper()\n}\n";
const char* const kHelper = "func helper() int {\n  return nope\n}\n";

// Opening one file publishes that file's diagnostics only: the error saved
// in another file of the package shows once that file is opened.
TEST(Limits, PublishedForOpenedFiles) {
  testing_util::TempDir dir;
  const std::string a = "file://" + dir.write("a.qv", kUser);
  const std::string b = "file://" + dir.write("b.qv", kHelper);
  Session s(lang("C"));
  ASSERT_TRUE(s.sendMessage(didOpen(a, kUser)));
  expectPublished(s, a, {});
  ASSERT_TRUE(s.sendMessage(didOpen(b, kHelper)));
  expectPublished(s, b, {"1:9: unknown nope"});
  expectNothingMore(s);
}

// Closing a file publishes nothing, so the editor keeps its last list.
TEST(Limits, CloseLeavesTheLastDiagnostics) {
  testing_util::TempDir dir;
  dir.write("a.qv", kUser);
  const std::string b = "file://" + dir.write("b.qv", kHelper);
  Session s(lang("C"));
  ASSERT_TRUE(s.sendMessage(didOpen(b, kHelper)));
  expectPublished(s, b, {"1:9: unknown nope"});
  ASSERT_TRUE(s.sendMessage(note("textDocument/didClose", b)));
  expectNothingMore(s);
}

// A file deleted on disk while open: its publications come back empty
// whatever the editor holds, and the other files miss its declarations.
TEST(Limits, FileDeletedWhileOpen) {
  testing_util::TempDir dir;
  const std::string a = "file://" + dir.write("a.qv", kUser);
  const std::string bPath = dir.write("b.qv", kHelper);
  const std::string b = "file://" + bPath;
  Session s(lang("C"));
  ASSERT_TRUE(s.sendMessage(didOpen(a, kUser)));
  expectPublished(s, a, {});
  ASSERT_TRUE(s.sendMessage(didOpen(b, kHelper)));
  expectPublished(s, b, {"1:9: unknown nope"});
  std::filesystem::remove(bPath);
  ASSERT_TRUE(s.sendMessage(didChange(b, kHelper)));
  expectPublished(s, b, {});
  ASSERT_TRUE(s.sendMessage(note("textDocument/didSave", a)));
  expectPublished(s, a, {"1:9: unknown helper"});
  expectNothingMore(s);
}

// A file renamed on disk while open: nothing more under its old name; its
// declarations stay in the package under the new name, whose diagnostics
// show once the editor opens it.
TEST(Limits, FileRenamedWhileOpen) {
  testing_util::TempDir dir;
  const std::string a = "file://" + dir.write("a.qv", kUser);
  const std::string bPath = dir.write("b.qv", kHelper);
  const std::string b = "file://" + bPath;
  const std::string c = "file://" + dir.at("c.qv");
  Session s(lang("C"));
  ASSERT_TRUE(s.sendMessage(didOpen(b, kHelper)));
  expectPublished(s, b, {"1:9: unknown nope"});
  std::filesystem::rename(bPath, dir.at("c.qv"));
  ASSERT_TRUE(s.sendMessage(didChange(b, kHelper)));
  expectPublished(s, b, {});
  ASSERT_TRUE(s.sendMessage(didOpen(a, kUser)));
  expectPublished(s, a, {});
  ASSERT_TRUE(s.sendMessage(didOpen(c, kHelper)));
  expectPublished(s, c, {"1:9: unknown nope"});
  expectNothingMore(s);
}

// An error inside an imported package stops the importer's check: only
// the import line is reported, and the importer's own error shows once
// the imported package is mended.
TEST(Limits, ImportErrorStopsTheImporter) {
  testing_util::TempDir dir;
  const std::string importer = "import \"lib\" lib\n\nfunc run() int {\n  return nope\n}\n";
  dir.write("lib/lib.qv", "func F() int {\n  return bad\n}\n");
  const std::string a = "file://" + dir.write("a.qv", importer);
  Session s(lang("C"));
  ASSERT_TRUE(s.sendMessage(didOpen(a, importer)));
  expectPublished(s, a, {"0:0: import lib : unknown bad"});
  dir.write("lib/lib.qv", "func F() int {\n  return 0\n}\n");
  ASSERT_TRUE(s.sendMessage(note("textDocument/didSave", a)));
  expectPublished(s, a, {"3:9: unknown nope"});
  expectNothingMore(s);
}

// A save publishes for the saved file only: another open file that uses
// a declaration the save removed or changed keeps its list until it is
// changed or saved itself.
TEST(Limits, SaveDoesNotRefreshOtherOpenFiles) {
  struct Row {
    const char* name;
    const char* helper;  // b.qv as saved
    const char* after;   // what a.qv then gets
  };
  const Row rows[] = {
      {"removed", "func helper2() int {\n  return 0\n}\n", "1:9: unknown helper"},
      {"changed", "func helper(n int) int {\n  return n\n}\n", "1:9: helper: 0 arguments, expected 1"},
  };
  const std::string helper = "func helper() int {\n  return 0\n}\n";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    testing_util::TempDir dir;
    const std::string a = "file://" + dir.write("a.qv", kUser);
    const std::string b = "file://" + dir.write("b.qv", helper);
    Session s(lang("C"));
    ASSERT_TRUE(s.sendMessage(didOpen(a, kUser)));
    expectPublished(s, a, {});
    ASSERT_TRUE(s.sendMessage(didOpen(b, helper)));
    expectPublished(s, b, {});
    dir.write("b.qv", r.helper);
    ASSERT_TRUE(s.sendMessage(didChange(b, r.helper)));
    expectPublished(s, b, {});
    ASSERT_TRUE(s.sendMessage(note("textDocument/didSave", b)));
    expectPublished(s, b, {});
    ASSERT_TRUE(s.sendMessage(note("textDocument/didSave", a)));
    expectPublished(s, a, {r.after});
    expectNothingMore(s);
  }
}

// File-watch notifications publish nothing: a file written on disk is seen
// at the next open, change or save.
TEST(Limits, FileWatchIgnored) {
  testing_util::TempDir dir;
  const std::string aPath = dir.write("a.qv", kUser);
  const std::string a = "file://" + aPath;
  dir.write("b.qv", kHelper);
  Session s(lang("C"));
  ASSERT_TRUE(s.sendMessage(didOpen(a, kUser)));
  expectPublished(s, a, {});
  dir.write("a.qv", "func main() int {\n  return helper(1)\n}\n");
  ASSERT_TRUE(s.sendMessage(
      R"({"jsonrpc":"2.0","method":"workspace/didChangeWatchedFiles","params":{"changes":[{"uri":")" + a +
      R"(","type":2}]}})"));
  ASSERT_TRUE(s.sendMessage(note("textDocument/didSave", a)));
  const std::optional<Published> p = nextPublished(s);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->uri, a);
  EXPECT_EQ(p->lines.size(), 1u);
  expectNothingMore(s);
}

std::string query(int id, const char* method, const std::string& uri, int line, int ch) {
  nlohmann::ordered_json j;
  j["jsonrpc"] = "2.0";
  j["id"] = id;
  j["method"] = method;
  j["params"]["textDocument"] = {{"uri", uri}};
  j["params"]["position"] = {{"line", line}, {"character", ch}};
  return j.dump();
}

// The reply's result as JSON text ("null" for none).
std::string resultOf(Session& s) {
  const std::optional<std::string> m = s.nextReply();
  if (!m) return "no reply";
  const nlohmann::json j = nlohmann::json::parse(*m);
  return j.contains("result") ? j["result"].dump() : j.dump();
}

std::string hoverText(Session& s) {
  const nlohmann::json r = nlohmann::json::parse(resultOf(s));
  return r.is_object() ? r["contents"]["value"].get<std::string>() : r.dump();
}

const char* const kLocals =
    "struct Pt {\n  x int\n}\n\ninterface Keyed {\n  key() int\n}\n\nfunc use(k Keyed) int {\n"
    "  return k.key()\n}\n\nfunc main() int {\n  c2 := Pt\n  c3 := c2\n  return c3.x\n}\n";

// A local declared from another variable shows that variable's name after
// its own, as one declared from a type shows the type. A call of a method
// that only an interface declares answers nothing; the interface's own
// declaration of it answers itself.
TEST(Limits, HoverOfCopiesAndInterfaceMethods) {
  testing_util::TempDir dir;
  const std::string uri = "file://" + dir.write("a.qv", kLocals);
  Session s(lang("C"));
  ASSERT_TRUE(s.sendMessage(didOpen(uri, kLocals)));
  expectPublished(s, uri, {});
  ASSERT_TRUE(s.sendMessage(query(1, "textDocument/hover", uri, 13, 3)));
  EXPECT_EQ(hoverText(s), "c2 Pt");
  ASSERT_TRUE(s.sendMessage(query(2, "textDocument/hover", uri, 14, 3)));
  EXPECT_EQ(hoverText(s), "c3 c2");
  ASSERT_TRUE(s.sendMessage(query(3, "textDocument/hover", uri, 9, 12)));
  EXPECT_EQ(resultOf(s), "null");
  ASSERT_TRUE(s.sendMessage(query(4, "textDocument/definition", uri, 9, 12)));
  EXPECT_EQ(resultOf(s), "null");
  ASSERT_TRUE(s.sendMessage(query(5, "textDocument/hover", uri, 5, 3)));
  EXPECT_EQ(hoverText(s), "key() int");
  ASSERT_TRUE(s.sendMessage(query(6, "textDocument/definition", uri, 5, 3)));
  EXPECT_EQ(resultOf(s), R"({"range":{"end":{"character":2,"line":5},"start":{"character":2,"line":5}},"uri":")" +
                             uri + R"("})");
  // A call of a method answers the first function of its name, a plain
  // function declared before the method included.
  const std::string plain =
      "func area(n int) int {\n  return n\n}\n\nstruct Sq {\n  s int\n}\n\n"
      "func (me Sq) area() int {\n  return me.s\n}\n\nfunc f(q Sq) int {\n  return q.area()\n}\n";
  const std::string other = "file://" + dir.write("b.qv", plain);
  ASSERT_TRUE(s.sendMessage(query(7, "textDocument/hover", other, 13, 12)));
  EXPECT_EQ(hoverText(s), "func area(n int) int");
  expectNothingMore(s);
}

// A syntax error inside an imported package shows on the import line with
// the imported file's path, line and column; while the import is broken,
// the package's other files publish empty lists, their own errors
// included.
TEST(Limits, ImportSyntaxErrorAndTheOtherFiles) {
  testing_util::TempDir dir;
  const std::string importer = "import \"lib\" lib\n\nfunc run() int {\n  return lib.F()\n}\n";
  const std::string other = "func other() int {\n  return nope\n}\n";
  const std::string lib = dir.write("lib/lib.qv", "func F() int {\n  return (\n}\n");
  const std::string a = "file://" + dir.write("a.qv", importer);
  const std::string b = "file://" + dir.write("b.qv", other);
  for (const char* env : {"C", "fr_FR.UTF-8"}) {
    SCOPED_TRACE(env);
    const bool fr = std::string(env) != "C";
    Session s(lang(env));
    ASSERT_TRUE(s.sendMessage(didOpen(a, importer)));
    expectPublished(s, a, {std::string(fr ? "0:0: import lib : " : "0:0: import lib: ") + lib + ":3:1: " +
                               (fr ? "expression attendue, trouvé }" : "expected an expression, found }")});
    ASSERT_TRUE(s.sendMessage(didOpen(b, other)));
    expectPublished(s, b, {});
    expectNothingMore(s);
  }
  dir.write("lib/lib.qv", "func F() int {\n  return 1\n}\n");
  Session s(lang("C"));
  ASSERT_TRUE(s.sendMessage(didOpen(b, other)));
  expectPublished(s, b, {"1:9: unknown nope"});
  expectNothingMore(s);
}

// Each change publishes the diagnostics of the files as saved: lines the
// editor added without saving do not move them.
TEST(Limits, MarksComeFromTheSavedLines) {
  testing_util::TempDir dir;
  const std::string saved = "func f() int {\n  return nope\n}\n";
  const std::string uri = "file://" + dir.write("a.qv", saved);
  Session s(lang("C"));
  ASSERT_TRUE(s.sendMessage(didOpen(uri, saved)));
  expectPublished(s, uri, {"1:9: unknown nope"});
  ASSERT_TRUE(s.sendMessage(didChange(uri, "// a\n// b\n" + saved)));
  expectPublished(s, uri, {"1:9: unknown nope"});
  expectNothingMore(s);
}

// The server's own protocol texts are French in every language, and a
// header without a "Content-Length:" line in that letter case ends it with
// status 1.
TEST(Limits, ProtocolTextsStayFrench) {
  const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})";
  for (const char* env : {"C", "fr_FR.UTF-8"}) {
    SCOPED_TRACE(env);
    Session s(lang(env));
    ASSERT_TRUE(s.sendMessage(R"({"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":5})"));
    const std::optional<std::string> m = s.next();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(*m, R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"paramètres"}})");
    for (const std::string& head : {std::string("Content-Type: x\r\n\r\n"),
                                    "CONTENT-LENGTH: " + std::to_string(body.size()) + "\r\n\r\n"}) {
      const lsptest::Exit e = lsptest::run(head + body, lang(env));
      EXPECT_TRUE(e.exited);
      EXPECT_EQ(e.status, 1);
      EXPECT_EQ(e.err, "qel-lsp: longueur manquante\n");
    }
  }
}

// After shutdown the server still answers requests; exit ends it with
// status 0.
TEST(Limits, RequestsAfterShutdown) {
  testing_util::TempDir dir;
  const std::string uri = "file://" + dir.write("a.qv", kLocals);
  Session s(lang("C"));
  ASSERT_TRUE(s.sendMessage(kShutdown));
  EXPECT_EQ(resultOf(s), "null");
  ASSERT_TRUE(s.sendMessage(query(1, "textDocument/hover", uri, 14, 3)));
  EXPECT_EQ(hoverText(s), "c3 c2");
  ASSERT_TRUE(s.sendMessage(R"({"jsonrpc":"2.0","method":"exit"})"));
  const lsptest::Exit e = s.wait();
  EXPECT_TRUE(e.exited);
  EXPECT_EQ(e.status, 0);
}

}  // namespace
