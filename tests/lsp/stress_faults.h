// A package whose checker faults come and go: whole functions from the
// checker's fixtures, put in and taken out by edits, with what the checker
// reports in each, in both languages.
#pragma once

#include "lsp/stress_model.h"

namespace stress {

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

inline const std::vector<Fault>& faults() {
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

}  // namespace stress
