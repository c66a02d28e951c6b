// The package's structs by name. Walks go in name order (diagnostics and
// summaries follow them); every type query looks a name up, and instance
// names share long prefixes ("Box[Node12]"), so lookups go through a hash
// index beside the ordered table.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "qv/ast.h"

namespace check {

class structTable {
 public:
  using ordered = std::map<std::string, qv::Struct*>;
  using iterator = ordered::iterator;
  using const_iterator = ordered::const_iterator;
  using value_type = ordered::value_type;

  structTable() = default;
  structTable(const structTable& o) : items_(o.items_) { reindex(); }
  structTable(structTable&&) = default;  // the index keeps pointing into the moved nodes
  structTable& operator=(const structTable& o) {
    if (this != &o) {
      items_ = o.items_;
      reindex();
    }
    return *this;
  }
  structTable& operator=(structTable&&) = default;

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

  iterator find(const std::string& name) {
    auto it = index_.find(name);
    return it == index_.end() ? items_.end() : it->second;
  }
  const_iterator find(const std::string& name) const {
    auto it = index_.find(name);
    return it == index_.end() ? items_.end() : const_iterator(it->second);
  }
  bool contains(const std::string& name) const { return index_.contains(name); }
  std::size_t count(const std::string& name) const { return index_.count(name); }
  qv::Struct* at(const std::string& name) const { return index_.at(name)->second; }

  qv::Struct*& operator[](const std::string& name) {
    auto [it, fresh] = items_.try_emplace(name, nullptr);
    if (fresh) index_.emplace(name, it);
    return it->second;
  }

 private:
  void reindex() {
    index_.clear();
    for (auto it = items_.begin(); it != items_.end(); ++it) index_.emplace(it->first, it);
  }

  ordered items_;
  std::unordered_map<std::string, iterator> index_;
};

}  // namespace check
