// The three queries through the real server binary: one round trip each,
// a document that does not parse and one that is read from disk.
#include <fstream>
#include <sstream>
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

std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(QEL_FIXTURES) + "/query/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string request(int id, const char* method, const std::string& uri, int line = -1, int ch = 0) {
  std::string r = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method +
                  R"(","params":{"textDocument":{"uri":")" + uri + R"("})";
  if (line >= 0) r += R"(,"position":{"line":)" + std::to_string(line) + R"(,"character":)" + std::to_string(ch) + "}";
  return r + "}}";
}

std::string range(int line, int ch) {
  const std::string p = R"({"line":)" + std::to_string(line) + R"(,"character":)" + std::to_string(ch) + "}";
  return R"({"start":)" + p + R"(,"end":)" + p + "}";
}

std::string result(int id, const std::string& value) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":)" + value + "}";
}

std::string error(int id, const std::string& message) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"error":{"code":-32603,"message":")" + message +
         R"("}})";
}

std::string hoverResult(int id, const std::string& value, int line, int ch) {
  return result(id, R"({"contents":{"kind":"markdown","value":)" + nlohmann::json(value).dump() + R"(},"range":)" +
                        range(line, ch) + "}");
}

struct Exchange {
  std::string request;
  std::string reply;
};

// Sends each request and takes its reply, passing over the server's
// notifications (the diagnostics of an opened document).
void expectReplies(Session& s, const std::vector<Exchange>& rows) {
  for (const Exchange& r : rows) {
    SCOPED_TRACE(r.request);
    ASSERT_TRUE(s.sendMessage(r.request));
    const std::optional<std::string> got = s.nextReply();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, r.reply);
  }
}

// An opened document under a directory with a blank: the URI escapes it,
// the path and the location's URI do not. Characters are UTF-16 units.
TEST(QueryServer, OpenedDocument) {
  testing_util::TempDir dir;
  const std::string path = dir.path() + "/my dir/hover.qv";
  const std::string uri = "file://" + dir.path() + "/my%20dir/hover.qv";
  const std::string u16 = "file://" + dir.path() + "/utf16.qv";
  Session s(lang("fr_FR.UTF-8"));
  ASSERT_TRUE(s.sendMessage(didOpen(uri, readFixture("hover.qv"))));
  ASSERT_TRUE(s.sendMessage(didOpen(u16, readFixture("utf16.qv"))));
  expectReplies(s, {
      {request(1, "textDocument/hover", uri, 21, 6),
       hoverResult(1, "me *Point", 21, 6)},
      {request(2, "textDocument/hover", uri, 39, 6),
       hoverResult(2, "i (variable de boucle)", 39, 2)},
      {request(3, "textDocument/definition", uri, 56, 3),
       result(3, R"({"uri":"file://)" + path + R"(","range":)" + range(24, 5) + "}")},
      {request(4, "textDocument/definition", uri, 0, 18), result(4, "null")},
      {request(5, "textDocument/hover", uri, 57, 0), result(5, "null")},
      {request(6, "textDocument/hover", u16, 0, 31),
       hoverResult(6, "n int", 0, 31)},
      {request(7, "textDocument/documentSymbol", u16),
       result(7, R"([{"name":"f","kind":12,"range":)" + range(0, 5) + R"(,"selectionRange":)" + range(0, 5) +
                     R"(},{"name":"g","kind":12,"range":)" + range(0, 29) + R"(,"selectionRange":)" +
                     range(0, 29) + R"(},{"name":"helper","kind":12,"range":)" + range(1, 5) +
                     R"(,"selectionRange":)" + range(1, 5) + "}]")},
  });
}

// A document that is not open is read from disk.
TEST(QueryServer, DocumentOnDisk) {
  testing_util::TempDir dir;
  const std::string path = dir.write("symbols.qv", readFixture("symbols.qv"));
  const std::string uri = "file://" + path;
  const auto sym = [](const char* name, int kind, int line, int ch, const std::string& kids) {
    std::string s = std::string(R"({"name":")") + name + R"(","kind":)" + std::to_string(kind) + R"(,"range":)" +
                    range(line, ch) + R"(,"selectionRange":)" + range(line, ch);
    if (!kids.empty()) s += R"(,"children":[)" + kids + "]";
    return s + "}";
  };
  const std::string symbols = "[" + sym("main", 12, 0, 5, "") + "," +
                              sym("Shape", 11, 3, 0, sym("Area", 6, 4, 2, "") + "," + sym("Name", 6, 5, 2, "")) +
                              "," + sym("Point", 23, 8, 0, sym("x", 8, 9, 2, "") + "," + sym("y", 8, 10, 2, "")) +
                              "," + sym("Move", 6, 13, 17, "") + "," + sym("Empty", 23, 16, 0, "") + "]";
  Session s(lang("C"));
  expectReplies(s, {
      {request(1, "textDocument/documentSymbol", uri), result(1, symbols)},
      {request(2, "textDocument/hover", uri, 13, 19),
       hoverResult(2, "func (me *Point) Move()", 13, 17)},
      {request(3, "textDocument/definition", uri, 13, 10),
       result(3, R"({"uri":")" + uri + R"(","range":)" + range(8, 0) + "}")},
  });
}

// At a method's declaration, in an interface or on a struct, hover and
// definition answer that declaration; at a call the first function of the
// name is the answer, as before.
TEST(QueryServer, MethodDeclarations) {
  testing_util::TempDir dir;
  const std::string path = dir.write("methods.qv", readFixture("methods.qv"));
  const std::string uri = "file://" + path;
  const auto at = [&uri](int id, int line, int ch) {
    return result(id, R"({"uri":")" + uri + R"(","range":)" + range(line, ch) + "}");
  };
  Session s(lang("C"));
  expectReplies(s, {
      // The interface's methods.
      {request(1, "textDocument/hover", uri, 1, 3), hoverResult(1, "area() int", 1, 2)},
      {request(2, "textDocument/definition", uri, 1, 3), at(2, 1, 2)},
      {request(3, "textDocument/hover", uri, 2, 7), hoverResult(3, "scaled(k int) Shape, error", 2, 2)},
      {request(4, "textDocument/definition", uri, 2, 2), at(4, 2, 2)},
      // The second struct's method, not the first function named area.
      {request(5, "textDocument/hover", uri, 17, 18), hoverResult(5, "func (me Circle) area() int", 17, 17)},
      {request(6, "textDocument/definition", uri, 17, 20), at(6, 17, 17)},
      {request(7, "textDocument/hover", uri, 9, 17), hoverResult(7, "func (me Square) area() int", 9, 17)},
      {request(8, "textDocument/definition", uri, 9, 20), at(8, 9, 17)},
      // Elsewhere: a call, and the interface's name.
      {request(9, "textDocument/hover", uri, 22, 12), hoverResult(9, "func (me Square) area() int", 9, 17)},
      {request(10, "textDocument/definition", uri, 22, 12), at(10, 9, 17)},
      {request(11, "textDocument/hover", uri, 0, 12),
       hoverResult(11, "interface Shape { area() int; scaled(k int) Shape, error }", 0, 0)},
      {request(12, "textDocument/definition", uri, 21, 15), at(12, 0, 0)},
  });
}

// What hover shows around generics, for-in variables and locals, and
// that every range is the empty one at the declaration, not the word
// under the cursor: a type parameter shows nothing, a generic
// declaration and its instances show the declaration without its type
// parameters, a local made from an instance or a pointer zero shows its
// name alone, and a for-in variable its name, at the loop that first
// declares that name in the function.
TEST(QueryServer, WhatHoverShows) {
  testing_util::TempDir dir;
  const std::string uri = "file://" + dir.write("generics.qv", readFixture("generics.qv"));
  const std::string box = "struct Box { v T }";
  const std::string first = "func first(xs []T) T";
  const std::string get = "func (me Box[T]) get() T";
  Session s(lang("C"));
  expectReplies(s, {
      // The declarations.
      {request(1, "textDocument/hover", uri, 0, 7), hoverResult(1, box, 0, 0)},
      {request(2, "textDocument/hover", uri, 4, 6), hoverResult(2, first, 4, 5)},
      {request(3, "textDocument/hover", uri, 8, 18), hoverResult(3, get, 8, 17)},
      // Type parameters, where declared and where used.
      {request(4, "textDocument/hover", uri, 0, 11), result(4, "null")},
      {request(5, "textDocument/hover", uri, 1, 4), result(5, "null")},
      {request(6, "textDocument/hover", uri, 4, 19), result(6, "null")},
      // Uses of instances and of the generic method.
      {request(7, "textDocument/hover", uri, 17, 8), hoverResult(7, box, 0, 0)},
      {request(8, "textDocument/hover", uri, 18, 10), hoverResult(8, first, 4, 5)},
      {request(9, "textDocument/hover", uri, 27, 11), hoverResult(9, get, 8, 17)},
      // Locals: from an instance, from a pointer zero, from a plain type.
      {request(10, "textDocument/hover", uri, 17, 2), hoverResult(10, "b", 17, 2)},
      {request(11, "textDocument/hover", uri, 19, 2), hoverResult(11, "p", 19, 2)},
      {request(12, "textDocument/hover", uri, 20, 2), hoverResult(12, "a Pt", 20, 2)},
      // For-in variables; the second loop's x answers the first loop.
      {request(13, "textDocument/hover", uri, 21, 6), hoverResult(13, "i (loop variable)", 21, 2)},
      {request(14, "textDocument/hover", uri, 22, 10), hoverResult(14, "x (loop variable)", 21, 2)},
      {request(15, "textDocument/hover", uri, 25, 10), hoverResult(15, "x (loop variable)", 21, 2)},
  });
}

// Every query on a text that does not parse answers with the syntax
// error's text, in the language of the environment.
TEST(QueryServer, DocumentThatDoesNotParse) {
  testing_util::TempDir dir;
  const std::string path = dir.path() + "/bad.qv";
  const std::string uri = "file://" + path;
  for (const auto& [env, message] : {std::pair{"fr_FR.UTF-8", "attendu un nom, trouvé {"},
                                     std::pair{"C", "expected a name, found {"}}) {
    SCOPED_TRACE(env);
    Session s(lang(env));
    ASSERT_TRUE(s.sendMessage(didOpen(uri, "func f() {\n}\nstruct {\n}\n")));
    const std::string text = path + ":3:8: " + message;
    expectReplies(s, {
        {request(1, "textDocument/hover", uri, 0, 5), error(1, text)},
        {request(2, "textDocument/definition", uri, 0, 5), error(2, text)},
        {request(3, "textDocument/documentSymbol", uri), error(3, text)},
    });
  }
}

}  // namespace
