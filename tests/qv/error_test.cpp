// The positioned error record and its text.
#include <gtest/gtest.h>

#include <string>

#include "msg/msg.h"
#include "qv/error.h"

namespace {

using namespace std::string_literals;

struct ErrorCase {
  std::string path;
  int line, col;
  std::string msg, text;
};

const ErrorCase kErrors[] = {
    {"a.qv", 3, 7, "m", "a.qv:3:7: m"},
    {"dir/sous dossier/é.qv", 12, 1, "type T inconnu", "dir/sous dossier/é.qv:12:1: type T inconnu"},
    {"a.qv", 1, 0, "m", "a.qv:1:0: m"},
    {"a.qv", 0, 5, "m", "a.qv: m"},
    {"a.qv", -1, 5, "m", "a.qv: m"},
    {"", 0, 0, "m", "m"},
    {"", -3, 2, "m", "m"},
    // With a line but no path the text starts with the colon.
    {"", 2, 1, "m", ":2:1: m"},
    {"a.qv", 2, 3, "", "a.qv:2:3: "},
    {"a.qv", 0, 0, "", "a.qv: "},
    {"", 0, 0, "", ""},
    // The message is copied as it is, whatever it holds.
    {"a.qv", 1, 2, "x: y\nz %s %d", "a.qv:1:2: x: y\nz %s %d"},
    {"a.qv", 1, 2, "a\0b"s, "a.qv:1:2: a\0b"s},
    {"a.qv", 2147483647, 2147483647, "m", "a.qv:2147483647:2147483647: m"},
};

TEST(Error, Text) {
  for (const ErrorCase& c : kErrors) {
    const qv::Error e(c.path, c.line, c.col, c.msg);
    EXPECT_EQ(e.Text(), c.text) << c.text;
    // Through a reference, a pointer or the shared failure type: the same.
    const qv::ErrorPtr p = qv::makeError(c.path, {c.line, c.col}, c.msg);
    EXPECT_EQ(p->Path, c.path);
    EXPECT_EQ(p->Line, c.line);
    EXPECT_EQ(p->Col, c.col);
    EXPECT_EQ(p->Msg, c.msg);
    const msg::Err f = p;
    EXPECT_EQ(f->Text(), c.text);
  }
}

TEST(Error, Joined) {
  const msg::Err j = msg::Join({qv::makeError("a.qv", {1, 2}, "x"), qv::makeError("", {0, 0}, "y")});
  EXPECT_EQ(j->Text(), "a.qv:1:2: x\ny");
  const auto* first = dynamic_cast<const qv::Error*>(j->Causes()[0].get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Line, 1);
}

}  // namespace
