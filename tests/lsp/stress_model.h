// The model the load tests hold the server to: a deterministic choice of
// edits, the texts of documents made of five-line functions, the messages
// of the protocol as the server frames them, and the reads of its replies.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/lsp_harness.h"
#include "lsp/lsp_messages.h"
#include "tempdir.h"

namespace stress {

using lsptest::didOpen;
using lsptest::Options;
using lsptest::Session;
using testing_util::TempDir;

// Deterministic choices (xorshift), so a failure repeats.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return s_;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

 private:
  uint64_t s_;
};

// English messages unless another language is asked for; leak checking
// forced on and the sanitizer's quarantine of freed blocks kept small, so
// resident memory follows what is live.
inline Options serverOptions(const char* lc = "C") {
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string opts = asan && *asan ? std::string(asan) + ":" : "";
  opts += "detect_leaks=1:quarantine_size_mb=16";
  return Options{{{"LC_ALL", lc}, {"ASAN_OPTIONS", opts}}, {}, false, std::chrono::milliseconds(180000)};
}

// UTF-16 units of a valid UTF-8 text.
inline int64_t utf16Len(std::string_view s) {
  int64_t n = 0;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) == 0x80) continue;  // continuation byte
    n += b >= 0xF0 ? 2 : 1;
  }
  return n;
}

inline std::string pos(int64_t line, int64_t ch) {
  return R"({"line":)" + std::to_string(line) + R"(,"character":)" + std::to_string(ch) + "}";
}
inline std::string emptyRange(int64_t line, int64_t ch) {
  return R"({"start":)" + pos(line, ch) + R"(,"end":)" + pos(line, ch) + "}";
}

// ---- Messages -------------------------------------------------------------

struct Change {
  int64_t l0 = 0, c0 = 0, l1 = 0, c1 = 0;
  std::string text;
  bool whole = false;  // no range: the whole text
};

inline std::string didChange(const std::string& uri, const std::vector<Change>& changes) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Change& c : changes) {
    nlohmann::ordered_json j;
    if (!c.whole) {
      j["range"]["start"] = {{"line", c.l0}, {"character", c.c0}};
      j["range"]["end"] = {{"line", c.l1}, {"character", c.c1}};
    }
    j["text"] = c.text;
    list.push_back(std::move(j));
  }
  nlohmann::ordered_json j;
  j["jsonrpc"] = "2.0";
  j["method"] = "textDocument/didChange";
  j["params"]["textDocument"] = {{"uri", uri}, {"version", 2}};
  j["params"]["contentChanges"] = std::move(list);
  return j.dump();
}

inline std::string didClose(const std::string& uri) {
  return R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":")" + uri + R"("}}})";
}

inline std::string didSave(const std::string& uri) {
  return R"({"jsonrpc":"2.0","method":"textDocument/didSave","params":{"textDocument":{"uri":")" + uri + R"("}}})";
}

inline std::string request(int id, const char* method, const std::string& uri, int64_t line = -1, int64_t ch = 0) {
  std::string r = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method +
                  R"(","params":{"textDocument":{"uri":")" + uri + R"("})";
  if (line >= 0) r += R"(,"position":)" + pos(line, ch);
  return r + "}}";
}

inline std::string result(int id, const std::string& value) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":)" + value + "}";
}
inline std::string failure(int id, int code, const std::string& message) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"error":{"code":)" + std::to_string(code) +
         R"(,"message":)" + nlohmann::json(message).dump() + "}}";
}
inline std::string published(const std::string& uri, const std::string& diagnostics) {
  return R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":[)" +
         diagnostics + R"(],"uri":")" + uri + R"("}})";
}
inline std::string diagnostic(int64_t line, int64_t ch, const std::string& message) {
  return R"({"range":)" + emptyRange(line, ch) + R"(,"severity":1,"source":"qel","message":)" +
         nlohmann::json(message).dump() + "}";
}

// ---- The model of a document ------------------------------------------------

// One function of five lines:
//   0 func <name>(a int) int {
//   1   x := a + <k> // é😀<tail>
//   2   return x
//   3 }
//   4 (empty)
struct Block {
  std::string name;
  int k = 0;
  std::string tail;
};
constexpr int kBlockLines = 5;
const std::string kLine1Comment = " // \xC3\xA9\xF0\x9F\x98\x80";  // " // é😀"

inline std::string line1(const Block& b) { return "  x := a + " + std::to_string(b.k) + kLine1Comment + b.tail; }

inline std::string render(const Block& b) {
  return "func " + b.name + "(a int) int {\n" + line1(b) + "\n  return x\n}\n\n";
}

struct Model {
  std::vector<Block> blocks;
  std::optional<std::size_t> broken;  // the block whose line 1 holds an "@"

  std::string text() const {
    std::string out;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      std::string b = render(blocks[i]);
      if (broken == i) b.insert(b.find('\n') + 3, "@");
      out += b;
    }
    return out;
  }
  // The syntax error of the text, if any (1-based line and column).
  std::string error(const std::string& path) const {
    return path + ":" + std::to_string(*broken * kBlockLines + 2) + ":3: unexpected character '@'";
  }
  std::string symbols() const {
    std::string out = "[";
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const std::string r = emptyRange(static_cast<int64_t>(i) * kBlockLines, 5);
      if (i > 0) out += ',';
      out += R"({"name":")" + blocks[i].name + R"(","kind":12,"range":)" + r + R"(,"selectionRange":)" + r + "}";
    }
    return out + "]";
  }
};

inline std::string hoverValue(const std::string& value, int64_t line, int64_t ch) {
  return R"({"contents":{"kind":"markdown","value":)" + nlohmann::json(value).dump() + R"(},"range":)" +
         emptyRange(line, ch) + "}";
}

struct DocState {
  std::string path, uri;
  std::optional<Model> disk;  // the saved file; none: not on disk
  bool diskBroken = false;    // the saved file ends in a declaration that does not parse
  std::optional<Model> open;  // the stored text, while open
  int64_t diskErrorLine = 0;  // 0-based line of that declaration
  int serial = 0;             // names made so far

  std::string fresh() { return "f" + path.substr(path.size() - 4, 1) + "_" + std::to_string(serial++); }
  Model make(Rng& r, int blocks) {
    Model m;
    for (int i = 0; i < blocks; ++i) m.blocks.push_back({fresh(), r.below(1000), ""});
    return m;
  }
  std::string diskText() const {
    std::string t = disk->text();
    if (diskBroken) t += "struct {\n}\n";
    return t;
  }
  // The publication after an open or a change of this document.
  std::string publication() const {
    return published(uri, diskBroken ? diagnostic(diskErrorLine, 7, "expected a name, found {") : "");
  }
};

// Reads the next message and compares it with `want`.
inline void expectNext(Session& s, const std::string& want, const std::string& what) {
  const std::optional<std::string> got = s.next();
  ASSERT_TRUE(got.has_value()) << what;
  if (*got != want) {
    FAIL() << what << "\n got: " << got->substr(0, 2000) << "\nwant: " << want.substr(0, 2000);
  }
}

// Resident memory of a process, in bytes; 0 when it cannot be read.
inline std::size_t residentBytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  }
  return 0;
}

inline void expectCleanExit(Session& s, int id) {
  ASSERT_TRUE(s.sendMessage(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"shutdown"})"));
  expectNext(s, result(id, "null"), "shutdown");
  ASSERT_TRUE(s.sendMessage(R"({"jsonrpc":"2.0","method":"exit"})"));
  const lsptest::Exit e = s.wait();
  EXPECT_TRUE(e.exited) << "signal " << e.signal;
  EXPECT_EQ(e.status, 0);
  // Sanitizer reports (leaks at exit included) go to the error stream.
  EXPECT_EQ(e.err, "");
}

}  // namespace stress
