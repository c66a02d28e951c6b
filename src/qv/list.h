// The lists of tree nodes that do not change after they are built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qv {

// A list of trivially destructible items held in the arena of the tree
// (Arena::list); items may be replaced in place, but the list neither grows
// nor shrinks: a new list is built instead. Takes 12 bytes aligned to 4, as
// a Text does, for lists of at most 4 Gi items.
template <class T>
class List {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = T*;

  List() = default;
  List(T* items, std::size_t n) : n_(static_cast<std::uint32_t>(n)) { std::memcpy(p_, &items, sizeof items); }

  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  T* data() const {
    T* p;
    std::memcpy(&p, p_, sizeof p);
    return p;
  }
  T* begin() const { return data(); }
  T* end() const { return data() + n_; }
  T& operator[](std::size_t i) const { return data()[i]; }
  T& front() const { return data()[0]; }
  T& back() const { return data()[n_ - 1]; }
  T& at(std::size_t i) const { return data()[i]; }
  // Holds no items from now on; the items stay where they are.
  void clear() { *this = List(); }
  // A copy, for code that works on vectors.
  std::vector<T> vec() const { return std::vector<T>(begin(), end()); }

 private:
  unsigned char p_[sizeof(T*)] = {};
  std::uint32_t n_ = 0;
};

}  // namespace qv
