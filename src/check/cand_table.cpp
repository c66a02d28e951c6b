#include "check/cand_table.h"

namespace check {

namespace {

// The list of changes is folded into the base past this many at least.
constexpr std::size_t kMinChanges = 8;

bool sameEntry(const ptrCands* a, const ptrCands* b) { return a == nullptr ? b == nullptr : b != nullptr && *a == *b; }

}  // namespace

const ptrCands* candTable::get(std::string_view k) const {
  if (over_) {
    if (auto it = over_->find(k); it != over_->end()) return it->second ? &*it->second : nullptr;
  }
  if (base_) {
    if (auto it = base_->find(k); it != base_->end()) return &it->second;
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

void candTable::put(const std::string& k, std::optional<ptrCands> v) {
  const bool had = contains(k);
  const bool has = v.has_value();
  const ptrCands* under = nullptr;
  if (base_) {
    if (auto it = base_->find(k); it != base_->end()) under = &it->second;
  }
  changes& o = own();
  // What the base holds needs no change recorded.
  if (has ? under != nullptr && *under == *v : under == nullptr) {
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
  while (limit * limit < 4 * n) limit *= 2;
  if (!over_ || over_->size() <= limit) return;
  auto m = std::make_shared<map>();
  each([&](const std::string& k, const ptrCands& v) { m->emplace_hint(m->end(), k, v); });
  base_ = std::move(m);
  over_.reset();
}

void candTable::insert_or_assign(const std::string& k, ptrCands v) {
  if (sameEntry(get(k), &v)) return;
  put(k, std::move(v));
}

void candTable::erase(std::string_view k) {
  if (!contains(k)) return;
  put(std::string(k), std::nullopt);
}

void candTable::eraseUnder(std::string_view prefix) {
  std::vector<std::string> keys;
  eachUnder(prefix, [&](const std::string& k, const ptrCands&) { keys.push_back(k); });
  for (const std::string& k : keys) put(k, std::nullopt);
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
      return it == a.base_->end() ? nullptr : &it->second;
    };
    auto entry = [](const std::optional<ptrCands>& v) { return v ? &*v : nullptr; };
    auto i = x.begin(), j = y.begin();
    while (i != x.end() || j != y.end()) {
      if (j == y.end() || (i != x.end() && less(i->first, j->first))) {
        if (!sameEntry(entry(i->second), inBase(i->first))) out.push_back(i->first);
        ++i;
      } else if (i == x.end() || less(j->first, i->first)) {
        if (!sameEntry(entry(j->second), inBase(j->first))) out.push_back(j->first);
        ++j;
      } else {
        if (!sameEntry(entry(i->second), entry(j->second))) out.push_back(i->first);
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
      if (!(*i->second == *j->second)) out.push_back(*i->first);
      ++i;
      ++j;
    }
  }
  return out;
}

}  // namespace check
