// Symbols, definition and hover on parsed fixture documents: tables of
// cursor positions and the exact answers, in both languages where the
// hover words are translated.
#include "lsp/query.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "qv/parse.h"

namespace lsp {
namespace {

// Reads in binary, so carriage returns and multi-byte characters reach the parser as stored and
// the columns in the tables stay valid. A file that cannot be opened gives an empty string instead
// of an error; the mistake then shows up in the expectations of the test that asked for it.
std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(QEL_FIXTURES) + "/query/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A fixture document and its tree.
struct Doc {
  // Declared before parsed because members are initialised in declaration order: Parse reads this
  // member, and with the two swapped it would read a string not yet constructed. The parameter t
  // is no substitute, since it has been moved from by then.
  std::string text;
  qv::Parsed parsed;
  Doc(const std::string& path, std::string t) : text(std::move(t)), parsed(qv::Parse(path, text)) {}
  // Dereferences the tree without a check, so the tests assert that parsed.err is null before they
  // first call it.
  const qv::File& file() const { return *parsed.file; }
};

// Sets the message language through the environment for one scope.
class LangEnv {
 public:
  // Saves the three variables before changing them. Under POSIX, LC_ALL takes precedence over
  // LC_MESSAGES and LANG, so it decides the language; the other two are brought in line so that no
  // value from the surrounding shell mixes in.
  explicit LangEnv(const char* value) {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* old = std::getenv(var);
      // The value is copied because setenv may invalidate the pointer getenv returned. A missing
      // variable stores false and an empty text, which keeps it apart from one set to nothing and
      // avoids building a std::string from null.
      saved_.push_back({var, old != nullptr, old != nullptr ? old : ""});
    }
    setenv("LC_ALL", value, 1);
    setenv("LANG", value, 1);
    unsetenv("LC_MESSAGES");
  }
  // Removes a variable that was unset before rather than leaving it empty. The environment belongs
  // to the whole process, so without this a French row would change the tests after it.
  ~LangEnv() {
    for (const auto& s : saved_) {
      if (s.set) {
        setenv(s.var, s.value.c_str(), 1);
      } else {
        unsetenv(s.var);
      }
    }
  }

 private:
  struct Saved {
    const char* var;
    bool set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

std::string dumpAll(const std::vector<DocumentSymbol>& syms) {
  // Starts as an explicit array, because a default json value is null and an empty symbol list
  // would then dump as "null" instead of "[]". The ordered type keeps keys in insertion order, so
  // the comparisons also fix the order in which toJSON writes them.
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  for (const auto& s : syms) j.push_back(toJSON(s));
  return j.dump();
}

// The expected JSON, written readably, in its compact form.
std::string compact(const char* json) { return nlohmann::ordered_json::parse(json).dump(); }

TEST(Symbols, SortedByPositionWithChildren) {
  const Doc d("/w/symbols.qv", readFixture("symbols.qv"));
  ASSERT_EQ(d.parsed.err, nullptr);
  // Positions are 0-based and start equals end. A function or method is placed at its name, a
  // struct or interface at its keyword, so main is at character 5, after "func ", and Shape at 0.
  // Kinds are the protocol's numbers: 12 function, 11 interface, 6 method, 23 struct, 8 field.
  // Move stays at the top level and is not a child of Point; Empty has no "children" key at all.
  EXPECT_EQ(dumpAll(Symbols(d.file(), d.text)), compact(R"([
    {"name":"main","kind":12,
     "range":{"start":{"line":0,"character":5},"end":{"line":0,"character":5}},
     "selectionRange":{"start":{"line":0,"character":5},"end":{"line":0,"character":5}}},
    {"name":"Shape","kind":11,
     "range":{"start":{"line":3,"character":0},"end":{"line":3,"character":0}},
     "selectionRange":{"start":{"line":3,"character":0},"end":{"line":3,"character":0}},
     "children":[
       {"name":"Area","kind":6,
        "range":{"start":{"line":4,"character":2},"end":{"line":4,"character":2}},
        "selectionRange":{"start":{"line":4,"character":2},"end":{"line":4,"character":2}}},
       {"name":"Name","kind":6,
        "range":{"start":{"line":5,"character":2},"end":{"line":5,"character":2}},
        "selectionRange":{"start":{"line":5,"character":2},"end":{"line":5,"character":2}}}]},
    {"name":"Point","kind":23,
     "range":{"start":{"line":8,"character":0},"end":{"line":8,"character":0}},
     "selectionRange":{"start":{"line":8,"character":0},"end":{"line":8,"character":0}},
     "children":[
       {"name":"x","kind":8,
        "range":{"start":{"line":9,"character":2},"end":{"line":9,"character":2}},
        "selectionRange":{"start":{"line":9,"character":2},"end":{"line":9,"character":2}}},
       {"name":"y","kind":8,
        "range":{"start":{"line":10,"character":2},"end":{"line":10,"character":2}},
        "selectionRange":{"start":{"line":10,"character":2},"end":{"line":10,"character":2}}}]},
    {"name":"Move","kind":6,
     "range":{"start":{"line":13,"character":17},"end":{"line":13,"character":17}},
     "selectionRange":{"start":{"line":13,"character":17},"end":{"line":13,"character":17}}},
    {"name":"Empty","kind":23,
     "range":{"start":{"line":16,"character":0},"end":{"line":16,"character":0}},
     "selectionRange":{"start":{"line":16,"character":0},"end":{"line":16,"character":0}}}
  ])"));
}

TEST(Symbols, EmptyFileGivesEmptyList) {
  const Doc d("/w/empty.qv", "\n");
  ASSERT_EQ(d.parsed.err, nullptr);
  EXPECT_EQ(dumpAll(Symbols(d.file(), d.text)), "[]");
}

// Ranges count UTF-16 units of the line: "é" is one, "😀" two.
TEST(Symbols, RangesInUtf16Units) {
  const Doc d("/w/utf16.qv", readFixture("utf16.qv"));
  ASSERT_EQ(d.parsed.err, nullptr);
  std::vector<std::string> got;
  for (const auto& s : Symbols(d.file(), d.text)) {
    got.push_back(s.Name + "@" + std::to_string(s.range.Start.Line) + ":" +
                  std::to_string(s.range.Start.Character));
  }
  // g sits at unit 29, which is character 28 and byte 32 of the line, so counting in either of
  // those units fails here. helper checks that the count starts again on the next line.
  EXPECT_EQ(got, (std::vector<std::string>{"f@0:5", "g@0:29", "helper@1:5"}));
}

struct HoverRow {
  int64_t line, ch;  // the cursor
  const char* lang;  // LC_ALL for the row
  const char* text;  // null: no hover
  // Expected place of the declaration, used for both ends of the range; not read in rows without a
  // hover.
  int64_t atLine, atCh;
};

TEST(Hover, EachDeclarationKind) {
  const Doc d("/w/hover.qv", readFixture("hover.qv"));
  ASSERT_EQ(d.parsed.err, nullptr);
  // The cursor may be inside a name, the answer gives its start: 28:7 is inside check, which
  // begins at 28:5. A name declared more than once reports the first place, so 34:2 leads to 33:2.
  // Both for-in variables are placed at the start of the statement, so 39:6 and 39:9 give 39:2.
  // The FR_ca row requires French to be recognised whatever the case and region.
  const HoverRow rows[] = {
      // functions and methods
      {21, 17, "C", "func (me *Point) Move(dx int, dy int)", 21, 17},
      {24, 5, "C", "func parse(s string) int, error", 24, 5},
      {28, 7, "C", "func check(p *Point) error", 28, 5},
      {60, 5, "C", "func noresult()", 60, 5},
      // structs and interfaces: anywhere on the declaring line, at the keyword
      {7, 9, "C", "struct Point { x int; y int; tags map[string][]int }", 7, 0},
      {12, 7, "C", "struct Empty { }", 12, 0},
      {2, 8, "C", "struct Pair { key K; val V }", 2, 0},
      {15, 10, "C",
       "interface Shape { Area() int; Load(path string, n int) int, error; Close() error }", 15, 0},
      // an interface method at its own declaration
      {16, 3, "C", "Area() int", 16, 2},
      {17, 2, "C", "Load(path string, n int) int, error", 17, 2},
      // receiver, parameters, fields
      {21, 6, "C", "me *Point", 21, 6},
      {21, 23, "C", "dx int", 21, 22},
      {32, 9, "C", "pr Pair[int, string]", 32, 9},
      {32, 31, "C", "m map[string][]int", 32, 31},
      {32, 52, "C", "sh Shape", 32, 51},
      {9, 2, "C", "tags map[string][]int", 9, 2},
      {8, 5, "C", "y int", 8, 5},
      // locals: the first declaration wins, whatever the cursor
      {34, 2, "C", "a m", 33, 2},
      {35, 3, "C", "xs []int", 35, 2},
      {36, 2, "C", "ms map[string]int", 36, 2},
      {37, 2, "C", "pt Point", 37, 2},
      {38, 2, "C", "n", 38, 2},
      {46, 4, "C", "deep", 46, 4},
      {51, 8, "C", "armed got", 51, 8},
      // for-in and select-arm variables, translated
      {39, 6, "C", "i (loop variable)", 39, 2},
      {39, 6, "fr_FR.UTF-8", "i (variable de boucle)", 39, 2},
      {39, 9, "en_US.UTF-8", "v (loop variable)", 39, 2},
      {42, 6, "fr", "k (variable de boucle)", 42, 2},
      {50, 11, "C", "got (received in the arm)", 50, 11},
      {50, 12, "FR_ca", "got (reçu dans le bras)", 50, 11},
      // a local of a for-in body, and a select variable used in its arm
      {40, 4, "C", nullptr, 0, 0},
      {51, 17, "C", nullptr, 0, 0},
  };
  for (const auto& r : rows) {
    // Must come before HoverAt, whose words follow the environment at the time of the call. Its
    // destructor runs at the end of the iteration, so one parsed document can answer 39:6 first in
    // English and then in French.
    const LangEnv lang(r.lang);
    const std::optional<Hover> h = HoverAt(d.file(), d.text, {r.line, r.ch});
    const std::string where = std::to_string(r.line) + ":" + std::to_string(r.ch) + " " + r.lang;
    if (r.text == nullptr) {
      // The streamed part is evaluated only if the expectation fails, that is when h has a value,
      // so reading through h is valid here.
      EXPECT_FALSE(h.has_value()) << where << ": " << h->Contents.Value;
      continue;
    }
    ASSERT_TRUE(h.has_value()) << where;
    EXPECT_EQ(h->Contents.Kind, "markdown") << where;
    EXPECT_EQ(h->Contents.Value, r.text) << where;
    const Position at{r.atLine, r.atCh};
    EXPECT_EQ(h->range, (Range{at, at})) << where;
  }
}

TEST(Hover, Json) {
  const Doc d("/w/hover.qv", readFixture("hover.qv"));
  ASSERT_EQ(d.parsed.err, nullptr);
  const std::optional<Hover> h = HoverAt(d.file(), d.text, {21, 6});
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(toJSON(*h).dump(), compact(R"({
    "contents":{"kind":"markdown","value":"me *Point"},
    "range":{"start":{"line":21,"character":6},"end":{"line":21,"character":6}}})"));
  // A hover without a range leaves the key out instead of writing it as null.
  const Hover bare{{"markdown", "x"}, std::nullopt};
  EXPECT_EQ(toJSON(bare).dump(), R"({"contents":{"kind":"markdown","value":"x"}})");
}

struct DefRow {
  const char* what;
  int64_t line, ch;
  bool found;
  int64_t atLine, atCh;
};

TEST(Definition, LookupSteps) {
  const Doc d("/w/hover.qv", readFixture("hover.qv"));
  ASSERT_EQ(d.parsed.err, nullptr);
  // A cursor just after a name still counts as on it: parse covers 56:2 to 56:6, and 56:7 finds it
  // too. A character past the end of the line is cut back to that end, so 37:100 and INT64_MAX
  // give the same answer. Lines get no such treatment: 63, 5000 and -1 find nothing, and neither
  // does a negative character.
  const DefRow rows[] = {
      {"function under the cursor", 21, 18, true, 21, 17},
      {"struct on the cursor's line", 7, 11, true, 7, 0},
      {"interface on the cursor's line", 15, 12, true, 15, 0},
      {"receiver", 21, 7, true, 21, 6},
      {"parameter", 21, 31, true, 21, 30},
      {"field of a group", 8, 2, true, 8, 2},
      {"select variable", 50, 13, true, 50, 11},
      {"local used later", 39, 15, true, 35, 2},
      {"for-in index", 39, 6, true, 39, 2},
      {"local in an else-if arm", 46, 7, true, 46, 4},
      {"function anywhere", 56, 2, true, 24, 5},
      {"function calling itself", 58, 3, true, 32, 5},
      {"struct anywhere", 21, 10, true, 7, 0},
      {"generic struct anywhere", 32, 12, true, 2, 0},
      {"interface anywhere", 32, 54, true, 15, 0},
      {"import name", 0, 18, false, 0, 0},
      {"import path", 0, 13, false, 0, 0},
      {"type parameter", 2, 12, false, 0, 0},
      {"type parameter used", 3, 6, false, 0, 0},
      {"interface method at its declaration", 16, 3, true, 16, 2},
      {"parameter of an interface method", 17, 8, false, 0, 0},
      {"built-in type", 32, 17, false, 0, 0},
      {"just after a name, on a parenthesis", 56, 7, true, 24, 5},
      {"just after a name, on a blank", 21, 21, true, 21, 17},
      {"blank between blanks", 40, 1, false, 0, 0},
      {"past the end of a line", 37, 100, true, 7, 0},
      {"empty line", 57, 0, false, 0, 0},
      {"empty line, further right", 57, 5, false, 0, 0},
      {"last, empty line", 62, 0, false, 0, 0},
      {"beyond the text", 63, 0, false, 0, 0},
      {"far beyond the text", 5000, 3, false, 0, 0},
      {"negative line", -1, 0, false, 0, 0},
      {"negative character", 33, -1, false, 0, 0},
      {"huge character", 37, INT64_MAX, true, 7, 0},
  };
  for (const auto& r : rows) {
    const std::optional<Location> loc = Definition(d.file(), d.text, {r.line, r.ch});
    if (!r.found) {
      EXPECT_FALSE(loc.has_value()) << r.what;
      continue;
    }
    ASSERT_TRUE(loc.has_value()) << r.what;
    // The URI comes from the path given to Parse, not from where the fixture was read.
    EXPECT_EQ(loc->URI, "file:///w/hover.qv") << r.what;
    const Position at{r.atLine, r.atCh};
    EXPECT_EQ(loc->range, (Range{at, at})) << r.what;
  }
}

TEST(Definition, Json) {
  const Doc d("/w/hover.qv", readFixture("hover.qv"));
  ASSERT_EQ(d.parsed.err, nullptr);
  const std::optional<Location> loc = Definition(d.file(), d.text, {56, 3});
  ASSERT_TRUE(loc.has_value());
  EXPECT_EQ(toJSON(*loc).dump(), compact(R"({"uri":"file:///w/hover.qv",
    "range":{"start":{"line":24,"character":5},"end":{"line":24,"character":5}}})"));
}

TEST(Definition, FileURI) {
  const struct {
    const char* path;
    const char* uri;
  } rows[] = {
      {"/tmp/my dir/a.qv", "file:///tmp/my dir/a.qv"},
      {"rel/a.qv", "file:///rel/a.qv"},
      {"C:\\src\\a.qv", "file:///C:\\src\\a.qv"},
      {"", ""},
  };
  for (const auto& r : rows) {
    const Doc d(r.path, "func f() {\n}\n");
    ASSERT_EQ(d.parsed.err, nullptr) << r.path;
    const std::optional<Location> loc = Definition(d.file(), d.text, {0, 5});
    ASSERT_TRUE(loc.has_value()) << r.path;
    EXPECT_EQ(loc->URI, r.uri);
  }
}

// Cursors come in as UTF-16 units and ranges go out in them: on line 0,
// "é" takes one unit (two bytes) and "😀" two units (four bytes), so the
// parameter n is at unit 31, character 30 and byte 34.
TEST(Query, NonAsciiLines) {
  const Doc d("/w/utf16.qv", readFixture("utf16.qv"));
  ASSERT_EQ(d.parsed.err, nullptr);
  const HoverRow rows[] = {
      {0, 31, "C", "n int", 0, 31},
      {0, 34, "C", nullptr, 0, 0},  // "int": byte 34 would be n
      {0, 29, "C", "func g(n int)", 0, 29},
      {0, 40, "C", "s", 0, 11},  // two functions on one line: the first one's local
      {2, 5, "C", nullptr, 0, 0},  // on 😀, after a blank
      {2, 6, "C", nullptr, 0, 0},  // inside 😀: no character there
      {2, 7, "C", "func helper()", 1, 5},
      {2, 12, "C", "func helper()", 1, 5},
      {2, 13, "C", "func helper()", 1, 5},  // just after the name, at the end of the line
      {2, 40, "C", "func helper()", 1, 5},  // past the end
  };
  for (const auto& r : rows) {
    const std::optional<Hover> h = HoverAt(d.file(), d.text, {r.line, r.ch});
    const std::string where = std::to_string(r.line) + ":" + std::to_string(r.ch);
    if (r.text == nullptr) {
      EXPECT_FALSE(h.has_value()) << where << ": " << h->Contents.Value;
      continue;
    }
    ASSERT_TRUE(h.has_value()) << where;
    EXPECT_EQ(h->Contents.Value, r.text) << where;
    const Position at{r.atLine, r.atCh};
    EXPECT_EQ(h->range, (Range{at, at})) << where;
    // Definition is asked with the same cursor because both queries have to agree on the
    // declaration. The rows' language is not applied in this loop, as none of the expected texts
    // contains a translated word.
    const std::optional<Location> loc = Definition(d.file(), d.text, {r.line, r.ch});
    ASSERT_TRUE(loc.has_value()) << where;
    EXPECT_EQ(loc->range, (Range{at, at})) << where;
  }
}

// An else-if chain of any length is a legal tree: the searches follow it
// without a stack frame per arm.
TEST(Query, LongElseIfChain) {
  constexpr int kArms = 50000;
  std::string text = "func f() {\n  if a {\n";
  for (int i = 0; i < kArms; ++i) text += "  } else if a {\n";
  text +=
      "    select {\n"
      "    case got := c.receive() {\n"
      "    }\n"
      "    }\n"
      "  } else {\n"
      "    deep := 1\n"
      "  }\n"
      "  deep\n"
      "}\n";
  const Doc d("/w/chain.qv", text);
  ASSERT_EQ(d.parsed.err, nullptr);
  const int64_t arm = kArms + 3;  // the line of the select arm, 0-based
  const LangEnv lang("C");
  const HoverRow rows[] = {
      {arm, 9, "C", "got (received in the arm)", arm, 9},
      {arm + 6, 3, "C", "deep", arm + 4, 4},
      {arm + 6, 0, "C", nullptr, 0, 0},
  };
  for (const auto& r : rows) {
    const std::optional<Hover> h = HoverAt(d.file(), d.text, {r.line, r.ch});
    const std::string where = std::to_string(r.line) + ":" + std::to_string(r.ch);
    if (r.text == nullptr) {
      EXPECT_FALSE(h.has_value()) << where;
      continue;
    }
    ASSERT_TRUE(h.has_value()) << where;
    EXPECT_EQ(h->Contents.Value, r.text) << where;
    const Position at{r.atLine, r.atCh};
    EXPECT_EQ(h->range, (Range{at, at})) << where;
  }
}

}  // namespace
}  // namespace lsp
