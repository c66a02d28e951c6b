// A callee's channel summary replayed at a call: indexes that name no
// receiver or argument are skipped, never read.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/checker.h"
#include "check/own/ownership.h"
#include "qv/arena.h"

namespace {

qv::ChanOp op(int kind, int param, const std::string& path, int from = 0) {
  qv::ChanOp o;
  o.Kind = kind;
  o.Param = param;
  o.Path = path;
  o.From = from;
  return o;
}

TEST(CloseCalls, IndexesOutsideTheCallAreSkipped) {
  check::pkgTables tables;
  qv::Arena arena;
  check::checker c(tables, arena, "a.qv");
  qv::Fn callee;
  callee.Name = "f";
  // Index 0 names the argument x in the first call below, but nothing in the second, which has a
  // receiver and no arguments. Entries such as op(2, 0, "n", -5) pair it with an index outside the
  // call, so each index of an entry needs its own check.
  callee.sum(arena).ChanUses = {{-1, ""}, {-3, "c"}, {1, "c"}, {9, ""}};
  callee.sum(arena).ChanOps = {op(1, -1, "c"), op(1, 4, ""), op(2, 0, "n", -5), op(2, -2, "n", 0),
                               op(3, 7, "c"), op(1, -9, "")};
  callee.sum(arena).ChanRetargets = {{0, "n", -4, "x"}, {-1, "n", 0, ""}, {3, "n", 0, ""}};
  callee.sum(arena).ChanAlts = {{0, "n", -7, "x", false}};
  callee.sum(arena).RetGuards = {{-1, "", false}, {12, "c", false}};
  auto* x = qv::node<qv::Name>(arena);
  x->Name = "h";
  const std::vector<qv::Expr*> args{x};
  EXPECT_FALSE(check::own::closeCalls(c, qv::Pos{3, 4}, &callee, nullptr, args));
  EXPECT_FALSE(check::own::closeCalls(c, qv::Pos{3, 4}, &callee, x, {}));
  EXPECT_FALSE(check::own::closeCalls(c, qv::Pos{3, 4}, nullptr, x, args));
  EXPECT_TRUE(c.errors.empty());
  // Only RetEmpty differs from the first call, and the result turns true: skipping the bad entries
  // does not keep the rest of the summary from being read.
  callee.sum(arena).RetEmpty = true;
  EXPECT_TRUE(check::own::closeCalls(c, qv::Pos{3, 4}, &callee, nullptr, args));
}

}  // namespace
