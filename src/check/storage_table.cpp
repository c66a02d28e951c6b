#include "check/storage_table.h"

namespace check {

void storageTable::set(const std::string& root, int group) {
  auto it = groups_.find(root);
  if (open_ > 0) log_.push_back({root, it != groups_.end() ? std::optional<int>(it->second) : std::nullopt});
  if (it == groups_.end() || it->second != group) groups_[root] = group;
}

void storageTable::erase(const std::string& root) {
  auto it = groups_.find(root);
  if (it == groups_.end()) return;
  if (open_ > 0) log_.push_back({root, it->second});
  groups_.erase(root);
}

void storageTable::put(const std::string& root, const std::optional<int>& group) {
  if (group) {
    set(root, *group);
  } else {
    erase(root);
  }
}

storageTable::mark storageTable::open() {
  ++open_;
  return log_.size();
}

storageTable::arm storageTable::atMark(mark m) const {
  arm out;
  for (std::size_t i = m; i < log_.size(); ++i) out.emplace(log_[i].root, log_[i].old);  // the first change counts
  return out;
}

storageTable::arm storageTable::rewind(mark m) {
  const arm before = atMark(m);
  arm left;
  for (const auto& [root, group] : before) {
    auto it = groups_.find(root);
    left.emplace(root, it != groups_.end() ? std::optional<int>(it->second) : std::nullopt);
  }
  // Still open: the outer ifs see these changes too.
  for (const auto& [root, group] : before) put(root, group);
  return left;
}

void storageTable::closed() {
  --open_;
  if (open_ == 0) log_.clear();  // no if is open: nothing can ask for the old groups
}

void storageTable::closeOne(mark m, bool thenEnds) {
  const arm before = atMark(m);
  closed();
  for (const auto& [root, group] : before) {
    if (thenEnds) {
      put(root, group);
    } else if (group && !groups_.contains(root)) {
      set(root, *group);
    }
  }
}

void storageTable::closeTwo(mark m, const arm& then, bool thenEnds, bool otherEnds) {
  const arm before = atMark(m);
  closed();
  if (thenEnds && !otherEnds) return;  // the second branch's table stands
  for (const auto& [root, group] : before) {
    if (thenEnds) {  // and the second ends too
      put(root, group);
      continue;
    }
    // What the first branch left in root: its change, else the group from
    // before the if.
    auto t = then.find(root);
    const std::optional<int>& left = t != then.end() ? t->second : group;
    if (otherEnds) {
      put(root, left);
    } else if (left && !groups_.contains(root)) {
      set(root, *left);
    }
  }
}

}  // namespace check
