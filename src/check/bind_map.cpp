#include "check/bind_map.h"

namespace check {

void bindMap::note(const std::string& k) {
  if (!built_) return;
  noted_.push_back(k);
  // Past this many waiting keys a rebuild costs no more than reading them.
  if (noted_.size() > 2 * m_.size() + 64) drop();
}

std::vector<std::string> bindMap::keysOf(const std::string& root) {
  if (!built_) {
    byRoot_.clear();
    for (const auto& [k, b] : m_) byRoot_[b.root].insert(k);
    held_ = m_.size();
    built_ = true;
  } else {
    for (const std::string& k : noted_) {
      if (auto it = m_.find(k); it != m_.end() && byRoot_[it->second.root].insert(k).second) ++held_;
    }
  }
  noted_.clear();
  std::vector<std::string> out;
  if (auto r = byRoot_.find(root); r != byRoot_.end()) {
    for (auto k = r->second.begin(); k != r->second.end();) {
      auto b = m_.find(*k);
      if (b == m_.end() || b->second.root != root) {
        k = r->second.erase(k);
        --held_;
      } else {
        out.push_back(*k++);
      }
    }
  }
  // Keys pruned only when their root is asked for: bound them by the table.
  if (held_ > 2 * m_.size() + 64) drop();
  return out;
}

}  // namespace check
