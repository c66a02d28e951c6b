// The lists of tree nodes that do not change after they are built.
#pragma once

#include <cstddef>
#include <vector>

namespace qv {

// A list of trivially destructible items held in the arena of the tree
// (Arena::list); items may be replaced in place, but the list neither grows
// nor shrinks: a new list is built instead.
template <class T>
class List {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  constexpr List() = default;
  constexpr List(T* items, std::size_t n) : p_(items), n_(n) {}

  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  T* data() const { return p_; }
  T* begin() const { return p_; }
  T* end() const { return p_ + n_; }
  T& operator[](std::size_t i) const { return p_[i]; }
  T& front() const { return p_[0]; }
  T& back() const { return p_[n_ - 1]; }
  T& at(std::size_t i) const { return p_[i]; }
  // Holds no items from now on; the items stay where they are.
  void clear() {
    p_ = nullptr;
    n_ = 0;
  }
  // A copy, for code that works on vectors.
  std::vector<T> vec() const { return std::vector<T>(begin(), end()); }

 private:
  T* p_ = nullptr;
  std::size_t n_ = 0;
};

}  // namespace qv
