// The server binary end to end: framing, the loop's fatal cases, dispatch,
// the document store and its edits, as byte transcripts over pipes.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lsp/lsp_harness.h"

namespace {

using lsptest::frame;
using lsptest::Options;
using lsptest::Session;

constexpr std::string_view kShutdown = R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})";
constexpr std::string_view kShutdownReply = R"({"jsonrpc":"2.0","id":1,"result":null})";
constexpr std::string_view kExit = R"({"jsonrpc":"2.0","method":"exit"})";
// A fragment: it begins at the "result" key and closes only the result object, so the tests put
// the opening brace, jsonrpc and id in front and a "}" behind. Sync kind 1 announces full-text
// changes, though the edit tests send ranges as well.
constexpr std::string_view kCapabilities =
    R"("result":{"capabilities":{"definitionProvider":true,"documentSymbolProvider":true,)"
    R"("hoverProvider":true,"textDocumentSync":1},"serverInfo":{"name":"qel-lsp","version":"0.1"}})";

// The runs that expect this text are started with default options, so those answer in French. The
// end-of-input text below stays English in the same runs.
const std::string kLenMissing = "qel-lsp: longueur manquante\n";
const std::string kEOF = "qel-lsp: unexpected EOF\n";

Options french() { return Options{{{"LC_ALL", "fr_FR.UTF-8"}}, {}, false, std::chrono::milliseconds(30000)}; }
Options english() { return Options{{{"LC_ALL", "C"}}, {}, false, std::chrono::milliseconds(30000)}; }

// A directory of its own for one test, removed at the end.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal. The result points into it, and path_ takes a copy before the array
    // goes away.
    char tmpl[] = "/tmp/qel-server-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  // Removes whatever the test put there, including a fifo or a subdirectory. The tests declare the
  // directory before the Session, so the Session is destroyed first.
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string write(const std::string& name, std::string_view text) const {
    const std::string p = path_ + "/" + name;
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before a caller can pass the path to the server.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

 private:
  std::string path_;
};

// ---- Framing and the end of the loop ------------------------------------

struct FramingCase {
  const char* name;
  std::string input;
  std::string out;
  std::string err;
  int status;
};

TEST(ServerFraming, Transcripts) {
  const std::string n = std::to_string(kShutdown.size());
  const std::string body(kShutdown);
  const std::string reply = frame(kShutdownReply);
  // Three outcomes are told apart. Without a usable length the server ends with status 1: 0, -3,
  // 4x and 2^64, which does not fit 64 bits, count as missing, unless another header line holds a
  // valid value. Input that ends before the first body byte is a normal end with status 0, but
  // ending inside the body is an error. A body that is not a valid request is dropped without a
  // reply, and the answer to the shutdown after it proves that the framing kept its place.
  const std::vector<FramingCase> cases = {
      {"length 0", "Content-Length: 0\r\n\r\n", "", kLenMissing, 1},
      {"no length line", "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n" + body, "",
       kLenMissing, 1},
      {"name in lower case", "content-length: " + n + "\r\n\r\n" + body, "", kLenMissing, 1},
      {"negative length", "Content-Length: -3\r\n\r\n" + body, "", kLenMissing, 1},
      {"length past 64 bits", "Content-Length: 18446744073709551616\r\n\r\n" + body, "", kLenMissing, 1},
      {"length not a number", "Content-Length: 4x\r\n\r\n" + body, "", kLenMissing, 1},
      {"no blank after the colon, blanks after", "Content-Length:" + n + " \t\r\n\r\n" + body, reply, "", 0},
      {"leading plus sign", "Content-Length: +" + n + "\r\n\r\n" + body, reply, "", 0},
      {"bad value, then good", "Content-Length: abc\r\nContent-Length: " + n + "\r\n\r\n" + body, reply, "", 0},
      {"good value, then bad", "Content-Length: " + n + "\r\nContent-Length: x\r\n\r\n" + body, reply, "", 0},
      {"last valid value wins", "Content-Length: 3\r\nContent-Length: " + n + "\r\n\r\n" + body, reply, "", 0},
      {"lines ended by LF, content type ignored",
       "Content-Length: " + n + "\nContent-Type: application/json\n\n" + body, reply, "", 0},
      {"every trailing CR and LF removed", "Content-Length: " + n + "\r\r\n\r\n" + body, reply, "", 0},
      {"Unicode blanks around the value", "Content-Length:\u00a0" + n + "\u3000\r\n\r\n" + body, reply, "", 0},
      {"end inside a header line", "Content-Len", "", "", 0},
      {"end inside the header", "Content-Length: 5\r\n", "", "", 0},
      {"end before the body", "Content-Length: 5\r\n\r\n", "", "", 0},
      {"end inside the body", "Content-Length: 10\r\n\r\n{\"a\"", "", kEOF, 1},
      {"huge length, short body", "Content-Length: 9223372036854775807\r\n\r\n{}", "", kEOF, 1},
      {"end right after a message", frame(kShutdown), reply, "", 0},
      {"fatal after a reply", frame(kShutdown) + "Content-Length: 0\r\n\r\n", reply, kLenMissing, 1},
      {"exit without shutdown", frame(kExit) + frame(kShutdown), "", "", 0},
      {"exit after shutdown", frame(kShutdown) + frame(kExit) + frame(kShutdown), reply, "", 0},
      {"exit with an id", frame(R"({"jsonrpc":"2.0","id":5,"method":"exit"})") + frame(kShutdown), "", "", 0},
      {"body not JSON", frame("{nope") + frame(kShutdown), reply, "", 0},
      {"batch", frame("[" + body + "]") + frame(kShutdown), reply, "", 0},
      {"top-level string", frame(R"("shutdown")") + frame(kShutdown), reply, "", 0},
      {"trailing bytes after the value", frame(body + " x") + frame(kShutdown), reply, "", 0},
      {"method not a string", frame(R"({"id":2,"method":5})") + frame(kShutdown), reply, "", 0},
      {"jsonrpc not a string", frame(R"({"jsonrpc":2,"id":2,"method":"shutdown"})") + frame(kShutdown), reply,
       "", 0},
      {"control byte inside a string", frame("{\"id\":2,\"method\":\"a\x01\"}") + frame(kShutdown), reply, "",
       0},
  };
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own server, because the way it ends, its status and its stderr are part
    // of what is compared.
    const lsptest::Exit e = lsptest::run(c.input);
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.out, c.out);
    EXPECT_EQ(e.err, c.err);
  }
}

// Input that trickles in one byte at a time, on a blocking and on a
// non-blocking descriptor.
TEST(ServerFraming, InputInSmallPieces) {
  const std::string input =
      frame(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})") + frame(kShutdown) + frame(kExit);
  const std::string want =
      frame(std::string(R"({"jsonrpc":"2.0","id":1,)") + std::string(kCapabilities) + "}") + frame(kShutdownReply);
  for (const bool nonBlocking : {false, true}) {
    SCOPED_TRACE(nonBlocking ? "non-blocking" : "blocking");
    Options o;
    // On a non-blocking descriptor a read between two bytes fails with EAGAIN instead of waiting.
    // The server has to treat that as no data yet; taken for the end of input, it would stop
    // before the first reply.
    o.nonBlockingStdin = nonBlocking;
    Session s(o);
    ASSERT_TRUE(s.sendSlowly(input, std::chrono::microseconds(500)));
    const lsptest::Exit e = s.wait();
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.out, want);
    EXPECT_EQ(e.err, "");
  }
}

// The editor has closed its end of the server's output: the next reply
// fails, and the server ends with the fatal line instead of a signal.
TEST(ServerFraming, EditorGoneEndsWithFatalLine) {
  Session s;
  // Closed before the message goes out, so the reply meets a pipe without a reader. By default
  // such a write raises SIGPIPE and kills the process; signal 0 and status 1 show that the server
  // got the error back from the write instead.
  s.closeOutput();
  s.sendMessage(kShutdown);
  const lsptest::Exit e = s.wait();
  EXPECT_TRUE(e.exited);
  EXPECT_EQ(e.signal, 0);
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.err, "qel-lsp: write /dev/stdout: broken pipe\n");
}

// ---- Replies --------------------------------------------------------------

// The id comes back byte for byte; initialize ignores its params.
TEST(ServerDispatch, InitializeReplyBytes) {
  struct Case {
    std::string request;
    std::string reply;
  };
  const std::string caps(kCapabilities);
  // The id is echoed as raw text and not as a parsed value: 1.0 does not become 1 and 1e2 does not
  // become 100. Blanks around the value are lost, but the array keeps its inner ones. A null id is
  // echoed here, and a missing one leaves the key out. ID and METHOD are accepted too, so key
  // names match whatever their case.
  const std::vector<Case> cases = {
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null}})",
       R"({"jsonrpc":"2.0","id":1,)" + caps + "}"},
      {R"({"id":1.0,"method":"initialize"})", R"({"jsonrpc":"2.0","id":1.0,)" + caps + "}"},
      {R"({"id":1e2,"method":"initialize","params":[1,2]})", R"({"jsonrpc":"2.0","id":1e2,)" + caps + "}"},
      {R"({"id":-0,"method":"initialize","params":"x"})", R"({"jsonrpc":"2.0","id":-0,)" + caps + "}"},
      {R"({"id":"a\u00e9","method":"initialize"})", R"({"jsonrpc":"2.0","id":"a\u00e9",)" + caps + "}"},
      {R"({"id" : [1, {"k": 2}] ,"method":"initialize"})", R"({"jsonrpc":"2.0","id":[1, {"k": 2}],)" + caps + "}"},
      {R"({"id":null,"method":"initialize"})", R"({"jsonrpc":"2.0","id":null,)" + caps + "}"},
      {R"({"method":"initialize"})", R"({"jsonrpc":"2.0",)" + caps + "}"},
      {R"({"ID":7,"METHOD":"initialize","JsonRpc":"1.0","extra":{"deep":[[[]]]}})",
       R"({"jsonrpc":"2.0","id":7,)" + caps + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const lsptest::Exit e = lsptest::run(frame(c.request));
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.out, frame(c.reply));
  }
}

// Each request, then a shutdown as a marker: the replies before the marker.
std::vector<std::string> repliesTo(Session& s, const std::vector<std::string>& requests) {
  // Sends everything before reading, then collects until the marker's reply arrives. The session
  // can be used again afterwards, because shutdown does not end the server; exit or the end of
  // input does.
  for (const std::string& r : requests) s.sendMessage(r);
  s.sendMessage(R"({"jsonrpc":"2.0","id":"end","method":"shutdown"})");
  std::vector<std::string> out;
  for (;;) {
    // Publications do not show up in this list: the edit tests open and change a document and
    // still expect one entry.
    std::optional<std::string> m = s.nextReply();
    // An empty optional also ends the loop, so a server that has gone away gives a short list
    // instead of endless waiting.
    if (!m || *m == R"({"jsonrpc":"2.0","id":"end","result":null})") return out;
    out.push_back(*m);
  }
}

struct ReplyCase {
  std::string request;
  std::string reply;  // empty: none
};

void expectReplies(Session& s, const std::vector<ReplyCase>& cases) {
  // One request per round ties each reply to its request; sent together, a missing reply would
  // shift the later ones.
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.request);
    const std::vector<std::string> got = repliesTo(s, {c.request});
    if (c.reply.empty()) {
      EXPECT_TRUE(got.empty()) << got[0];
      continue;
    }
    // ASSERT_EQ returns from this function only, which therefore has to be void: the remaining
    // cases are skipped, but the calling test goes on.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.reply);
  }
}

TEST(ServerDispatch, UnknownMethods) {
  Session s;
  // A message without an id, or with a null one, gets no answer when its method is unknown. A
  // missing method counts as the empty name. Method names, unlike keys, are case-sensitive, so
  // Shutdown is unknown. Half a surrogate pair becomes one replacement character, while a full
  // pair joins into 😀.
  expectReplies(s, {
      {R"({"jsonrpc":"2.0","id":7,"method":"foo/bar"})",
       R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"méthode inconnue: foo/bar"}})"},
      {R"({"jsonrpc":"2.0","method":"foo/bar"})", ""},
      {R"({"jsonrpc":"2.0","id":null,"method":"foo/bar"})", ""},
      {R"({"jsonrpc":"2.0","id":8})",
       R"({"jsonrpc":"2.0","id":8,"error":{"code":-32601,"message":"méthode inconnue: "}})"},
      {R"({"jsonrpc":"2.0","id":9,"method":"Shutdown"})",
       R"({"jsonrpc":"2.0","id":9,"error":{"code":-32601,"message":"méthode inconnue: Shutdown"}})"},
      {R"({"jsonrpc":"2.0","method":"initialized","params":{}})", ""},
      {R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":1}})", ""},
      {R"({"jsonrpc":"2.0","id":"s","method":"shutdown"})", R"({"jsonrpc":"2.0","id":"s","result":null})"},
      // Texts that are not valid UTF-8 go out with the replacement character.
      {"{\"id\":10,\"method\":\"a\xff\"}",
       R"({"jsonrpc":"2.0","id":10,"error":{"code":-32601,"message":"méthode inconnue: a�"}})"},
      {R"({"id":11,"method":"\ud800x"})",
       R"({"jsonrpc":"2.0","id":11,"error":{"code":-32601,"message":"méthode inconnue: �x"}})"},
      {R"({"id":12,"method":"\ud83d\ude00"})",
       R"({"jsonrpc":"2.0","id":12,"error":{"code":-32601,"message":"méthode inconnue: 😀"}})"},
  });
}

// The header counts the body's bytes: "è" counts 2.
TEST(ServerDispatch, HeaderCountsBytes) {
  const lsptest::Exit e = lsptest::run(frame(R"({"id":4,"method":"è"})"));
  // The body has 80 characters; "é" and "è" take two bytes each in UTF-8, which makes 82.
  EXPECT_EQ(e.out,
            "Content-Length: 82\r\n\r\n"
            R"({"jsonrpc":"2.0","id":4,"error":{"code":-32601,"message":"méthode inconnue: è"}})");
}

// Both arguments are pasted in unescaped: id is JSON text, so 1 gives a number, and the uri must
// not need escaping. The cursor stays at 0:0, because the callers look at how the document was
// read and not at a symbol in it.
std::string hover(std::string_view id, std::string_view uri) {
  return std::string(R"({"jsonrpc":"2.0","id":)") + std::string(id) +
         R"(,"method":"textDocument/hover","params":{"textDocument":{"uri":")" + std::string(uri) +
         R"("},"position":{"line":0,"character":0}}})";
}

std::string errorReply(std::string_view id, int code, std::string_view message) {
  std::string out = R"({"jsonrpc":"2.0")";
  // An empty id drops the key, for replies to requests that had none.
  if (!id.empty()) out += R"(,"id":)" + std::string(id);
  return out + R"(,"error":{"code":)" + std::to_string(code) + R"(,"message":")" + std::string(message) + R"("}})";
}

TEST(ServerDispatch, BadParamsAndUnreadableDocuments) {
  TempDir dir;
  const std::string fifo = dir.path() + "/pipe.qv";
  // Nothing writes to this fifo, so a plain blocking open for reading would wait forever, just as
  // /dev/zero would supply bytes without end. The replies expected below refuse both by file type,
  // so neither may be read like an ordinary document.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::mkdir((dir.path() + "/sub.qv").c_str(), 0700);
  const std::string missing = dir.path() + "/missing.qv";
  const std::string uri = "file://" + dir.path();
  Session s;
  // -32602 answers params that do not decode, such as a fractional line, one too large for 64 bits
  // or no params at all; -32603 answers a document that cannot be read. A missing params member is
  // thus an error of its own, unlike a null one, which gets as far as opening the file.
  expectReplies(s, {
      {R"({"id":1,"method":"textDocument/hover"})", errorReply("1", -32602, "paramètres")},
      {R"({"id":2,"method":"textDocument/hover","params":[]})", errorReply("2", -32602, "paramètres")},
      {R"({"id":3,"method":"textDocument/hover","params":{"position":{"line":"0"}}})",
       errorReply("3", -32602, "paramètres")},
      {R"({"id":4,"method":"textDocument/definition","params":{"position":{"line":1.5}}})",
       errorReply("4", -32602, "paramètres")},
      {R"({"id":5,"method":"textDocument/definition","params":{"position":{"line":99999999999999999999}}})",
       errorReply("5", -32602, "paramètres")},
      {R"({"id":6,"method":"textDocument/documentSymbol","params":{"textDocument":5}})",
       errorReply("6", -32602, "paramètres")},
      {R"({"id":7,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":true}}})",
       errorReply("7", -32602, "paramètres")},
      {hover("8", uri + "/missing.qv"), errorReply("8", -32603, "open " + missing + ": no such file or directory")},
      {hover("9", uri + "/sub.qv"), errorReply("9", -32603, "read " + dir.path() + "/sub.qv: is a directory")},
      {hover("10", uri + "/pipe.qv"), errorReply("10", -32603, "read " + fifo + ": not a regular file")},
      {hover("11", "file:///dev/zero"), errorReply("11", -32603, "read /dev/zero: not a regular file")},
      // Null params decode to an empty request: the empty path.
      {R"({"id":12,"method":"textDocument/hover","params":null})",
       errorReply("12", -32603, "open : no such file or directory")},
      // Escapes are decoded; the invalid byte is replaced on the way out.
      {hover("13", uri + "/%FF.qv"),
       errorReply("13", -32603, "open " + dir.path() + "/\xEF\xBF\xBD.qv: no such file or directory")},
      // Requests without an id are answered without one.
      {R"({"method":"textDocument/hover"})", errorReply("", -32602, "paramètres")},
  });
}

TEST(ServerDispatch, SyntaxErrorOfTheDocument) {
  TempDir dir;
  // The "@" is the third character of the first line and is reported as 1:3: these positions count
  // from 1, while the protocol's count from 0.
  const std::string path = dir.write("bad.qv", "x @\n");
  const std::string uri = "file://" + dir.path() + "/bad.qv";
  for (const auto& [opts, message] : {std::pair{french(), std::string("caractère inattendu '@'")},
                                      std::pair{english(), std::string("unexpected character '@'")}}) {
    SCOPED_TRACE(message);
    Session s(opts);
    expectReplies(s, {
        {hover("1", uri), errorReply("1", -32603, path + ":1:3: " + message)},
        {R"({"id":2,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":")" + uri + R"("}}})",
         errorReply("2", -32603, path + ":1:3: " + message)},
    });
  }
}

TEST(ServerDispatch, SymbolsOfAnEmptyFile) {
  TempDir dir;
  dir.write("empty.qv", "");
  Session s;
  // A file of zero bytes is a valid document: its symbols are an empty array, not null, and a
  // hover finds nothing, which is a null result and not an error.
  expectReplies(s, {
      {R"({"id":1,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file://)" +
           dir.path() + R"(/empty.qv"}}})",
       R"({"jsonrpc":"2.0","id":1,"result":[]})"},
      {hover("2", "file://" + dir.path() + "/empty.qv"), R"({"jsonrpc":"2.0","id":2,"result":null})"},
  });
}

// ---- Document notifications ----------------------------------------------

std::string didOpen(std::string_view uri, std::string_view text) {
  // text has to be a JSON string with its quotes and goes in unescaped, so a test can write line
  // breaks and inner quotes as the protocol carries them.
  return std::string(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")") +
         std::string(uri) + R"(","languageId":"qel","version":1,"text":)" + std::string(text) + "}}}";
}

std::string didChange(std::string_view uri, std::string_view changes) {
  return std::string(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")") +
         std::string(uri) + R"(","version":2},"contentChanges":)" + std::string(changes) + "}}";
}

std::string docNote(std::string_view method, std::string_view uri) {
  return std::string(R"({"jsonrpc":"2.0","method":"textDocument/)") + std::string(method) +
         R"(","params":{"textDocument":{"uri":")" + std::string(uri) + R"("}}})";
}

std::string range(int l0, int c0, int l1, int c1) {
  return R"({"start":{"line":)" + std::to_string(l0) + R"(,"character":)" + std::to_string(c0) +
         R"(},"end":{"line":)" + std::to_string(l1) + R"(,"character":)" + std::to_string(c1) + "}}";
}

std::string change(int l0, int c0, int l1, int c1, std::string_view text) {
  // rangeLength is 0 even when the range covers text, as in the edit that replaces units 4 to 5.
  // The expected results follow the range alone.
  return R"({"range":)" + range(l0, c0, l1, c1) + R"(,"rangeLength":0,"text":)" + std::string(text) + "}";
}

// The stored text is seen through the position of the one unexpected "@"
// that every text here holds: the lexer reports it.
TEST(ServerDocuments, Edits) {
  struct Case {
    const char* name;
    const char* text;     // JSON string
    std::string changes;  // JSON array
    const char* at;       // "line:column" of the "@" afterwards
  };
  // In the insertion, "ab @" becomes "axyzb @", which moves the "@" from column 4 to 7. A range
  // that ends before it starts is skipped, so the "@" stays at 3. In the astral case the units are
  // quote 0, 😀 1 and 2, quote 3, blank 4 and x 5, so 5 to 6 replaces the x. Unit 2 falls inside 😀
  // and that change is skipped; the column 5 expected there counts 😀 as one. In the CR case, 3
  // lies between CR and LF.
  const std::vector<Case> cases = {
      {"whole text", R"("@")", R"([{"text":"  @"}])", "1:3"},
      {"null range is the whole text", R"("@")", R"([{"range":null,"text":"\n@"}])", "2:1"},
      {"insertion", R"("ab @")", "[" + change(0, 1, 0, 1, R"("xyz")") + "]", "1:7"},
      {"two changes, the second on the first's result", R"("@")",
       "[" + change(0, 0, 0, 0, R"("\n\n")") + "," + change(2, 0, 2, 0, R"("  ")") + "]", "3:3"},
      {"end before start", R"("a @")", "[" + change(0, 2, 0, 1, R"("zz")") + "]", "1:3"},
      {"character past the end of the line", R"("a @\nb")", "[" + change(0, 4, 0, 4, R"("\n")") + "]", "1:3"},
      {"character at the end of the line", R"("ab\n@")", "[" + change(0, 2, 0, 2, R"("\n")") + "]", "3:1"},
      {"line after the last", R"("ab\n@")", "[" + change(2, 0, 2, 0, R"("x\n")") + "]", "2:1"},
      {"invalid change skipped, next applied", R"("@")",
       "[" + change(9, 0, 9, 0, R"("x")") + "," + change(0, 0, 0, 0, R"("x ")") + "]", "1:3"},
      {"two-byte character before the edit", R"("\"é\" x@")", "[" + change(0, 4, 0, 5, R"("\n")") + "]", "2:1"},
      {"UTF-16 units after an astral character", R"("\"😀\" x@")", "[" + change(0, 5, 0, 6, R"("\n")") + "]",
       "2:1"},
      {"position inside a surrogate pair", R"("\"😀\" @")", "[" + change(0, 2, 0, 2, R"("x")") + "]", "1:5"},
      {"CR belongs to its line", R"("ab\r\n@")", "[" + change(0, 3, 0, 3, R"("\n")") + "]", "3:1"},
      {"character at the largest integer after an astral character", R"("\"😀\" @")",
       R"([{"range":{"start":{"line":0,"character":9223372036854775807},)"
       R"("end":{"line":0,"character":9223372036854775807}},"text":"x"}])",
       "1:5"},
  };
  TempDir dir;
  // This file is never written, so an answer that came from disk instead of the stored text would
  // be an open error and not the "@".
  const std::string path = dir.path() + "/e.qv";
  const std::string uri = "file://" + path;
  Session s(french());
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening the same uri again replaces the text left by the previous case, so one session can
    // serve the whole table.
    s.sendMessage(didOpen(uri, c.text));
    s.sendMessage(didChange(uri, c.changes));
    const std::string sid = std::to_string(++id);
    const std::vector<std::string> got = repliesTo(s, {hover(sid, uri)});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], errorReply(sid, -32603, path + ":" + c.at + ": caractère inattendu '@'"));
  }
}

TEST(ServerDocuments, ChangeOfADocumentNotOpenCreatesIt) {
  TempDir dir;
  const std::string path = dir.path() + "/n.qv";
  const std::string uri = "file://" + path;
  Session s(french());
  // The range 0:0 to 0:0 is valid because the new document starts out empty; the text then becomes
  // two blanks and the "@", in column 3.
  s.sendMessage(didChange(uri, "[" + change(0, 0, 0, 0, R"("  @")") + "]"));
  expectReplies(s, {{hover("1", uri), errorReply("1", -32603, path + ":1:3: caractère inattendu '@'")}});
}

TEST(ServerDocuments, CloseFallsBackToDisk) {
  TempDir dir;
  // The "@" is in column 4 on disk and in column 1 in the opened text, so the reported column
  // tells which one the server read.
  const std::string path = dir.write("c.qv", "x  @\n");
  const std::string uri = "file://" + path;
  const std::string onDisk = errorReply("1", -32603, path + ":1:4: caractère inattendu '@'");
  Session s(french());
  s.sendMessage(didOpen(uri, R"("@")"));
  expectReplies(s, {{hover("1", uri), errorReply("1", -32603, path + ":1:1: caractère inattendu '@'")}});
  s.sendMessage(docNote("didClose", uri));
  expectReplies(s, {{hover("1", uri), onDisk}});
  // Notifications whose params do not decode change nothing.
  s.sendMessage(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
                R"(","text":5}}})");
  s.sendMessage(R"({"jsonrpc":"2.0","method":"textDocument/didOpen"})");
  // contentChanges has to be an array. Had this object been applied, the hover would report column
  // 1 again.
  s.sendMessage(didChange(uri, R"({"text":"@"})"));
  expectReplies(s, {{hover("1", uri), onDisk}});
}

// Open, change and save each publish the document's diagnostics once;
// close publishes nothing. A directory that does not exist gives no
// diagnostic for the document, so the list is empty.
TEST(ServerDocuments, Publications) {
  // The escape %20 has to come back in the publication as sent: the uri is echoed, not rebuilt
  // from the decoded path.
  const std::string uri = "file:///nonexistent-qel-dir/p%20q.qv";
  const std::string published =
      R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":[],"uri":")" + uri +
      R"("}})";
  Session s;
  const std::vector<std::string> notes = {
      didOpen(uri, R"("x")"),
      didChange(uri, R"([{"text":"y"}])"),
      docNote("didSave", uri),
      docNote("didClose", uri),
      R"({"jsonrpc":"2.0","method":"textDocument/didSave","params":{"textDocument":{"uri":1}}})",
      R"({"jsonrpc":"2.0","method":"textDocument/didSave"})",
  };
  for (const std::string& n : notes) s.sendMessage(n);
  s.sendMessage(kShutdown);
  // Three publications for six notifications: close and the two saves with bad params add none.
  // The shutdown reply read after the loop proves it, since a fourth publication would arrive in
  // its place.
  for (int i = 0; i < 3; ++i) {
    const std::optional<std::string> m = s.next();
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, published);
  }
  const std::optional<std::string> m = s.next();
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, kShutdownReply);
  const lsptest::Exit e = s.wait();
  EXPECT_EQ(e.status, 0);
  // Holds what was left after the messages taken by next, so an empty text means that nothing
  // followed the shutdown reply.
  EXPECT_EQ(e.out, "");
}

}  // namespace
