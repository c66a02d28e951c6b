// A per-function table keyed by name that the loop rounds copy whole (the
// state behind a loop, restored at every round) while a round changes it
// in a few entries: a shared base and a short shared list of changes over
// it (the candidate table is one). A copy costs the list, a change costs
// by the list, and a copy folds a list grown past about half the square
// root of the base into a new base first: the fold costs the base, the
// copies of a list that a change makes cost the list, and that length
// keeps the two about even. It reads as a strMap: find, walks in
// key order, operator[]; references into it hold until it is next copied.
// A base of more than a few entries is also indexed by hash: most lookups
// fall through the short list to it, and the body's names share prefixes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/names.h"
#include "check/view_index.h"

namespace check {

template <class V>
class forkMap {
 public:
  using map = strMap<V>;
  using value_type = typename map::value_type;

 private:
  // The entry at k of an ordered table, asked of its index once it has one.
  template <class M, class P, class K>
  static auto findIn(M& m, const viewIndex<P>& index, const K& k) -> decltype(&*m.begin()) {
    if (!index.empty()) return index.find(std::string_view(k));
    auto it = m.find(k);
    return it == m.end() ? nullptr : &*it;
  }

  // The shared base: never changed once made, so its entries are one
  // sorted array (a fold allocates once, not per entry), its index built
  // with it.
  using flat = std::vector<value_type>;
  struct frozen {
    flat m;
    viewIndex<const value_type*> index;
    template <class K>
    const value_type* find(const K& k) const {
      if (!index.empty()) return index.find(std::string_view(k));
      auto it = lowerIn(m, k);
      return it != m.end() && !nameLess{}(k, it->first) ? &*it : nullptr;
    }
  };
  template <class K>
  static typename flat::const_iterator lowerIn(const flat& m, const K& k) {
    return std::lower_bound(m.begin(), m.end(), k, [](const value_type& e, const K& x) { return nameLess{}(e.first, x); });
  }
  static typename flat::const_iterator upperIn(const flat& m, const std::string& k) {
    return std::upper_bound(m.begin(), m.end(), k,
                            [](const std::string& x, const value_type& e) { return nameLess{}(x, e.first); });
  }
  static constexpr std::size_t kIndexFrom = 32;

  // What differs from the base: the entries put (new or changed) and the
  // base keys erased. A key is in at most one of them.
  // A long list of entries put is indexed by hash as the base is: a table
  // that is never copied keeps every entry there.
  struct changes {
    map put;
    strSet gone;
    viewIndex<value_type*> index;

    changes() = default;
    changes(const changes& o) : put(o.put), gone(o.gone) {
      if (!o.index.empty()) reindex();
    }
    changes& operator=(const changes&) = delete;

    template <class K>
    value_type* at(const K& k) {
      return findIn(put, index, k);
    }
    template <class K>
    const value_type* at(const K& k) const {
      return findIn(put, index, k);
    }
    V& add(typename map::iterator hint, const std::string& k, V v) {
      auto it = put.emplace_hint(hint, k, std::move(v));
      if (!index.empty()) {
        index.insert(it->first, &*it);
      } else if (put.size() >= kIndexFrom) {
        reindex();
      }
      return it->second;
    }
    void drop(typename map::iterator it) {
      if (!index.empty()) index.erase(std::string_view(it->first));
      put.erase(it);
    }
    void reindex() {
      index.clear();
      index.reserve(put.size());
      for (value_type& e : put) index.insert(e.first, &e);
    }
  };

 public:
  // Walks the base and the entries put in key order, skipping the base
  // entries the changes override.
  class const_iterator {
   public:
    const value_type& operator*() const { return *cur_; }
    const value_type* operator->() const { return cur_; }
    bool operator==(const const_iterator& o) const { return cur_ == o.cur_; }
    bool operator!=(const const_iterator& o) const { return cur_ != o.cur_; }
    const_iterator& operator++() {
      if (lazy_) {
        // Positioned by a lookup: both walks start past its key.
        bi_ = upperIn(*b_, cur_->first);
        pi_ = p_->upper_bound(cur_->first);
        lazy_ = false;
      } else if (pi_ != p_->end() && &*pi_ == cur_) {
        ++pi_;
      } else {
        ++bi_;
      }
      settle();
      return *this;
    }

   private:
    friend class forkMap;
    const_iterator() = default;
    const_iterator(const flat* b, const changes* o, typename flat::const_iterator bi, typename map::const_iterator pi)
        : b_(b), o_(o), p_(&o->put), bi_(bi), pi_(pi) {
      settle();
    }
    // At one entry found by key.
    static const_iterator at(const flat* b, const changes* o, const value_type* v) {
      const_iterator it;
      it.b_ = b;
      it.o_ = o;
      it.p_ = &o->put;
      it.cur_ = v;
      it.lazy_ = true;
      return it;
    }
    void settle() {
      while (bi_ != b_->end() && (o_->gone.contains(bi_->first) || o_->at(bi_->first) != nullptr)) ++bi_;
      const bool b = bi_ != b_->end(), p = pi_ != p_->end();
      if (!b && !p) {
        cur_ = nullptr;
      } else if (!p || (b && nameLess{}(bi_->first, pi_->first))) {
        cur_ = &*bi_;
      } else {
        cur_ = &*pi_;
      }
    }

    const flat* b_ = nullptr;
    const changes* o_ = nullptr;
    const map* p_ = nullptr;
    typename flat::const_iterator bi_;
    typename map::const_iterator pi_;
    const value_type* cur_ = nullptr;
    bool lazy_ = false;
  };

  forkMap() = default;
  forkMap(const forkMap& o) { share(o); }
  forkMap(forkMap&& o) noexcept
      : base_(std::move(o.base_)), over_(std::move(o.over_)), size_(std::exchange(o.size_, 0)) {}
  forkMap& operator=(const forkMap& o) {
    if (this != &o) share(o);
    return *this;
  }
  forkMap& operator=(forkMap&& o) noexcept {
    base_ = std::move(o.base_);
    over_ = std::move(o.over_);
    size_ = std::exchange(o.size_, 0);
    return *this;
  }

  const_iterator begin() const { return const_iterator(&base(), &over(), base().begin(), over().put.begin()); }
  const_iterator end() const { return const_iterator{}; }
  template <class K>
  const_iterator lower_bound(const K& k) const {
    return const_iterator(&base(), &over(), lowerIn(base(), k), over().put.lower_bound(k));
  }
  template <class K>
  const_iterator find(const K& k) const {
    const value_type* v = lookup(k);
    return v == nullptr ? end() : const_iterator::at(&base(), &over(), v);
  }
  template <class K>
  bool contains(const K& k) const {
    return lookup(k) != nullptr;
  }
  // The value at k, or null; valid until the table next changes.
  template <class K>
  const V* get(const K& k) const {
    const value_type* v = lookup(k);
    return v == nullptr ? nullptr : &v->second;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // One descent of the changes finds the entry or the place for it.
  V& operator[](const std::string& k) {
    changes& o = own();
    typename map::iterator p;
    if (!o.index.empty()) {
      if (value_type* e = o.at(k)) return e->second;
      p = o.put.lower_bound(k);
    } else {
      p = o.put.lower_bound(k);
      if (p != o.put.end() && !nameLess{}(k, p->first)) return p->second;
    }
    if (!o.gone.empty()) {
      if (auto g = o.gone.find(k); g != o.gone.end()) {
        o.gone.erase(g);
        ++size_;
        return o.add(p, k, V{});
      }
    }
    if (const value_type* b = baseFind(k)) return o.add(p, k, b->second);
    ++size_;
    return o.add(p, k, V{});
  }
  template <class K>
  std::size_t erase(const K& k) {
    if (size_ == 0) return 0;
    // Each table is looked in once: the changes first, then the base.
    if (over_) {
      if (over_->at(k) != nullptr) {
        own();
        auto p = over_->put.find(k);
        if (baseFind(p->first) != nullptr) over_->gone.insert(p->first);
        over_->drop(p);
        --size_;
        return 1;
      }
      if (!over_->gone.empty() && over_->gone.contains(k)) return 0;
    }
    if (baseFind(k) == nullptr) return 0;
    own().gone.emplace(k);
    --size_;
    return 1;
  }
  // The entry at it goes; it is not valid after.
  void erase(const_iterator it) {
    if (it != end()) erase(std::string(it->first));
  }
  void clear() { *this = forkMap{}; }

  // The keys whose entries differ between a and b, each once, in key
  // order: from their lists alone when they share a base.
  static std::vector<std::string> differing(const forkMap& a, const forkMap& b) {
    std::vector<std::string> out;
    if (a.base_ == b.base_) {
      if (a.over_ == b.over_) return out;
      // The keys either list names, walked in order at once: each list is
      // sorted, and a key in several is read once.
      const changes& x = a.over();
      const changes& y = b.over();
      auto ap = x.put.begin(), bp = y.put.begin();
      auto ag = x.gone.begin(), bg = y.gone.begin();
      const nameLess less;
      for (;;) {
        const std::string* k = nullptr;
        auto least = [&](const std::string* c) {
          if (k == nullptr || less(*c, *k)) k = c;
        };
        if (ap != x.put.end()) least(&ap->first);
        if (bp != y.put.end()) least(&bp->first);
        if (ag != x.gone.end()) least(&*ag);
        if (bg != y.gone.end()) least(&*bg);
        if (k == nullptr) break;
        // Where each side stands at k: put there, erased, or the base's.
        const value_type* va = nullptr;
        const value_type* vb = nullptr;
        bool aHere = false, bHere = false;
        if (ap != x.put.end() && ap->first == *k) va = &*ap, aHere = true;
        if (ag != x.gone.end() && *ag == *k) aHere = true;
        if (bp != y.put.end() && bp->first == *k) vb = &*bp, bHere = true;
        if (bg != y.gone.end() && *bg == *k) bHere = true;
        if (!aHere || !bHere) {
          const value_type* u = a.baseFind(*k);
          if (!aHere) va = u;
          if (!bHere) vb = u;
        }
        if (va == nullptr ? vb != nullptr : vb == nullptr || !(va->second == vb->second)) out.push_back(*k);
        // k stays valid: the tables are not changed, only walked.
        const std::string& key = *k;
        const bool pa = ap != x.put.end() && ap->first == key, pb = bp != y.put.end() && bp->first == key;
        const bool ga = ag != x.gone.end() && *ag == key, gb = bg != y.gone.end() && *bg == key;
        if (pa) ++ap;
        if (pb) ++bp;
        if (ga) ++ag;
        if (gb) ++bg;
      }
      return out;
    }
    const nameLess less;
    auto i = a.begin(), j = b.begin();
    while (i != a.end() || j != b.end()) {
      if (j == b.end() || (i != a.end() && less(i->first, j->first))) {
        out.push_back(i->first);
        ++i;
      } else if (i == a.end() || less(j->first, i->first)) {
        out.push_back(j->first);
        ++j;
      } else {
        if (!(i->second == j->second)) out.push_back(i->first);
        ++i;
        ++j;
      }
    }
    return out;
  }
  static bool same(const forkMap& a, const forkMap& b) {
    return a.size() == b.size() && differing(a, b).empty();
  }

 private:
  static const flat& noBase() {
    static const flat m;
    return m;
  }
  static const changes& noChanges() {
    static const changes c;
    return c;
  }
  const flat& base() const { return base_ ? base_->m : noBase(); }
  const changes& over() const { return over_ ? *over_ : noChanges(); }

  template <class K>
  const value_type* baseFind(const K& k) const {
    return base_ ? base_->find(k) : nullptr;
  }
  template <class K>
  const value_type* lookup(const K& k) const {
    if (over_) {
      if (const value_type* p = over_->at(k)) return p;
      if (!over_->gone.empty() && over_->gone.contains(k)) return nullptr;
    }
    return baseFind(k);
  }

  changes& own() {
    if (!over_) {
      over_ = std::make_shared<changes>();
    } else if (over_.use_count() > 1) {
      over_ = std::make_shared<changes>(*over_);
    }
    return *over_;
  }

  // A copy shares the source's base and list, the list folded first when
  // long: the folded table reads as it did.
  void share(const forkMap& o) {
    o.foldIfLong();
    base_ = o.base_;
    over_ = o.over_;
    size_ = o.size_;
  }

  void foldIfLong() const {
    if (!over_) return;
    const std::size_t n = base().size();
    std::size_t limit = 8;
    while (4 * limit * limit < n) limit *= 2;
    if (over_->put.size() + over_->gone.size() <= limit) return;
    // One walk of the base beside the sorted changes.
    auto f = std::make_shared<frozen>();
    flat* m = &f->m;
    m->reserve(size_);
    const nameLess less;
    auto p = over_->put.begin();
    auto g = over_->gone.begin();
    for (const value_type& e : base()) {
      for (; p != over_->put.end() && less(p->first, e.first); ++p) m->push_back(*p);
      while (g != over_->gone.end() && less(*g, e.first)) ++g;
      if (p != over_->put.end() && !less(e.first, p->first)) {
        m->push_back(*p++);
      } else if (g != over_->gone.end() && !less(e.first, *g)) {
        ++g;
      } else {
        m->push_back(e);
      }
    }
    for (; p != over_->put.end(); ++p) m->push_back(*p);
    if (m->size() >= kIndexFrom) {
      f->index.reserve(m->size());
      for (const value_type& e : *m) f->index.insert(e.first, &e);
    }
    base_ = std::move(f);
    over_.reset();
  }

  mutable std::shared_ptr<const frozen> base_;
  mutable std::shared_ptr<changes> over_;
  std::size_t size_ = 0;
};

// The names declared at each block depth, each depth's list shared
// between copies of the state until one of them changes it.
class depthLists {
 public:
  using list = std::vector<std::string>;

  std::size_t size() const { return lists_.size(); }
  const list& operator[](std::size_t d) const {
    static const list none;
    return lists_[d] ? *lists_[d] : none;
  }
  // The list at d for a change: a shared one is copied first.
  list& mut(std::size_t d) {
    std::shared_ptr<list>& l = lists_[d];
    if (!l) {
      l = std::make_shared<list>();
    } else if (l.use_count() > 1) {
      l = std::make_shared<list>(*l);
    }
    return *l;
  }
  void resize(std::size_t n) { lists_.resize(n); }

 private:
  std::vector<std::shared_ptr<list>> lists_;
};

}  // namespace check
