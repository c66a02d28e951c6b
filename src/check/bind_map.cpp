#include "check/bind_map.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <optional>
#include <set>
#include <tuple>

namespace check {

namespace {

// The order held-pointer lists are kept in.
struct heldLess {
  bool operator()(const heldPtr& a, const heldPtr& b) const {
    return std::tie(a.root, a.at, a.id, a.born) < std::tie(b.root, b.at, b.id, b.born);
  }
};

// The next step of a path at i: ".name" or "[...]"; empty at the end.
std::string_view stepAt(std::string_view p, std::size_t i) {
  if (i >= p.size()) return {};
  std::size_t j = i + 1;
  if (p[i] == '[') {
    j = p.find(']', i);
    j = j == std::string_view::npos ? p.size() : j + 1;
  } else {
    while (j < p.size() && p[j] != '.' && p[j] != '[') ++j;
  }
  return p.substr(i, j - i);
}

}  // namespace

bool overlaps(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const std::string_view x = stepAt(a, i), y = stepAt(b, j);
    if (x != y) {
      // Two element steps meet unless both are constants.
      if (x.front() != '[' || y.front() != '[') return false;
      if (x != "[]" && y != "[]") return false;
    }
    i += x.size();
    j += y.size();
  }
  return true;
}

std::uint64_t nextBindSerial() {
  static thread_local std::uint64_t n = 0;
  return ++n;
}

bool bindMap::wrote(const ptrBind& b) const {
  auto w = wroteAt_.find({std::string(ruleRoot(b)), b.id});
  return w != wroteAt_.end() && b.born <= w->second;
}

void bindMap::note(const std::string& k) {
  if (!built_) return;
  noted_.push_back(k);
  // Past this many waiting keys a rebuild costs no more than reading them.
  if (noted_.size() > 2 * m_.size() + 64) drop();
}

void bindMap::add(const std::string& k, const ptrBind& b) {
  const std::string root(ruleRoot(b)), at(rulePath(b));
  atIndex& r = byRoot_[root].at(at);
  ++r.count;
  r.borns[b.id].insert(b.born);
  keyAt_.insert_or_assign(k, indexed{root, at, b.id, b.born});
}

void bindMap::remove(const indexed& at) {
  auto r = byRoot_.find(at.root);
  if (r == byRoot_.end()) return;
  rootIndex& ri = r->second;
  auto p = ri.parts.end();
  if (!at.at.empty()) {
    p = ri.parts.find(at.at);
    if (p == ri.parts.end()) return;
  }
  atIndex& x = at.at.empty() ? ri.whole : p->second;
  auto id = x.borns.find(at.id);
  if (id != x.borns.end()) {
    if (auto b = id->second.find(at.born); b != id->second.end()) id->second.erase(b);
    if (id->second.empty()) x.borns.erase(id);
  }
  if (--x.count == 0 && p != ri.parts.end()) ri.parts.erase(p);
  if (ri.empty()) byRoot_.erase(r);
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

template <class F>
void bindMap::eachOver(std::string_view root, std::string_view path, F&& f) {
  sync();
  auto r = byRoot_.find(root);
  if (r == byRoot_.end()) return;
  // The whole root overlaps every path below it.
  if (r->second.whole.count != 0) f(r->second.whole);
  for (const auto& [at, x] : r->second.parts) {
    if (overlaps(at, path)) f(x);
  }
}

std::vector<int> bindMap::idsOf(std::string_view root, std::string_view path) {
  std::set<int> ids;
  eachOver(root, path, [&ids](const atIndex& x) {
    for (const auto& [id, borns] : x.borns) ids.insert(id);
  });
  for (const auto& [id, born] : heldOf(root, path).earliest) ids.insert(id);
  return {ids.begin(), ids.end()};
}

bool bindMap::twoAddrs(std::string_view root, std::string_view path) {
  const heldOfRoot more = heldOf(root, path);
  std::size_t bound = 0;
  if (more.count == 0) {
    // Two ids among the bindings alone; most roots are one path.
    std::optional<int> first;
    bool two = false;
    eachOver(root, path, [&first, &two](const atIndex& x) {
      for (auto it = x.borns.begin(); it != x.borns.end() && !two; ++it) {
        if (!first) first = it->first;
        two = it->first != *first;
      }
    });
    return two;
  }
  std::set<int> ids;
  for (const auto& [id, born] : more.earliest) ids.insert(id);
  eachOver(root, path, [&ids, &bound](const atIndex& x) {
    bound += x.count;
    for (const auto& [id, borns] : x.borns) ids.insert(id);
  });
  if (ids.size() < 2) return false;
  if (bound >= 2 || more.keys.size() >= 2) return true;  // one binding per key
  const std::string& k = more.keys.front();
  if (k.find("[]") != std::string::npos) return true;
  // One key with alternatives, and maybe another key's binding.
  if (bound == 0) return false;
  auto own = m_.find(k);
  return own == m_.end() || ruleRoot(own->second) != root || !overlaps(rulePath(own->second), path);
}

bool bindMap::boundBesides(const std::string& key, std::string_view root, std::string_view path) {
  return boundBesides(key, root, path, heldOf(root, path));
}

bool bindMap::boundBesides(const std::string& key, std::string_view root, std::string_view path,
                           const heldOfRoot& more) {
  std::size_t bound = 0;
  eachOver(root, path, [&bound](const atIndex& x) { bound += x.count; });
  if (bound == 0 && more.count == 0) return false;
  std::size_t own = 0;
  if (auto at = keyAt_.find(key); at != keyAt_.end() && at->second.root == root && overlaps(at->second.at, path)) ++own;
  if (const std::vector<heldPtr>* list = alsoAt(key)) {
    for (const heldPtr& h : *list) own += h.root == root && overlaps(h.at, path) ? 1 : 0;
  }
  return bound + more.count > own;
}

bool bindMap::writtenElsewhere(const std::string& key, std::string_view root, std::string_view path) {
  const std::string name(root);
  // Only a written root can answer yes.
  auto w = wroteAt_.lower_bound({name, INT32_MIN});
  if (w == wroteAt_.end() || w->first.first != name) return false;
  const heldOfRoot more = heldOf(root, path);
  if (!boundBesides(key, root, path, more)) return false;
  // A written binding of the storage: the earliest binding of a written id
  // made before its latest write.
  auto earliest = [&](int id) {
    std::uint64_t first = UINT64_MAX;
    eachOver(root, path, [id, &first](const atIndex& x) {
      if (auto b = x.borns.find(id); b != x.borns.end()) first = std::min(first, *b->second.begin());
    });
    if (auto h = more.earliest.find(id); h != more.earliest.end()) first = std::min(first, h->second);
    return first;
  };
  for (; w != wroteAt_.end() && w->first.first == name; ++w) {
    if (earliest(w->first.second) <= w->second) return true;
  }
  return false;
}

std::vector<heldPtr> bindMap::heldAt(std::string_view k) const {
  std::vector<heldPtr> out;
  if (auto it = m_.find(k); it != m_.end() && !ruleRoot(it->second).empty()) {
    const ptrBind& b = it->second;
    out.push_back({std::string(ruleRoot(b)), std::string(rulePath(b)), b.id, b.born, b.elem});
  }
  if (const std::vector<heldPtr>* list = alsoAt(k)) out.insert(out.end(), list->begin(), list->end());
  return out;
}

const std::vector<heldPtr>* bindMap::alsoAt(std::string_view k) const {
  if (also_.empty()) return nullptr;
  auto it = also_.find(k);
  return it == also_.end() ? nullptr : &it->second.list();
}

bindMap::heldOfRoot bindMap::heldOf(std::string_view root, std::string_view path) {
  heldOfRoot out;
  auto at = alsoIdx_.find(root);
  if (at == alsoIdx_.end()) return out;
  std::size_t stale = 0;
  std::vector<std::string> live;  // the keys that name the root at all
  for (const std::string& k : at->second) {
    const std::vector<heldPtr>* list = alsoAt(k);
    if (list == nullptr) {
      ++stale;
      continue;
    }
    auto h = std::lower_bound(list->begin(), list->end(), root,
                              [](const heldPtr& p, std::string_view r) { return p.root < r; });
    if (h == list->end() || h->root != root) {
      ++stale;
      continue;
    }
    bool named = false;
    for (; h != list->end() && h->root == root; ++h) {
      if (!overlaps(h->at, path)) continue;
      named = true;
      ++out.count;
      auto [e, fresh] = out.earliest.emplace(h->id, h->born);
      if (!fresh) e->second = std::min(e->second, h->born);
    }
    live.push_back(k);
    if (named) out.keys.push_back(k);
  }
  // Keys that no longer name the root go once they outnumber the others:
  // a look-up reads at most about twice the keys that do.
  if (stale > live.size() + 4) {
    if (live.empty()) {
      alsoIdx_.erase(root);
    } else {
      alsoIdx_[std::string(root)] = std::move(live);
    }
  }
  return out;
}

void bindMap::dropAlso(std::string_view k) {
  if (also_.empty()) return;
  also_.erase(k);
}

void bindMap::setAlso(const std::string& k, std::vector<heldPtr> list) {
  std::erase_if(list, [](const heldPtr& h) { return h.root.empty(); });
  // One entry per pointer.
  const heldLess less;
  // A list made of a sorted run and a few more (a join's, a copy's) sorts
  // by the few.
  const auto run = std::is_sorted_until(list.begin(), list.end(), less);
  std::sort(run, list.end(), less);
  std::inplace_merge(list.begin(), run, list.end(), less);
  list.erase(std::unique(list.begin(), list.end()), list.end());
  static const std::vector<heldPtr> none;
  const std::vector<heldPtr>* now = alsoAt(k);
  const std::vector<heldPtr>& was = now != nullptr ? *now : none;
  // The same list again leaves the table shared with its copies; another
  // one indexes again only the pointers that come or go.
  if (was == list) return;
  // Each root the list names that the one before did not lists the key,
  // unless a list of it named the root before.
  auto w = was.begin();
  for (auto j = list.cbegin(); j != list.cend();) {
    const std::string& root = j->root;
    while (w != was.end() && w->root < root) ++w;
    const bool named = w != was.end() && w->root == root;
    while (j != list.cend() && j->root == root) ++j;
    if (named) continue;
    auto at = alsoIdx_.find(root);
    const nameLess byName;
    if (at != alsoIdx_.end() && std::binary_search(at->second.begin(), at->second.end(), k, byName)) continue;
    std::vector<std::string>& keys = alsoIdx_[root];
    keys.insert(std::lower_bound(keys.begin(), keys.end(), k, byName), k);
  }
  if (list.empty()) {
    also_.erase(k);
  } else {
    also_[k] = heldList(std::move(list));
  }
}

void bindMap::eraseUnder(const std::string& prefix) {
  std::vector<std::string> keys;
  for (auto it = m_.lower_bound(prefix); it != m_.end() && it->first.starts_with(prefix); ++it) keys.push_back(it->first);
  for (auto it = also_.lower_bound(prefix); it != also_.end() && it->first.starts_with(prefix); ++it) {
    keys.push_back(it->first);
  }
  for (const std::string& k : keys) erase(k);
}

void bindMap::forgetRoot(const std::string& root) {
  auto at = alsoIdx_.find(root);
  if (at == alsoIdx_.end()) return;
  // The keys that may name it, read before setAlso changes the index.
  const std::vector<std::string> keys = at->second;
  for (const std::string& k : keys) {
    const std::vector<heldPtr>* list = alsoAt(k);
    if (list == nullptr) continue;
    if (std::none_of(list->begin(), list->end(), [&root](const heldPtr& h) { return h.root == root; })) continue;
    std::vector<heldPtr> rest;
    for (const heldPtr& h : *list) {
      if (h.root != root) rest.push_back(h);
    }
    setAlso(k, std::move(rest));
  }
  alsoIdx_.erase(root);
}

bindMap bindMap::joined(table t, std::initializer_list<const bindMap*> flows) {
  writes w;
  for (const bindMap* f : flows) {
    for (const auto& [at, serial] : f->wroteAt_) {
      auto [it, fresh] = w.emplace(at, serial);
      if (!fresh) it->second = std::max(it->second, serial);
    }
  }
  bindMap out(std::move(t), std::move(w));
  if (flows.size() == 0) return out;
  // Per key, what each flow may hold there that the joined binding is not.
  // A key no table binds, where every flow holds the same as the first,
  // keeps the first flow's list: those are shared, and only the other keys
  // are decided again.
  const bindMap& first = **flows.begin();
  out.also_ = first.also_;
  out.alsoIdx_ = first.alsoIdx_;
  strSet keys;
  for (const auto& [k, b] : out.m_) keys.insert(k);
  for (const bindMap* f : flows) {
    for (const auto& [k, b] : f->m_) keys.insert(k);
    if (f != &first) {
      for (std::string& k : alsoTable::differing(first.also_, f->also_)) keys.insert(std::move(k));
    }
  }
  const heldLess less;
  for (const std::string& k : keys) {
    auto j = out.m_.find(k);
    auto kept = [&](const heldPtr& h) {
      if (h.root.empty()) return false;
      return j == out.m_.end() || ruleRoot(j->second) != h.root || rulePath(j->second) != h.at || j->second.id != h.id ||
             j->second.born != h.born;
    };
    // The flows' lists are sorted: merged they stay so, and the bindings
    // go after them, for setAlso to sort in.
    std::vector<heldPtr> more, bound, merged;
    for (const bindMap* f : flows) {
      if (auto b = f->m_.find(k); b != f->m_.end()) {
        heldPtr h{std::string(ruleRoot(b->second)), std::string(rulePath(b->second)), b->second.id, b->second.born, b->second.elem};
        if (kept(h)) bound.push_back(std::move(h));
      }
      const std::vector<heldPtr>* list = f->alsoAt(k);
      if (list == nullptr) continue;
      merged.clear();
      merged.reserve(more.size() + list->size());
      auto i = more.begin();
      for (const heldPtr& h : *list) {
        if (!kept(h)) continue;
        while (i != more.end() && less(*i, h)) merged.push_back(std::move(*i++));
        merged.push_back(h);
      }
      for (; i != more.end(); ++i) merged.push_back(std::move(*i));
      more.swap(merged);
    }
    more.insert(more.end(), std::make_move_iterator(bound.begin()), std::make_move_iterator(bound.end()));
    out.setAlso(k, std::move(more));
  }
  return out;
}

}  // namespace check
