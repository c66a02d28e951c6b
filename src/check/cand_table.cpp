#include "check/cand_table.h"

namespace check {

namespace {

// The list of changes is folded into the base past this many at least.
constexpr std::size_t kMinChanges = 8;

bool sameEntry(const ptrCands* a, const ptrCands* b) { return a == b || (a != nullptr && b != nullptr && *a == *b); }

}  // namespace

const ptrCands* candTable::get(std::string_view k) const {
  if (over_) {
    if (auto it = over_->find(k); it != over_->end()) return it->second.get();
  }
  if (base_) {
    if (auto it = base_->find(k); it != base_->end()) return it->second.get();
  }
  return nullptr;
}

candTable::changes& candTable::own() {
  if (!over_) {
    over_ = std::make_shared<changes>();
  } else if (over_.use_count() > 1) {
    over_ = std::make_shared<changes>(*over_);
  }
  return *over_;
}

void candTable::put(const std::string& k, entry v) {
  const bool had = contains(k);
  const bool has = v != nullptr;
  const ptrCands* under = nullptr;
  if (base_) {
    if (auto it = base_->find(k); it != base_->end()) under = it->second.get();
  }
  changes& o = own();
  // What the base holds needs no change recorded.
  if (sameEntry(under, v.get())) {
    if (auto it = o.find(k); it != o.end()) o.erase(it);
  } else {
    o.insert_or_assign(k, std::move(v));
  }
  size_ = size_ - (had ? 1 : 0) + (has ? 1 : 0);
  foldIfLong();
}

void candTable::foldIfLong() {
  const std::size_t n = base_ ? base_->size() : 0;
  std::size_t limit = kMinChanges;
  while (limit * limit < n) limit *= 2;
  if (!over_ || over_->size() <= limit) return;
  // The entries are shared: the fold copies the keys and the pointers.
  auto m = std::make_shared<map>();
  static const map noBase;
  const map& b = base_ ? *base_ : noBase;
  auto i = b.begin();
  const nameLess less;
  for (const auto& [k, v] : *over_) {
    for (; i != b.end() && less(i->first, k); ++i) m->emplace_hint(m->end(), i->first, i->second);
    if (i != b.end() && i->first == k) ++i;
    if (v) m->emplace_hint(m->end(), k, v);
  }
  for (; i != b.end(); ++i) m->emplace_hint(m->end(), i->first, i->second);
  base_ = std::move(m);
  over_.reset();
}

void candTable::insert_or_assign(const std::string& k, ptrCands v) {
  if (sameEntry(get(k), &v)) return;
  put(k, std::make_shared<const ptrCands>(std::move(v)));
}

void candTable::erase(std::string_view k) {
  if (!contains(k)) return;
  put(std::string(k), nullptr);
}

void candTable::eraseUnder(std::string_view prefix) {
  std::vector<std::string> keys;
  eachUnder(prefix, [&](const std::string& k, const ptrCands&) { keys.push_back(k); });
  for (const std::string& k : keys) put(k, nullptr);
}

std::vector<std::string> candTable::differing(const candTable& a, const candTable& b) {
  std::vector<std::string> out;
  if (a.base_ == b.base_ && a.over_ == b.over_) return out;
  const nameLess less;
  if (a.base_ == b.base_) {
    // Only the keys of the two lists can differ.
    static const changes none;
    const changes& x = a.over_ ? *a.over_ : none;
    const changes& y = b.over_ ? *b.over_ : none;
    // A key in one list only holds in the other table what the base does.
    auto inBase = [&](const std::string& k) -> const ptrCands* {
      if (!a.base_) return nullptr;
      auto it = a.base_->find(k);
      return it == a.base_->end() ? nullptr : it->second.get();
    };
    auto i = x.begin(), j = y.begin();
    while (i != x.end() || j != y.end()) {
      if (j == y.end() || (i != x.end() && less(i->first, j->first))) {
        if (!sameEntry(i->second.get(), inBase(i->first))) out.push_back(i->first);
        ++i;
      } else if (i == x.end() || less(j->first, i->first)) {
        if (!sameEntry(j->second.get(), inBase(j->first))) out.push_back(j->first);
        ++j;
      } else {
        if (!sameEntry(i->second.get(), j->second.get())) out.push_back(i->first);
        ++i;
        ++j;
      }
    }
    return out;
  }
  using entry = std::pair<const std::string*, const ptrCands*>;
  std::vector<entry> x, y;
  x.reserve(a.size());
  y.reserve(b.size());
  a.each([&](const std::string& k, const ptrCands& v) { x.emplace_back(&k, &v); });
  b.each([&](const std::string& k, const ptrCands& v) { y.emplace_back(&k, &v); });
  auto i = x.begin(), j = y.begin();
  while (i != x.end() || j != y.end()) {
    if (j == y.end() || (i != x.end() && less(*i->first, *j->first))) {
      out.push_back(*(i++)->first);
    } else if (i == x.end() || less(*j->first, *i->first)) {
      out.push_back(*(j++)->first);
    } else {
      if (!sameEntry(i->second, j->second)) out.push_back(*i->first);
      ++i;
      ++j;
    }
  }
  return out;
}

}  // namespace check
