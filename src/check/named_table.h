// A table by name whose walks go in name order (diagnostics and summaries
// follow them) while lookups go through a hash index beside it: every type
// query looks a name up, and instance names share long prefixes
// ("Box[Node12]") that make ordered lookups compare whole names.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/names.h"
#include "qv/ast.h"

namespace check {

template <class V>
class namedTable {
 public:
  using ordered = strMap<V>;
  using iterator = typename ordered::iterator;
  using const_iterator = typename ordered::const_iterator;
  using value_type = typename ordered::value_type;

  namedTable() = default;
  namedTable(const namedTable& o) : items_(o.items_) { reindex(); }
  namedTable(namedTable&&) = default;  // the index keeps pointing into the moved nodes
  namedTable& operator=(const namedTable& o) {
    if (this != &o) {
      items_ = o.items_;
      reindex();
    }
    return *this;
  }
  namedTable& operator=(namedTable&&) = default;

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

  iterator find(std::string_view name) {
    const slot* s = lookup(name);
    return s == nullptr ? items_.end() : s->it;
  }
  const_iterator find(std::string_view name) const {
    const slot* s = lookup(name);
    return s == nullptr ? items_.end() : const_iterator(s->it);
  }
  bool contains(std::string_view name) const { return lookup(name) != nullptr; }
  // A name asked of several tables is hashed once: every table takes the
  // same hash of it.
  static std::size_t hashed(std::string_view name) { return hashOf(name); }
  bool contains(std::string_view name, std::size_t h) const { return lookup(name, h) != nullptr; }
  std::size_t count(std::string_view name) const { return contains(name) ? 1 : 0; }
  const V& at(std::string_view name) const {
    const slot* s = lookup(name);
    if (s == nullptr) throw std::out_of_range("namedTable::at");
    return s->it->second;
  }

  // Whether a lookup missed an instance name ("Box[Node]") since it was
  // last set: instances are added as the check goes, so an answer built on
  // such a miss may change, where one built on the names found may not.
  bool missedInstance() const { return missedInstance_; }
  void setMissedInstance(bool m) const { missedInstance_ = m; }

  V& operator[](std::string_view name) {
    if (const slot* s = lookup(name)) return s->it->second;
    auto it = items_.try_emplace(std::string(name)).first;
    add(it);
    return it->second;
  }

 private:
  // The index: open addressing with linear probing, at most half full.
  // A slot's hash has its low bit set, so zero marks a free slot.
  struct slot {
    std::size_t hash = 0;
    iterator it{};
  };

  static std::size_t hashOf(std::string_view name) { return nameHash{}(name) | 1; }

  const slot* lookup(std::string_view name) const {
    if (slots_.empty()) return missed(name);
    return lookup(name, hashOf(name));
  }
  // Inlined into the lookup by name, which compiles as it did before the
  // hash could be handed in.
  [[gnu::always_inline]] const slot* lookup(std::string_view name, std::size_t h) const {
    if (slots_.empty()) return missed(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const slot& s = slots_[i];
      if (s.hash == 0) return missed(name);
      if (s.hash == h && std::string_view(s.it->first) == name) return &s;
    }
  }
  const slot* missed(std::string_view name) const {
    if (!name.empty() && name.back() == ']') missedInstance_ = true;
    return nullptr;
  }

  void place(iterator it, std::size_t h) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    while (slots_[i].hash != 0) i = (i + 1) & mask;
    slots_[i] = slot{h, it};
  }

  void add(iterator it) {
    if (2 * (items_.size() + 1) > slots_.size()) {
      reindex();  // items_ already holds it
      return;
    }
    place(it, hashOf(it->first));
  }

  void reindex() {
    std::size_t n = 16;
    while (n < 2 * (items_.size() + 1)) n *= 2;
    slots_.assign(n, slot{});
    for (auto it = items_.begin(); it != items_.end(); ++it) place(it, hashOf(it->first));
  }

  ordered items_;
  std::vector<slot> slots_;
  mutable bool missedInstance_ = false;
};

// The package's structs, interfaces and method tables by name.
using structTable = namedTable<qv::Struct*>;
using ifaceTable = namedTable<qv::Iface*>;
using methodTable = namedTable<strMap<qv::Fn*>>;

}  // namespace check
