// Tables for the document helpers: URIs to paths, positions to offsets,
// ranged edits and directory parts.
#include "lsp/document.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using lsp::Position;

TEST(UriToPath, Table) {
  struct Case {
    std::string uri, path;
  };
  const std::vector<Case> cases = {
      {"file:///home/a/b.qv", "/home/a/b.qv"},
      {"file:///home/a%20b/c%C3%A9.qv", "/home/a b/cé.qv"},
      {"file://localhost/x/y.qv", "/x/y.qv"},
      {"file://user@host:22/x.qv", "/x.qv"},
      {"file:///c%3A/proj/m.qv", "/c:/proj/m.qv"},
      {"file:///C:/proj/m.qv", "/C:/proj/m.qv"},
      {"file:///a/b.qv?query#frag", "/a/b.qv"},
      {"file:///a+b.qv", "/a+b.qv"},
      {"file://host", ""},
      // Not URLs: given back as they came.
      {"file:///a%zz.qv", "file:///a%zz.qv"},
      {"file:///a%2.qv", "file:///a%2.qv"},
      {"file:///a.qv#%", "file:///a.qv#%"},
      {"file://ho st/a.qv", "file://ho st/a.qv"},
      {"file://host:port/a.qv", "file://host:port/a.qv"},
      {"file://%41/a.qv", "file://%41/a.qv"},
      {"file://[::1/a.qv", "file://[::1/a.qv"},
      {"file:///a\tb.qv", "file:///a\tb.qv"},
      // Other schemes and letter cases are not URIs of files.
      {"FILE:///a.qv", "FILE:///a.qv"},
      {"untitled:Untitled-1", "untitled:Untitled-1"},
      {"/plain/path.qv", "/plain/path.qv"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lsp::uriToPath(c.uri), c.path) << c.uri;
}

TEST(PosToOffset, Table) {
  struct Case {
    std::string text;
    Position pos;
    int64_t offset;
  };
  const std::vector<Case> cases = {
      {"ab\ncd", {0, 0}, 0},
      {"ab\ncd", {1, 1}, 4},
      {"ab\ncd", {0, 2}, 2},   // end of line
      {"ab\ncd", {0, 3}, -1},  // past it
      {"ab\ncd", {1, 2}, 5},
      {"ab\ncd", {2, 0}, -1},  // no such line
      {"ab\n", {1, 0}, 3},     // the last line may be empty
      {"ab", {-1, 0}, -1},
      {"ab", {0, -1}, -1},
      {"", {0, 0}, 0},
      {"a\r\nb", {0, 2}, 2},  // the CR belongs to its line
      {"a\r\nb", {1, 0}, 3},
      {"ab\rcd", {1, 1}, 4},  // a lone CR ends a line, as editors count lines
      {"ab\rcd", {0, 3}, -1},
      {"a\r\rb", {2, 0}, 3},
      {"ab\r", {1, 0}, 3},
      {"aé\nx", {1, 0}, 4},   // é is 2 bytes, 1 unit
      {"aé\nx", {0, 2}, 3},
      {"😀x", {0, 2}, 4},    // 4 bytes, 2 units
      {"😀x", {0, 1}, -1},   // inside the pair
      {"😀x", {0, 3}, 5},
      {"\xFFx", {0, 1}, 1},   // an invalid byte counts one unit
      // Far past the end of a line of more bytes than units: no overflow.
      {"😀x", {0, INT64_MAX}, -1},
      {"é", {0, INT64_MAX - 1}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lsp::posToOffset(c.text, c.pos), c.offset) << c.text << " " << c.pos.Line << ":" << c.pos.Character;
  }
}

TEST(ApplyEdit, Table) {
  struct Case {
    std::string text;
    Position start, end;
    std::string repl;
    std::string want;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"hello", {0, 1}, {0, 3}, "EY", "hEYlo", true},
      {"hello", {0, 5}, {0, 5}, "!", "hello!", true},
      {"ab\ncd", {0, 1}, {1, 1}, "", "ad", true},
      {"ab\ncd", {0, 2}, {0, 1}, "x", "ab\ncd", false},  // end before start
      {"ab\ncd", {0, 9}, {0, 9}, "x", "ab\ncd", false},
      {"ab\ncd", {0, 0}, {5, 0}, "x", "ab\ncd", false},
      {"ab\ncd", {1, 0}, {0, 1}, "x", "ab\ncd", false},  // end on an earlier line
      {"ab\ncd\nef", {1, 1}, {2, 1}, "", "ab\ncf", true},
      {"😀", {0, 2}, {0, 2}, "a", "😀a", true},
      {"", {0, 0}, {0, 0}, "new", "new", true},
  };
  for (const Case& c : cases) {
    std::string t = c.text;
    EXPECT_EQ(lsp::applyEdit(t, c.start, c.end, c.repl), c.ok) << c.text;
    EXPECT_EQ(t, c.want) << c.text;
  }
}

TEST(DirOf, Table) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a/b/c.qv", "/a/b"}, {"c.qv", "."},        {"", "."},          {"/c.qv", "/"},
      {"a//b/./c.qv", "a/b"}, {"a/b/../c.qv", "a"}, {"../x.qv", ".."},   {"/../x.qv", "/"},
      {"a/../../x.qv", ".."}, {"./x.qv", "."},      {"/a/b/", "/a/b"},
  };
  for (const auto& [path, dir] : cases) EXPECT_EQ(lsp::dirOf(path), dir) << path;
}

}  // namespace
