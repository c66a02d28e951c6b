#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "check/fork_map.h"
#include "check/names.h"

namespace check {

// Serials in the order bindings are made; a copy keeps its source's.
std::uint64_t nextBindSerial();

// What a pointer variable or path points to.
struct ptrBind {
  std::string root;
  int id = 0;
  int depth = 0;
  int life = 0;
  int aref = -1;
  bool stack = false;
  std::string slot;
  bool chanBorrow = false;
  // slot is the first of the several slots an element of pointers may
  // designate (elemAliases): the pointer stands for any one of them.
  bool several = false;
  // When the binding (or the one it was copied from) was made: a write
  // through its root marks every binding made before it.
  std::uint64_t born = nextBindSerial();
  // The storage the rule takes the pointer to designate, when it is not
  // the whole of root: a variable and the inline path below it (".a",
  // "[]", "[2]"), or, for the pointee of a pointer nothing traces, a name
  // no variable has ("*" and the path the pointer was read from).
  std::string desRoot;
  std::string desPath;
  // The constant index of the element store that made it, -1 none: a
  // later store into that element replaces it.
  int elem = -1;
};

// The storage a pointer designates for the mutable-pointer rule.
struct designation {
  std::string root;
  std::string path;
  bool ok() const { return !root.empty(); }
};
inline std::string_view ruleRoot(const ptrBind& b) { return b.desRoot.empty() ? b.root : b.desRoot; }
inline std::string_view rulePath(const ptrBind& b) { return b.desRoot.empty() ? std::string_view() : b.desPath; }
// Two paths below one root name overlapping storage: one is a prefix of
// the other, step by step, where an element of unknown index may be any
// element and two constant indices differ.
bool overlaps(std::string_view a, std::string_view b);

// A pointer a key may hold, for the mutable-pointer rule only: the
// bindings of other flows into a join that the joined binding is not, and
// the earlier pointers of an element key (a store reaches one element).
struct heldPtr {
  std::string root;
  std::string at;  // the path below root it designates
  int id = 0;
  std::uint64_t born = 0;
  // The element of a slice literal the pointer was put in, -1 none: a
  // store into that element replaces it.
  int elem = -1;
  bool operator==(const heldPtr&) const = default;
};

// The pointers one key may hold besides its binding, shared by the copies
// of the table until one of them replaces it: a copy of the table, its
// change list or its fold copies no list.
class heldList {
 public:
  heldList() = default;
  explicit heldList(std::vector<heldPtr> l) : p_(std::make_shared<const std::vector<heldPtr>>(std::move(l))) {}
  const std::vector<heldPtr>& list() const {
    static const std::vector<heldPtr> none;
    return p_ ? *p_ : none;
  }
  std::vector<heldPtr>::const_iterator begin() const { return list().begin(); }
  std::vector<heldPtr>::const_iterator end() const { return list().end(); }
  bool operator==(const heldList& o) const { return p_ == o.p_ || list() == o.list(); }

 private:
  std::shared_ptr<const std::vector<heldPtr>> p_;
};

// Pointer path -> its binding. Pointers of one root with the same id are
// copies of one pointer; a write through the root marks every binding of it
// that exists then. Marking each binding, or counting the ids of a root by
// scanning the table, grows with the square of the aliases, so the writes
// are kept per root and id (wroteAt) and the ids of each root are indexed.
//
// The index is exact once read: every way a binding can be changed goes
// through here. A key handed out for change (operator[], find, erase) is
// noted and read again at the next count; a change reaching many at once
// (mutAll, a whole table, a copy) drops the index, rebuilt at the next count.
class bindMap {
 public:
  using table = strMap<ptrBind>;
  using iterator = table::iterator;
  using const_iterator = table::const_iterator;
  // Root and id -> the serial of the latest write through them.
  using writes = std::map<std::pair<std::string, int>, std::uint64_t>;
  // Key -> the pointers it may hold besides its binding. Copied at every
  // fork while a branch or a loop round changes a few keys: the copies
  // share it, and a join decides again only the keys the flows differ in.
  using alsoTable = forkMap<heldList>;

  bindMap() = default;
  // A table joined from other flows, with the writes those flows saw.
  bindMap(table t, writes w) : m_(std::move(t)), wroteAt_(std::move(w)) {}
  // The table joined from the flows that reach one point: for the rule it
  // keeps every pointer and every write of each of them.
  static bindMap joined(table t, std::initializer_list<const bindMap*> flows);
  bindMap(const bindMap& o) : m_(o.m_), wroteAt_(o.wroteAt_), also_(o.also_), alsoIdx_(o.alsoIdx_) {}
  bindMap(bindMap&&) noexcept = default;
  bindMap& operator=(const bindMap& o) {
    if (this != &o) {
      m_ = o.m_;
      wroteAt_ = o.wroteAt_;
      also_ = o.also_;
      alsoIdx_ = o.alsoIdx_;
      drop();
    }
    return *this;
  }
  bindMap& operator=(bindMap&&) noexcept = default;

  operator const table&() const { return m_; }  // NOLINT: read as a plain table
  const table& all() const { return m_; }
  const writes& wrote() const { return wroteAt_; }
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
    dropAlso(k);
    auto it = m_.find(k);
    if (it == m_.end()) return 0;
    note(it->first);
    m_.erase(it);
    return 1;
  }
  iterator erase(iterator it) {
    dropAlso(it->first);
    note(it->first);
    return m_.erase(it);
  }
  void clear() {
    m_.clear();
    wroteAt_.clear();
    also_.clear();
    alsoIdx_.clear();
    drop();
  }

  // Whether a write through b's root reached b or the binding it copies.
  bool wrote(const ptrBind& b) const;
  // The ids of the bindings that designate storage of root overlapping
  // path, in order.
  std::vector<int> idsOf(std::string_view root, std::string_view path = {});
  // Whether pointers of two addresses of storage overlapping root and path
  // may be bound at once: two ids held under two keys, or under one
  // element key (the pointers a key may hold besides its binding are
  // alternatives to it).
  bool twoAddrs(std::string_view root, std::string_view path = {});
  // Marks every binding of root and id that exists now as written through.
  void markWritten(std::string_view root, int id) { wroteAt_[{std::string(root), id}] = nextBindSerial(); }
  // Whether a binding overlapping root and path, other than the ones at
  // key, was written through.
  bool writtenElsewhere(const std::string& key, std::string_view root, std::string_view path = {});
  // Whether a binding overlapping root and path is held other than at key.
  bool boundBesides(const std::string& key, std::string_view root, std::string_view path = {});

  // Every pointer key may hold: its binding, then the ones it may hold
  // instead.
  std::vector<heldPtr> heldAt(std::string_view k) const;
  // The pointers key may hold besides its binding.
  const std::vector<heldPtr>* alsoAt(std::string_view k) const;
  const alsoTable& alsoAll() const { return also_; }
  // Removes every key that begins with prefix, with what it may hold.
  void eraseUnder(const std::string& prefix);
  // A variable's block ended: the pointers to it that keys may hold for
  // the rule go with it (a variable of the same name later is another).
  void forgetRoot(const std::string& root);
  // Replaces them (none when list is empty).
  void setAlso(const std::string& k, std::vector<heldPtr> list);

 private:
  struct indexed {
    std::string root;
    std::string at;
    int id = 0;
    std::uint64_t born = 0;
  };
  // The bindings of one root's storage at one path below it.
  struct atIndex {
    std::size_t count = 0;
    std::map<int, std::multiset<std::uint64_t>> borns;  // id -> the borns of its bindings
  };
  // A root's paths are few (the places its addresses name), so a look-up
  // reads each and keeps those that overlap. Most bindings designate the
  // whole root, kept apart from the paths below it.
  struct rootIndex {
    atIndex whole;
    std::map<std::string, atIndex, std::less<>> parts;
    bool empty() const { return whole.count == 0 && parts.empty(); }
    atIndex& at(const std::string& path) { return path.empty() ? whole : parts[path]; }
  };

  void note(const std::string& k);
  void sync();
  void add(const std::string& k, const ptrBind& b);
  void remove(const indexed& at);
  void drop() {
    built_ = false;
    byRoot_.clear();
    keyAt_.clear();
    noted_.clear();
  }

  // Root -> the keys whose lists may name it, in key order. A list that
  // comes to name a root adds its key; one that stops leaves it, to be
  // pruned by a later look-up. Dropping a key's list (every loop round
  // that stores into a key holding many) then costs nothing here.
  using alsoIndex = forkMap<std::vector<std::string>>;
  // What the lists hold of one root: read from the lists themselves.
  struct heldOfRoot {
    std::size_t count = 0;
    std::map<int, std::uint64_t> earliest;  // id -> the earliest born held
    std::vector<std::string> keys;  // the keys that name it, in order
  };
  // Calls f with the index of every path of root that overlaps path.
  template <class F>
  void eachOver(std::string_view root, std::string_view path, F&& f);
  // What the lists hold of storage of root overlapping path.
  heldOfRoot heldOf(std::string_view root, std::string_view path);
  bool boundBesides(const std::string& key, std::string_view root, std::string_view path, const heldOfRoot& more);
  void dropAlso(std::string_view k);

  table m_;
  writes wroteAt_;
  alsoTable also_;
  alsoIndex alsoIdx_;  // kept with also_ at every change
  bool built_ = false;
  strMap<rootIndex> byRoot_;
  strMap<indexed> keyAt_;
  std::vector<std::string> noted_;
};

}  // namespace check
