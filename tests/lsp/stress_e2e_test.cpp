// Load on the real server binary: ten thousand mixed messages on several
// documents, and checker faults made and undone in a package (in English
// among those messages, and in French on their own); the 20 MB document is
// in stress_bigdoc_e2e_test.cpp. Every message's output is read and
// compared with what a model of the documents predicts; the server's
// resident memory must not grow with the number of messages; the session
// must end cleanly, which in the sanitizer build includes the leak check at
// exit (a leak report changes the exit status and fills the error stream).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/stress_faults.h"
#include "lsp/stress_model.h"

namespace {

using namespace stress;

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

}  // namespace
