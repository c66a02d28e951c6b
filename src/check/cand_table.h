// The per-function table of pointer candidates. The state is copied
// whole at every fork (a branch, a loop round) while its candidates
// change in a few entries there: a table is a shared base and a short
// shared list of changes over it, so a copy costs nothing, a change costs
// by the list, and the list is folded into a new base once it grows past
// about the square root of the base. Two tables over one base differ
// only where their lists do. The entries themselves are shared between
// the tables and never changed in place.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/names.h"

namespace check {

// The targets a pointer may designate where the paths before a merge
// disagree (an if, a loop body, a select arm, a callee re-pointing it on
// some paths only): binds then holds no slot for the pointer, so a move
// through it is refused as through an untraced pointer, and every use
// through it is judged against each candidate. slots: the candidate slot
// paths, sorted, each once; they are chased again when read. The list is
// the union of every slot the flows gave the pointer, never cut: a slot it
// never designated stays out of its reach however many it did. wide: a
// walk ran past its budget, and the pointer may designate any slot.
struct ptrCands {
  std::vector<std::string> slots;
  bool wide = false;
};

inline bool operator==(const ptrCands& a, const ptrCands& b) { return a.wide == b.wide && a.slots == b.slots; }

class candTable {
 public:
  using entry = std::shared_ptr<const ptrCands>;
  using map = strMap<entry>;
  // A change over the base: the new entry, or null for one erased.
  using changes = strMap<entry>;

  // The entry at k, or null. Valid until the table next changes.
  const ptrCands* get(std::string_view k) const;
  bool contains(std::string_view k) const { return get(k) != nullptr; }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  // Calls f(key, entry) for every entry whose key starts with prefix (all
  // of them for an empty one), in key order.
  template <class F>
  void eachUnder(std::string_view prefix, F&& f) const;
  template <class F>
  void each(F&& f) const {
    eachUnder("", f);
  }

  void insert_or_assign(const std::string& k, ptrCands v);
  void erase(std::string_view k);
  // Every entry whose key starts with prefix goes.
  void eraseUnder(std::string_view prefix);
  void clear() { *this = candTable{}; }

  // The keys whose entries differ between a and b, each once, in key
  // order: from their lists alone when they share a base.
  static std::vector<std::string> differing(const candTable& a, const candTable& b);

 private:
  changes& own();
  void put(const std::string& k, entry v);
  void foldIfLong();

  std::shared_ptr<const map> base_;
  std::shared_ptr<changes> over_;
  std::size_t size_ = 0;
};

template <class F>
void candTable::eachUnder(std::string_view prefix, F&& f) const {
  static const map noBase;
  static const changes noChanges;
  const map& b = base_ ? *base_ : noBase;
  const changes& o = over_ ? *over_ : noChanges;
  auto i = b.lower_bound(prefix);
  auto j = o.lower_bound(prefix);
  const nameLess less;
  auto inI = [&] { return i != b.end() && i->first.starts_with(prefix); };
  auto inJ = [&] { return j != o.end() && j->first.starts_with(prefix); };
  while (inI() || inJ()) {
    if (!inJ() || (inI() && less(i->first, j->first))) {
      f(i->first, *i->second);
      ++i;
      continue;
    }
    if (inI() && !less(j->first, i->first)) ++i;  // overridden
    if (j->second) f(j->first, *j->second);
    ++j;
  }
}

}  // namespace check
