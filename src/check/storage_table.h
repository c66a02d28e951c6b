// The storage group of each root variable of a body: roots whose values
// share storage share a group. The table is not copied at every if: while
// a branch is open it logs each change with the value it replaced, so the
// merge behind the if visits the roots the branches changed, not every
// root of the body. A body with thousands of slices and thousands of ifs
// would otherwise copy the whole table at each of them. The copies of the
// state at loop rounds share the table as forkMap shares it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/fork_map.h"
#include "check/names.h"

namespace check {

class storageTable {
 public:
  using map = forkMap<int>;

  map::const_iterator find(std::string_view root) const { return groups_.find(root); }
  map::const_iterator begin() const { return groups_.begin(); }
  map::const_iterator end() const { return groups_.end(); }
  bool contains(std::string_view root) const { return groups_.contains(root); }
  // The groups as a plain table.
  strMap<int> groups() const {
    strMap<int> out;
    for (const auto& [root, group] : groups_) out.emplace_hint(out.end(), root, group);
    return out;
  }

  void set(const std::string& root, int group);
  void erase(const std::string& root);

  // An if statement: open() before its first branch; rewind() before the
  // second, which starts again from the table as open() found it and
  // returns what the first branch left; closeOne() or closeTwo() after the
  // last branch. Ifs nest; each close ends the innermost open one.
  using mark = std::size_t;
  // What the first branch left in each root it changed (nothing: the root
  // had no group then).
  using arm = strMap<std::optional<int>>;
  mark open();
  arm rewind(mark m);
  // Behind one branch: as before the if when the branch cannot fall
  // through; otherwise every group the branch left, and those it erased
  // from before the if.
  void closeOne(mark m, bool thenEnds);
  // Behind two: only a branch that falls through counts (neither: as
  // before the if); both falling through, the second branch's groups and
  // the first's for the roots the second has none for.
  void closeTwo(mark m, const arm& then, bool thenEnds, bool otherEnds);

 private:
  struct change {
    std::string root;
    std::optional<int> old;
  };
  // Each root changed since m, with its group at m.
  arm atMark(mark m) const;
  void put(const std::string& root, const std::optional<int>& group);
  void closed();

  map groups_;
  std::vector<change> log_;
  int open_ = 0;
};

}  // namespace check
