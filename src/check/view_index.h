// An index of entries by a view of their key, for tables whose nodes hold
// the keys and stay in place: one flat array probed in line, so an entry
// put or taken costs no allocation of its own, and a lookup reads one or
// two neighbouring slots. The entry is a pointer; a null one marks a free
// slot.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "check/names.h"

namespace check {

template <class P>
class viewIndex {
 public:
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  void clear() {
    slots_.clear();
    count_ = 0;
  }
  void reserve(std::size_t n) {
    std::size_t cap = 16;
    while (cap < n * 2) cap *= 2;
    if (cap > slots_.size()) grow(cap);
  }

  P find(std::string_view k) const {
    if (count_ == 0) return nullptr;
    const std::size_t h = nameHash{}(k);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const slot& s = slots_[i];
      if (s.val == nullptr) return nullptr;
      if (s.hash == h && s.key == k) return s.val;
    }
  }
  // k must not be in the index yet.
  void insert(std::string_view k, P v) {
    if ((count_ + 1) * 2 > slots_.size()) grow(slots_.empty() ? 16 : slots_.size() * 2);
    place(slot{k, v, nameHash{}(k)});
    ++count_;
  }
  void erase(std::string_view k) {
    if (count_ == 0) return;
    const std::size_t h = nameHash{}(k);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    for (;; i = (i + 1) & mask) {
      if (slots_[i].val == nullptr) return;
      if (slots_[i].hash == h && slots_[i].key == k) break;
    }
    // Later entries of the run move back over the hole, each as far as
    // its own first slot allows, so no probe stops short of an entry.
    for (std::size_t j = (i + 1) & mask;; j = (j + 1) & mask) {
      slot& s = slots_[j];
      if (s.val == nullptr) break;
      const std::size_t home = s.hash & mask;
      // s may fill the hole at i when its home is not in (i, j].
      const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (between) continue;
      slots_[i] = s;
      i = j;
    }
    slots_[i] = slot{};
    --count_;
  }

 private:
  struct slot {
    std::string_view key;
    P val = nullptr;
    std::size_t hash = 0;
  };

  void place(const slot& s) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = s.hash & mask;
    while (slots_[i].val != nullptr) i = (i + 1) & mask;
    slots_[i] = s;
  }
  void grow(std::size_t cap) {
    std::vector<slot> old = std::move(slots_);
    slots_.assign(cap, slot{});
    for (const slot& s : old) {
      if (s.val != nullptr) place(s);
    }
  }

  std::vector<slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace check
