// What a checked package's structs hold, as an importer is told it: each
// fact found through by-value struct fields, not through pointers, slices
// or maps of structs, and recursive structs ending.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/check.h"
#include "qv/arena.h"
#include "qv/parse.h"

namespace {

TEST(StructHolds, FactsPerStruct) {
  qv::Arena arena;
  const std::string src =
      "interface S {\n  f() int\n}\n"
      "struct Plain {\n  n int\n}\n"
      "struct Text {\n  s string\n}\n"
      "struct P {\n  p *int\n}\n"
      "struct I {\n  s S\n}\n"
      "struct Outer {\n  in P\n  n int\n}\n"
      "struct Far {\n  ps []P\n  q *I\n}\n"
      "struct Loop {\n  next *Loop\n  n int\n}\n"
      "struct G garde {\n  p *int\n}\n";
  qv::ParseResult pr = qv::Parse(arena, "a.qv", src);
  ASSERT_EQ(pr.err, nullptr);
  std::vector<qv::File*> files{pr.file};
  msg::Err e = check::Check(arena, files);
  ASSERT_EQ(e, nullptr) << e->Text();
  const check::strMap<check::StructHolds> h = check::StructHoldsOf(files);
  struct row {
    const char* name;
    bool refers, ptrs, ifaces, shares;
  };
  const row rows[] = {
      {"Plain", false, false, false, false}, {"Text", true, false, false, false},
      {"P", true, true, false, true},        {"I", true, false, true, true},
      {"Outer", true, true, false, true},    {"Far", true, true, false, true},
      {"Loop", true, true, false, true},     {"G", true, true, false, false},
  };
  for (const row& r : rows) {
    auto it = h.find(r.name);
    // Has to be fatal, since the lines below dereference the iterator.
    ASSERT_NE(it, h.end()) << r.name;
    EXPECT_EQ(it->second.Refers, r.refers) << r.name;
    EXPECT_EQ(it->second.Ptrs, r.ptrs) << r.name;
    EXPECT_EQ(it->second.Ifaces, r.ifaces) << r.name;
    EXPECT_EQ(it->second.Shares, r.shares) << r.name;
  }
}

}  // namespace
