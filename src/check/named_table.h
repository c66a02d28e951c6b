// A table by name whose walks go in name order (diagnostics and summaries
// follow them) while lookups go through a hash index beside it: every type
// query looks a name up, and instance names share long prefixes
// ("Box[Node12]") that make ordered lookups compare whole names.
#pragma once

#include "check/names.h"

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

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
    auto it = index_.find(name);
    return it == index_.end() ? items_.end() : it->second;
  }
  const_iterator find(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? items_.end() : const_iterator(it->second);
  }
  bool contains(std::string_view name) const { return index_.contains(name); }
  std::size_t count(std::string_view name) const { return index_.count(name); }
  const V& at(std::string_view name) const {
    auto it = index_.find(name);
    if (it == index_.end()) throw std::out_of_range("namedTable::at");
    return it->second->second;
  }

  V& operator[](const std::string& name) {
    auto [it, fresh] = items_.try_emplace(name);
    if (fresh) index_.emplace(name, it);
    return it->second;
  }

 private:
  void reindex() {
    index_.clear();
    for (auto it = items_.begin(); it != items_.end(); ++it) index_.emplace(it->first, it);
  }

  ordered items_;
  strHashMap<iterator> index_;
};

// The package's structs, interfaces and method tables by name.
using structTable = namedTable<qv::Struct*>;
using ifaceTable = namedTable<qv::Iface*>;
using methodTable = namedTable<strMap<qv::Fn*>>;

}  // namespace check
