// The per-function table of pointer candidates. The state is copied
// whole at every fork (a branch, a loop round) while its candidates
// change in a few entries there: a table is a forkMap (a shared base and
// a short shared list of changes over it), whose entries are shared
// between the tables and never changed in place.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/fork_map.h"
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

  // The entry at k, or null. Valid until the table next changes.
  const ptrCands* get(std::string_view k) const {
    const cell* c = t_.get(k);
    return c == nullptr ? nullptr : c->p.get();
  }
  bool contains(std::string_view k) const { return t_.contains(k); }
  bool empty() const { return t_.empty(); }
  std::size_t size() const { return t_.size(); }

  // Calls f(key, entry) for every entry whose key starts with prefix (all
  // of them for an empty one), in key order.
  template <class F>
  void eachUnder(std::string_view prefix, F&& f) const {
    for (auto it = t_.lower_bound(prefix); it != t_.end() && it->first.starts_with(prefix); ++it) {
      f(it->first, *it->second.p);
    }
  }
  template <class F>
  void each(F&& f) const {
    eachUnder("", f);
  }

  void insert_or_assign(const std::string& k, ptrCands v);
  void erase(std::string_view k) { t_.erase(k); }
  // Every entry whose key starts with prefix goes.
  void eraseUnder(std::string_view prefix);
  void clear() { t_.clear(); }

  // The keys whose entries differ between a and b, each once, in key
  // order: from their lists of changes alone when they share a base.
  static std::vector<std::string> differing(const candTable& a, const candTable& b) {
    return forkMap<cell>::differing(a.t_, b.t_);
  }

 private:
  // The entries are shared between the tables and never changed in
  // place; two are the same when they hold the same candidates.
  struct cell {
    entry p;
    bool operator==(const cell& o) const { return p == o.p || (p && o.p && *p == *o.p); }
  };
  forkMap<cell> t_;
};

}  // namespace check
