#include "check/bind_map.h"

namespace check {

std::uint64_t nextBindSerial() {
  static thread_local std::uint64_t n = 0;
  return ++n;
}

bool bindMap::wrote(const ptrBind& b) const {
  auto w = wroteAt_.find({b.root, b.id});
  return w != wroteAt_.end() && b.born <= w->second;
}

void bindMap::note(const std::string& k) {
  if (!built_) return;
  noted_.push_back(k);
  // Past this many waiting keys a rebuild costs no more than reading them.
  if (noted_.size() > 2 * m_.size() + 64) drop();
}

void bindMap::add(const std::string& k, const ptrBind& b) {
  rootIndex& r = byRoot_[b.root];
  ++r.count;
  r.borns[b.id].insert(b.born);
  keyAt_.insert_or_assign(k, indexed{b.root, b.id, b.born});
}

void bindMap::remove(const indexed& at) {
  auto r = byRoot_.find(at.root);
  if (r == byRoot_.end()) return;
  auto id = r->second.borns.find(at.id);
  if (id != r->second.borns.end()) {
    if (auto b = id->second.find(at.born); b != id->second.end()) id->second.erase(b);
    if (id->second.empty()) r->second.borns.erase(id);
  }
  if (--r->second.count == 0) byRoot_.erase(r);
}

void bindMap::sync() {
  if (!built_) {
    byRoot_.clear();
    keyAt_.clear();
    for (const auto& [k, b] : m_) add(k, b);
    noted_.clear();
    built_ = true;
    return;
  }
  for (const std::string& k : noted_) {
    if (auto o = keyAt_.find(k); o != keyAt_.end()) {
      remove(o->second);
      keyAt_.erase(o);
    }
    if (auto it = m_.find(k); it != m_.end()) add(k, it->second);
  }
  noted_.clear();
}

std::vector<int> bindMap::idsOf(const std::string& root) {
  sync();
  std::vector<int> out;
  if (auto r = byRoot_.find(root); r != byRoot_.end()) {
    for (const auto& [id, borns] : r->second.borns) out.push_back(id);
  }
  return out;
}

bool bindMap::writtenElsewhere(const std::string& key, const std::string& root) {
  sync();
  auto r = byRoot_.find(root);
  if (r == byRoot_.end()) return false;
  auto at = keyAt_.find(key);
  const bool own = at != keyAt_.end() && at->second.root == root;
  if (r->second.count <= (own ? 1U : 0U)) return false;
  // A written binding of the root: the earliest binding of a written id
  // made before its latest write.
  for (auto w = wroteAt_.lower_bound({root, INT32_MIN}); w != wroteAt_.end() && w->first.first == root; ++w) {
    auto id = r->second.borns.find(w->first.second);
    if (id != r->second.borns.end() && *id->second.begin() <= w->second) return true;
  }
  return false;
}

}  // namespace check
