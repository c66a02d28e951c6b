#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>
#include "check/names.h"

namespace check {

// What a pointer variable or path points to.
struct ptrBind {
  std::string root;
  int id = 0;
  int depth = 0;
  bool wrote = false;
  int life = 0;
  int aref = -1;
  bool stack = false;
  std::string slot;
  bool chanBorrow = false;
  // slot is the first of the several slots an element of pointers may
  // designate (elemAliases): the pointer stands for any one of them.
  bool several = false;
};

// Pointer path -> its binding, with the keys of each root at hand: a write
// through a pointer marks every binding of its root, and scanning the whole
// table at each write grows with the square of the aliases.
//
// The root index is a cache that may hold too many keys, never too few.
// Every way a binding can be changed goes through here: a key handed out
// for change (operator[], find) is noted and read again at the next
// lookup; a change reaching many at once (mutAll, assigning a whole table,
// a copy) drops the index, rebuilt at the next lookup. A key the index holds
// that is gone or has another root is skipped and pruned when looked up.
class bindMap {
 public:
  using table = strMap<ptrBind>;
  using iterator = table::iterator;
  using const_iterator = table::const_iterator;

  bindMap() = default;
  bindMap(table t) : m_(std::move(t)) {}  // NOLINT: tables convert both ways
  bindMap(const bindMap& o) : m_(o.m_) {}
  bindMap(bindMap&&) noexcept = default;
  bindMap& operator=(const bindMap& o) {
    if (this != &o) assign(table(o.m_));
    return *this;
  }
  bindMap& operator=(bindMap&&) noexcept = default;
  bindMap& operator=(table t) {
    assign(std::move(t));
    return *this;
  }

  operator const table&() const { return m_; }  // NOLINT
  const table& all() const { return m_; }
  // The table for a change that may reach any binding.
  table& mutAll() {
    drop();
    return m_;
  }

  const_iterator begin() const { return m_.begin(); }
  const_iterator end() const { return m_.end(); }
  const_iterator find(std::string_view k) const { return m_.find(k); }
  const_iterator lower_bound(std::string_view k) const { return m_.lower_bound(k); }
  bool contains(std::string_view k) const { return m_.contains(k); }
  bool empty() const { return m_.empty(); }
  std::size_t size() const { return m_.size(); }

  iterator find(std::string_view k) {
    auto it = m_.find(k);
    if (it != m_.end()) note(it->first);
    return it;
  }
  ptrBind& operator[](const std::string& k) {
    note(k);
    return m_[k];
  }
  std::size_t erase(std::string_view k) {
    auto it = m_.find(k);
    if (it == m_.end()) return 0;
    m_.erase(it);
    return 1;
  }
  const_iterator erase(const_iterator it) { return m_.erase(it); }
  void clear() { assign(table()); }

  // The keys whose binding has this root, in key order.
  std::vector<std::string> keysOf(const std::string& root);

 private:
  void note(const std::string& k);
  void drop() {
    built_ = false;
    byRoot_.clear();
    noted_.clear();
    held_ = 0;
  }
  void assign(table t) {
    m_ = std::move(t);
    drop();
  }

  table m_;
  bool built_ = false;
  strMap<strSet> byRoot_;
  std::vector<std::string> noted_;
  std::size_t held_ = 0;  // keys in byRoot_, stale ones included
};

}  // namespace check
