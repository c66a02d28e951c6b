#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/bind_map.h"

namespace {

using check::bindMap;
using check::ptrBind;

ptrBind at(const std::string& root, int id) {
  ptrBind b;
  b.root = root;
  b.id = id;
  b.slot = root;
  return b;
}

// The ids of a root follow every change made through the table: a key
// re-bound to another root, an erase, a find whose binding is changed in
// place, and a copy.
TEST(BindMap, IdsFollowEveryChange) {
  bindMap m;
  m["p"] = at("x", 1);
  m["q"] = at("x", 1);
  EXPECT_EQ(m.idsOf("x"), (std::vector<int>{1}));
  m["r"] = at("x", 2);
  EXPECT_EQ(m.idsOf("x"), (std::vector<int>{1, 2}));
  m["r"] = at("y", 2);
  EXPECT_EQ(m.idsOf("x"), (std::vector<int>{1}));
  EXPECT_EQ(m.idsOf("y"), (std::vector<int>{2}));
  m.find("q")->second.id = 3;
  EXPECT_EQ(m.idsOf("x"), (std::vector<int>{1, 3}));
  m.erase("p");
  EXPECT_EQ(m.idsOf("x"), (std::vector<int>{3}));
  const bindMap copy = m;
  m.erase("q");
  EXPECT_TRUE(m.idsOf("x").empty());
  bindMap again = copy;
  EXPECT_EQ(again.idsOf("x"), (std::vector<int>{3}));
  again.mutAll()["s"] = at("x", 4);
  EXPECT_EQ(again.idsOf("x"), (std::vector<int>{3, 4}));
}

// A write marks the bindings of its root and id that exist then, and the
// copies later made of them; a binding made afterwards is not written.
TEST(BindMap, WriteReachesBindingsMadeBefore) {
  bindMap m;
  m["p"] = at("x", 0);
  m.markWritten("x", 0);
  const ptrBind copied = m.find("p")->second;
  m["q"] = copied;
  m["r"] = at("x", 0);
  EXPECT_TRUE(m.wrote(m.all().at("p")));
  EXPECT_TRUE(m.wrote(m.all().at("q")));
  EXPECT_FALSE(m.wrote(m.all().at("r")));
  // A later write reaches r too.
  m.markWritten("x", 0);
  EXPECT_TRUE(m.wrote(m.all().at("r")));
}

TEST(BindMap, WrittenElsewhere) {
  bindMap m;
  m["p"] = at("x", 1);
  EXPECT_FALSE(m.writtenElsewhere("q", "x"));
  m.markWritten("x", 1);
  EXPECT_TRUE(m.writtenElsewhere("q", "x"));
  // The only binding of x is the key's own, about to be replaced.
  EXPECT_FALSE(m.writtenElsewhere("p", "x"));
  m["q"] = at("x", 2);
  EXPECT_TRUE(m.writtenElsewhere("q", "x"));
  m.erase("p");
  EXPECT_FALSE(m.writtenElsewhere("r", "x"));
  // A table joined from a flow keeps the writes it is given.
  m["s"] = at("y", 5);
  m.markWritten("y", 5);
  const bindMap joined(check::strMap<ptrBind>{{"p", m.all().at("s")}, {"q", m.all().at("q")}}, m.wrote());
  EXPECT_TRUE(joined.wrote(joined.all().at("p")));
  EXPECT_FALSE(joined.wrote(joined.all().at("q")));
  const bindMap unwritten(check::strMap<ptrBind>{{"p", m.all().at("s")}}, {});
  EXPECT_FALSE(unwritten.wrote(unwritten.all().at("p")));
}

}  // namespace
