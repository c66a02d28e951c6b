// Load on the real server binary: ten thousand mixed messages on several
// documents, checker faults made and undone in a package (in English among
// those messages, and in French on their own), and one document of 20 MB.
// Every message's output is read and compared with what a model of the
// documents predicts; the server's resident memory must not grow with the
// number of messages; the session must end cleanly, which in the sanitizer
// build includes the leak check at exit (a leak report changes the exit
// status and fills the error stream).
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
#include "tempdir.h"

namespace {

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
Options serverOptions(const char* lc = "C") {
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string opts = asan && *asan ? std::string(asan) + ":" : "";
  opts += "detect_leaks=1:quarantine_size_mb=16";
  return Options{{{"LC_ALL", lc}, {"ASAN_OPTIONS", opts}}, {}, false, std::chrono::milliseconds(180000)};
}

// UTF-16 units of a valid UTF-8 text.
int64_t utf16Len(std::string_view s) {
  int64_t n = 0;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) == 0x80) continue;  // continuation byte
    n += b >= 0xF0 ? 2 : 1;
  }
  return n;
}

std::string pos(int64_t line, int64_t ch) {
  return R"({"line":)" + std::to_string(line) + R"(,"character":)" + std::to_string(ch) + "}";
}
std::string emptyRange(int64_t line, int64_t ch) {
  return R"({"start":)" + pos(line, ch) + R"(,"end":)" + pos(line, ch) + "}";
}

// ---- Messages -------------------------------------------------------------

std::string didOpen(const std::string& uri, const std::string& text) {
  nlohmann::ordered_json j;
  j["jsonrpc"] = "2.0";
  j["method"] = "textDocument/didOpen";
  j["params"]["textDocument"] = {{"uri", uri}, {"languageId", "qel"}, {"version", 1}, {"text", text}};
  return j.dump();
}

struct Change {
  int64_t l0 = 0, c0 = 0, l1 = 0, c1 = 0;
  std::string text;
  bool whole = false;  // no range: the whole text
};

std::string didChange(const std::string& uri, const std::vector<Change>& changes) {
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

std::string didClose(const std::string& uri) {
  return R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":")" + uri + R"("}}})";
}

std::string didSave(const std::string& uri) {
  return R"({"jsonrpc":"2.0","method":"textDocument/didSave","params":{"textDocument":{"uri":")" + uri + R"("}}})";
}

std::string request(int id, const char* method, const std::string& uri, int64_t line = -1, int64_t ch = 0) {
  std::string r = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method +
                  R"(","params":{"textDocument":{"uri":")" + uri + R"("})";
  if (line >= 0) r += R"(,"position":)" + pos(line, ch);
  return r + "}}";
}

std::string result(int id, const std::string& value) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":)" + value + "}";
}
std::string failure(int id, int code, const std::string& message) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"error":{"code":)" + std::to_string(code) +
         R"(,"message":)" + nlohmann::json(message).dump() + "}}";
}
std::string published(const std::string& uri, const std::string& diagnostics) {
  return R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":[)" +
         diagnostics + R"(],"uri":")" + uri + R"("}})";
}
std::string diagnostic(int64_t line, int64_t ch, const std::string& message) {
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

std::string line1(const Block& b) { return "  x := a + " + std::to_string(b.k) + kLine1Comment + b.tail; }

std::string render(const Block& b) {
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

std::string hoverValue(const std::string& value, int64_t line, int64_t ch) {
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
void expectNext(Session& s, const std::string& want, const std::string& what) {
  const std::optional<std::string> got = s.next();
  ASSERT_TRUE(got.has_value()) << what;
  if (*got != want) {
    FAIL() << what << "\n got: " << got->substr(0, 2000) << "\nwant: " << want.substr(0, 2000);
  }
}

// Resident memory of a process, in bytes; 0 when it cannot be read.
std::size_t residentBytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  }
  return 0;
}

void expectCleanExit(Session& s, int id) {
  ASSERT_TRUE(s.sendMessage(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"shutdown"})"));
  expectNext(s, result(id, "null"), "shutdown");
  ASSERT_TRUE(s.sendMessage(R"({"jsonrpc":"2.0","method":"exit"})"));
  const lsptest::Exit e = s.wait();
  EXPECT_TRUE(e.exited) << "signal " << e.signal;
  EXPECT_EQ(e.status, 0);
  // Sanitizer reports (leaks at exit included) go to the error stream.
  EXPECT_EQ(e.err, "");
}

// ---- A package whose checker faults come and go -------------------------------

// Faults from the checker's fixtures, each a whole function put between two
// others: its signature after the name, its body, and what the checker
// reports in it, at lines counted from the function's first and at UTF-16
// columns, in both languages.
struct FaultReport {
  int64_t line, ch;
  const char* en;
  const char* fr;
};
struct Fault {
  const char* sig;
  std::vector<const char*> body;
  std::vector<FaultReport> reports;
};

const std::vector<Fault>& faults() {
  static const std::vector<Fault> all = {
      // An operand of the wrong type after characters of one and two UTF-16
      // units: the column counts the smiley twice.
      {"(a int) bool", {"  return \"\xC3\xA9\xF0\x9F\x98\x80\" < a"}, {{1, 15, "expected int", "attendu int"}}},
      // A channel moved into a call, then used.
      {"(c chan[int]) error",
       {"  take(c)", "  c.send(1) or return", "  return nil"},
       {{2, 2, "moved guard", "garde déplacée"}}},
      // The pointer field of a struct that took a call-local interface,
      // returned.
      {"(s S) *int",
       {"  r := Ref", "  r.i = s", "  return r.p"},
       {{3, 2, "the pointer does not escape the call", "le pointeur ne sort pas de l'appel"}}},
      // An arena named like a parameter, and a slice made in a local arena
      // returned out of it.
      {"(n int) []int",
       {"  arena n {", "  }", "  arena a {", "    xs := a.make([]int, 4)", "    return xs", "  }"},
       {{1, 2, "n: name hides another", "n : surcharge de nom"},
        {5, 4, "the slice does not escape", "la tranche ne sort pas"}}},
      // A call-local literal returned.
      {"(a int) []int",
       {"  return []int{a, 2}"},
       {{1, 2, "the slice does not escape the call", "la tranche ne sort pas de l'appel"}}},
  };
  return all;
}

// The declarations the faults use, in a second file of the package that no
// edit touches.
const char kFaultLib[] =
    "interface I {\n  get() int\n}\n\n"
    "struct S {\n  n int\n}\n\n"
    "func (me S) get() int {\n  return me.n\n}\n\n"
    "struct Ref {\n  i I\n  p *int\n}\n\n"
    "func take(c chan[int]) {\n}\n";

// The package directory k/: lib.qv and the document k.qv, functions of the
// five-line shape above with at most one fault among them. Every edit of
// k.qv is saved before its change is sent, as an editor that saves on each
// change does, so the publication shows the fault as soon as it is made
// and not after it is gone. The fault is one of faults() inserted before a
// function, a typo in a function (its number becomes `true`), or a twin
// (a copy of a function right after it).
class FaultyPackage {
 public:
  FaultyPackage(Session& s, const TempDir& dir, bool fr, uint64_t seed, std::function<void(const std::string&)> send)
      : s_(s), dir_(dir), fr_(fr), r_(seed), send_(std::move(send)) {
    path_ = dir.path() + "/k/k.qv";
    uri_ = "file://" + path_;
    libURI_ = "file://" + dir.write("k/lib.qv", kFaultLib);
    for (int i = 0, n = 20 + r_.below(20); i < n; ++i) blocks_.push_back(clean());
    save();
  }

  // One message: mostly a fault made or undone, between queries of the
  // stored text, edits above the fault, saves of either file, and closes
  // and opens.
  void step() {
    if (saveDue_) return saveDoc();
    if (!open_) return openDoc();
    const int roll = r_.below(100);
    if (roll < 3) return closeDoc();
    if (roll < 13) return symbols();
    if (roll < 23) return shift();
    if (roll < 28) return saveLib();
    if (fault_) return removeFault();
    addFault();
  }
  int faultsMade() const { return made_; }
  std::size_t storedBytes() const { return open_ ? text().size() : 0; }

 private:
  static constexpr int kInserted = 0, kTypo = 1, kTwin = 2;
  struct Active {
    int form = kInserted;
    std::size_t at = 0;     // the block it stands before (inserted, twin) or in (typo)
    std::size_t fault = 0;  // inserted: the index in faults()
    std::string name;       // inserted: the function's name
  };

  Block clean() { return Block{"fk_" + std::to_string(serial_++), r_.below(1000), ""}; }
  bool inserts() const { return fault_ && fault_->form != kTypo; }
  std::string insertedText() const {
    if (fault_->form == kTwin) return render(blocks_[fault_->at - 1]);
    const Fault& f = faults()[fault_->fault];
    std::string t = "func " + fault_->name + f.sig + " {\n";
    for (const char* l : f.body) t += std::string(l) + "\n";
    return t + "}\n\n";
  }
  int64_t insertedLines() const {
    if (!inserts()) return 0;
    return fault_->form == kTwin ? kBlockLines : static_cast<int64_t>(faults()[fault_->fault].body.size()) + 3;
  }
  // The first line of block i: below an inserted function from `at` on.
  int64_t lineOf(std::size_t i) const {
    return static_cast<int64_t>(i) * kBlockLines + (inserts() && i >= fault_->at ? insertedLines() : 0);
  }
  int64_t insertedLine() const { return static_cast<int64_t>(fault_->at) * kBlockLines; }

  std::string text() const {
    std::string out;
    for (std::size_t i = 0; i <= blocks_.size(); ++i) {
      if (inserts() && fault_->at == i) out += insertedText();
      if (i == blocks_.size()) break;
      std::string b = render(blocks_[i]);
      if (fault_ && fault_->form == kTypo && fault_->at == i) {
        const std::size_t at = b.find('\n') + 12;
        b.replace(at, std::to_string(blocks_[i].k).size(), "true");
      }
      out += b;
    }
    return out;
  }
  void save() const { dir_.write("k/k.qv", text()); }

  const char* say(const char* en, const char* fr) const { return fr_ ? fr : en; }
  // What the package publishes for k.qv: the fault's reports, if any.
  std::string publication() const {
    std::string list;
    const auto add = [&](int64_t line, int64_t ch, const std::string& m) {
      list += (list.empty() ? "" : ",") + diagnostic(line, ch, m);
    };
    if (fault_ && fault_->form == kTwin) {
      add(insertedLine(), 5, blocks_[fault_->at - 1].name + say(" is already declared", " est déjà déclaré"));
    } else if (fault_ && fault_->form == kTypo) {
      // The declaration fails, and x with it.
      const int64_t l = lineOf(fault_->at);
      add(l + 1, 9, say("expected int", "attendu int"));
      add(l + 2, 9, say("unknown x", "x inconnu"));
    } else if (fault_) {
      for (const FaultReport& rep : faults()[fault_->fault].reports) {
        add(insertedLine() + rep.line, rep.ch, say(rep.en, rep.fr));
      }
    }
    return published(uri_, list);
  }

  void send(const std::string& body) { send_(body); }
  // Saves the text, sends the change, and reads its publication; now and
  // then the next message is the save notification, which publishes the
  // same again.
  void edit(const Change& c, const std::string& what) {
    save();
    send(didChange(uri_, {c}));
    expectNext(s_, publication(), what);
    saveDue_ = r_.below(8) == 0;
  }
  void saveDoc() {
    saveDue_ = false;
    send(didSave(uri_));
    expectNext(s_, publication(), "publication after didSave of k.qv");
  }

  void openDoc() {
    open_ = true;
    send(didOpen(uri_, text()));
    expectNext(s_, publication(), "publication after didOpen of k.qv");
  }
  void closeDoc() {
    open_ = false;
    send(didClose(uri_));
  }
  // The functions of the stored text, in order.
  void symbols() {
    std::vector<std::pair<int64_t, std::string>> fns;
    for (std::size_t i = 0; i < blocks_.size(); ++i) fns.emplace_back(lineOf(i), blocks_[i].name);
    if (inserts()) {
      fns.emplace_back(insertedLine(), fault_->form == kTwin ? blocks_[fault_->at - 1].name : fault_->name);
    }
    std::sort(fns.begin(), fns.end());
    std::string out = "[";
    for (const auto& [line, name] : fns) {
      const std::string r = emptyRange(line, 5);
      if (out.size() > 1) out += ',';
      out += R"({"name":")" + name + R"(","kind":12,"range":)" + r + R"(,"selectionRange":)" + r + "}";
    }
    const int id = ++id_;
    send(request(id, "textDocument/documentSymbol", uri_));
    expectNext(s_, result(id, out + "]"), "symbols of k.qv");
  }
  // The other file of the package publishes nothing, fault or none.
  void saveLib() {
    send(didSave(libURI_));
    expectNext(s_, published(libURI_, ""), "publication after didSave of lib.qv");
  }
  // A function added or removed at the start: every line below moves, the
  // fault's reports with them.
  void shift() {
    const bool drop = blocks_.size() > 20 && (!fault_ || fault_->at >= 2) && r_.below(2) == 0;
    if (drop || blocks_.size() >= 120) {
      if (fault_ && fault_->at < 2) return symbols();
      blocks_.erase(blocks_.begin());
      if (fault_) --fault_->at;
      return edit(Change{0, 0, kBlockLines, 0, ""}, "removing the first function of k.qv");
    }
    blocks_.insert(blocks_.begin(), clean());
    if (fault_) ++fault_->at;
    edit(Change{0, 0, 0, 0, render(blocks_.front())}, "adding a first function to k.qv");
  }

  void addFault() {
    const std::size_t n = blocks_.size();
    const int form = r_.below(4) == 0 ? kTypo : r_.below(5) == 0 ? kTwin : kInserted;
    Active a;
    a.form = form;
    ++made_;
    if (form == kTypo) {
      a.at = static_cast<std::size_t>(r_.below(static_cast<int>(n)));
      fault_ = a;
      const int64_t l = lineOf(a.at) + 1;
      const int64_t len = static_cast<int64_t>(std::to_string(blocks_[a.at].k).size());
      return edit(Change{l, 11, l, 11 + len, "true"}, "a typo in k.qv");
    }
    if (form == kTwin) {
      a.at = 1 + static_cast<std::size_t>(r_.below(static_cast<int>(n)));
    } else {
      a.at = static_cast<std::size_t>(r_.below(static_cast<int>(n + 1)));
      a.fault = static_cast<std::size_t>(r_.below(static_cast<int>(faults().size())));
      a.name = "ft_" + std::to_string(serial_++);
    }
    fault_ = a;
    const int64_t l = insertedLine();
    edit(Change{l, 0, l, 0, insertedText()}, "fault " + std::to_string(a.fault) + " (form " +
                                                 std::to_string(form) + ") into k.qv at line " + std::to_string(l));
  }

  void removeFault() {
    const Active a = *fault_;
    if (a.form == kTypo) {
      const int64_t l = lineOf(a.at) + 1;
      fault_.reset();
      return edit(Change{l, 11, l, 15, std::to_string(blocks_[a.at].k)}, "the typo in k.qv undone");
    }
    const int64_t l = insertedLine(), lines = insertedLines();
    fault_.reset();
    edit(Change{l, 0, l + lines, 0, ""}, "fault removed from k.qv at line " + std::to_string(l));
  }

  Session& s_;
  const TempDir& dir_;
  bool fr_;
  Rng r_;
  std::function<void(const std::string&)> send_;
  std::string path_, uri_, libURI_;
  std::vector<Block> blocks_;
  std::optional<Active> fault_;
  bool open_ = false;
  bool saveDue_ = false;
  int serial_ = 0;
  int made_ = 0;
  int id_ = 1000000;  // request ids of its own, apart from the traffic's
};

// ---- Ten thousand mixed messages -------------------------------------------

class Traffic {
 public:
  Traffic(Session& s, const TempDir& dir)
      : s_(s), r_(0x5EED5EED12345ULL), pkg_(s, dir, false, 0xC4EC4EC4E5ULL, [this](const std::string& b) { send(b); }) {
    for (const char* name : {"a", "b", "c", "d", "e"}) {
      DocState d;
      d.path = dir.path() + "/" + name + ".qv";
      d.uri = "file://" + d.path;
      docs_.push_back(std::move(d));
    }
    // a to d are saved (d with a syntax error at its end); e never is.
    for (std::size_t i = 0; i < 4; ++i) {
      DocState& d = docs_[i];
      d.disk = d.make(r_, 8);
      d.diskBroken = i == 3;
      d.diskErrorLine = static_cast<int64_t>(d.disk->blocks.size()) * kBlockLines;
      dir.write(name(d), d.diskText());
    }
  }

  // Sends messages until `total` have been sent.
  void run(int total) {
    while (sent_ < total && !::testing::Test::HasFatalFailure()) step();
  }
  int sent() const { return sent_; }
  std::size_t storedBytes() const {
    std::size_t n = 0;
    for (const DocState& d : docs_) n += d.open ? d.open->text().size() : 0;
    return n + pkg_.storedBytes();
  }
  int faultsMade() const { return pkg_.faultsMade(); }
  int nextID() { return ++id_; }

 private:
  static std::string name(const DocState& d) { return d.path.substr(d.path.rfind('/') + 1); }

  void send(const std::string& body) {
    ASSERT_TRUE(s_.sendMessage(body));
    ++sent_;
  }

  void step() {
    // Every sixth message goes to the package of checker faults, on choices
    // of its own.
    if (++steps_ % 6 == 0) return pkg_.step();
    DocState& d = docs_[static_cast<std::size_t>(r_.below(static_cast<int>(docs_.size())))];
    const int roll = r_.below(100);
    if (!d.open || roll < 3) return toggle(d);
    if (roll < 30) return rangedChange(d);
    if (roll < 34) return wholeChange(d);
    if (roll < 52) return hover(d);
    if (roll < 67) return definition(d);
    if (roll < 80) return symbols(d);
    if (roll < 86) return queryClosed();
    if (roll < 92) return unknownRequest();
    if (roll < 96) return unknownNotification();
    return badParams(d);
  }

  // Opens a closed document, or closes an open one.
  void toggle(DocState& d) {
    if (d.open) {
      send(didClose(d.uri));
      d.open.reset();
      return;
    }
    d.open = d.make(r_, 100 + r_.below(100));
    send(didOpen(d.uri, d.open->text()));
    expectNext(s_, d.publication(), "publication after didOpen of " + d.uri);
  }

  // One ranged change of the open model m, applied to m as the server
  // applies it to the stored text.
  Change editOf(DocState& d, Model& m, bool allowBreak) {
    const int64_t n = static_cast<int64_t>(m.blocks.size());
    if (m.broken) {
      // Remove the "@" again.
      const int64_t l = static_cast<int64_t>(*m.broken) * kBlockLines + 1;
      m.broken.reset();
      return Change{l, 2, l, 3, ""};
    }
    const int kind = r_.below(allowBreak ? 11 : 10);
    // Insertions at the start, in the middle and at the end, or anywhere.
    const auto where = [&] {
      switch (r_.below(4)) {
        case 0: return int64_t{0};
        case 1: return n / 2;
        case 2: return n;
        default: return static_cast<int64_t>(r_.below(static_cast<int>(n + 1)));
      }
    };
    if ((kind < 3 && n < 300) || n < 50) {
      const int64_t at = where();
      Block b{d.fresh(), r_.below(1000), ""};
      m.blocks.insert(m.blocks.begin() + at, b);
      return Change{at * kBlockLines, 0, at * kBlockLines, 0, render(b)};
    }
    const int64_t i = std::min<int64_t>(where(), n - 1);
    Block& b = m.blocks[static_cast<std::size_t>(i)];
    const int64_t l = i * kBlockLines;
    switch (kind) {
      case 0:
      case 1:
      case 2:
      case 3: {
        m.blocks.erase(m.blocks.begin() + i);
        return Change{l, 0, l + kBlockLines, 0, ""};
      }
      case 4:
      case 5: {
        // The number of line 1: ASCII, so its characters are its bytes.
        const int64_t len = static_cast<int64_t>(std::to_string(b.k).size());
        b.k = r_.below(100000);
        return Change{l + 1, 11, l + 1, 11 + len, std::to_string(b.k)};
      }
      case 6:
      case 7: {
        // The end of line 1, after characters of one and two UTF-16 units.
        const int64_t end = utf16Len(line1(b));
        if (b.tail.size() > 40) {
          const int64_t keep = utf16Len(line1(b)) - utf16Len(b.tail);
          b.tail.clear();
          return Change{l + 1, keep, l + 1, end, ""};
        }
        const std::string add = r_.below(2) ? "\xC3\xBC\xF0\x9D\x84\x9E" : " ok";  // "ü𝄞"
        b.tail += add;
        return Change{l + 1, end, l + 1, end, add};
      }
      case 8:
        // A range past the end of the text is skipped by the server.
        return Change{n * kBlockLines + 7, 0, n * kBlockLines + 7, 0, "lost"};
      case 9: {
        // An end before its start is skipped too.
        return Change{l + 1, 4, l + 1, 2, "lost"};
      }
      default:
        m.broken = static_cast<std::size_t>(i);
        return Change{l + 1, 2, l + 1, 2, "@"};
    }
  }

  void rangedChange(DocState& d) {
    Model& m = *d.open;
    std::vector<Change> changes;
    const int count = m.broken ? 1 : 1 + (r_.below(4) == 0 ? r_.below(3) : 0);
    for (int i = 0; i < count; ++i) {
      changes.push_back(editOf(d, m, count == 1));
    }
    send(didChange(d.uri, changes));
    expectNext(s_, d.publication(), "publication after a ranged change of " + d.uri);
  }

  void wholeChange(DocState& d) {
    d.open = d.make(r_, 100 + r_.below(150));
    Change c;
    c.whole = true;
    c.text = d.open->text();
    send(didChange(d.uri, {c}));
    expectNext(s_, d.publication(), "publication after a whole change of " + d.uri);
  }

  // The model that a request on d reads: the stored text, else the saved
  // file; none when neither exists.
  const Model* readModel(const DocState& d) const { return d.open ? &*d.open : d.disk ? &*d.disk : nullptr; }
  // The error reply of a request on d, if it gets one.
  std::optional<std::string> errorReply(const DocState& d, int id) const {
    if (d.open) {
      if (!d.open->broken) return std::nullopt;
      return failure(id, -32603, d.open->error(d.path));
    }
    if (!d.disk) return failure(id, -32603, "open " + d.path + ": no such file or directory");
    if (d.diskBroken) {
      return failure(id, -32603, d.path + ":" + std::to_string(d.diskErrorLine + 1) + ":8: expected a name, found {");
    }
    return std::nullopt;
  }

  void hover(const DocState& d) {
    const int id = nextID();
    const Model* m = readModel(d);
    const int64_t i = r_.below(static_cast<int>(std::max<std::size_t>(m ? m->blocks.size() : 1, 1)));
    const int64_t l = i * kBlockLines;
    const bool onLocal = r_.below(3) == 0;
    if (onLocal) {
      send(request(id, "textDocument/hover", d.uri, l + 1, 2));
    } else {
      send(request(id, "textDocument/hover", d.uri, l, 5 + r_.below(3)));
    }
    if (std::optional<std::string> e = errorReply(d, id)) return expectNext(s_, *e, "hover error");
    if (onLocal) return expectNext(s_, result(id, hoverValue("x", l + 1, 2)), "hover on a local");
    const std::string& fn = m->blocks[static_cast<std::size_t>(i)].name;
    expectNext(s_, result(id, hoverValue("func " + fn + "(a int) int", l, 5)), "hover on " + fn);
  }

  void definition(const DocState& d) {
    const int id = nextID();
    const Model* m = readModel(d);
    const int64_t i = r_.below(static_cast<int>(std::max<std::size_t>(m ? m->blocks.size() : 1, 1)));
    const int64_t l = i * kBlockLines;
    send(request(id, "textDocument/definition", d.uri, l, 6));
    if (std::optional<std::string> e = errorReply(d, id)) return expectNext(s_, *e, "definition error");
    expectNext(s_, result(id, R"({"uri":")" + d.uri + R"(","range":)" + emptyRange(l, 5) + "}"), "definition");
  }

  void symbols(const DocState& d) {
    const int id = nextID();
    send(request(id, "textDocument/documentSymbol", d.uri));
    if (std::optional<std::string> e = errorReply(d, id)) return expectNext(s_, *e, "symbols error");
    expectNext(s_, result(id, readModel(d)->symbols()), "symbols of " + d.uri);
  }

  // A request on a closed document: read from disk, or not found.
  void queryClosed() {
    for (DocState& d : docs_) {
      if (!d.open) return r_.below(2) ? symbols(d) : hover(d);
    }
    unknownRequest();
  }

  void unknownRequest() {
    const int id = nextID();
    send(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"qel/unknown","params":{"x":[1,2]}})");
    expectNext(s_, failure(id, -32601, "méthode inconnue: qel/unknown"), "unknown request");
  }

  // Gets no reply: the next read shows that nothing was written for it.
  void unknownNotification() {
    send(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":)" + std::to_string(id_) + "}}");
  }

  void badParams(const DocState& d) {
    const int id = nextID();
    send(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"textDocument/hover","params":{"textDocument":{"uri":7}}})");
    expectNext(s_, failure(id, -32602, "paramètres"), "bad params");
  }

  Session& s_;
  Rng r_;
  std::vector<DocState> docs_;
  int sent_ = 0;
  int id_ = 0;
  int steps_ = 0;
  FaultyPackage pkg_;
};

TEST(StressE2E, TenThousandMixedMessages) {
  TempDir dir;
  Session s(serverOptions());
  Traffic t(s, dir);
  ASSERT_TRUE(s.sendMessage(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})"));
  ASSERT_TRUE(s.next().has_value());

  t.run(1000);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const std::size_t rss1k = residentBytes(s.pid());
  const std::size_t stored1k = t.storedBytes();
  t.run(10000);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_EQ(t.sent(), 10000);
  EXPECT_GE(t.faultsMade(), 500);
  const std::size_t rss10k = residentBytes(s.pid());
  const std::size_t stored10k = t.storedBytes();
  ASSERT_GT(rss1k, 0u);
  // Nine thousand messages later, the server holds what it held, give or
  // take the stored texts and the allocator's slack: what any one message
  // left behind would add up far past this.
  const std::size_t grownTexts = stored10k > stored1k ? stored10k - stored1k : 0;
  EXPECT_LE(rss10k, rss1k + 4 * grownTexts + (16u << 20))
      << "resident after 1,000 messages: " << rss1k << " bytes, after 10,000: " << rss10k
      << "; stored texts " << stored1k << " and " << stored10k << " bytes";
  expectCleanExit(s, t.nextID());
}

// Checker faults made and undone in the package k/, in French, between the
// same checks of resident memory.
TEST(StressE2E, CheckerFaultsComeAndGoInFrench) {
  TempDir dir;
  Session s(serverOptions("fr_FR.UTF-8"));
  int sent = 0;
  FaultyPackage pkg(s, dir, true, 0xF2A9C415ULL, [&](const std::string& b) {
    ASSERT_TRUE(s.sendMessage(b));
    ++sent;
  });
  const auto run = [&](int total) {
    while (sent < total && !::testing::Test::HasFatalFailure()) pkg.step();
  };
  run(200);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const std::size_t rss200 = residentBytes(s.pid());
  const std::size_t stored200 = pkg.storedBytes();
  run(2000);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const std::size_t rss2k = residentBytes(s.pid());
  const std::size_t stored2k = pkg.storedBytes();
  EXPECT_GE(pkg.faultsMade(), 600);
  ASSERT_GT(rss200, 0u);
  const std::size_t grownTexts = stored2k > stored200 ? stored2k - stored200 : 0;
  EXPECT_LE(rss2k, rss200 + 4 * grownTexts + (16u << 20))
      << "resident after 200 messages: " << rss200 << " bytes, after 2,000: " << rss2k;
  expectCleanExit(s, 1);
}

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
