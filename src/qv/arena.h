// The arena that owns the syntax tree of one load.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace qv {

// Bump allocator for tree nodes. Nodes refer to each other by plain
// pointers and may be shared or replaced in place; the arena destroys every
// node it made, once, in one flat pass (never by recursion through the tree),
// newest first. A node that needs destroying is preceded in its block by a
// record of how, linked to the one before: no side list to grow and copy.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    for (const Dtor* d = last_; d != nullptr; d = d->prev) d->fn(const_cast<Dtor*>(d) + 1);
  }

  template <class T, class... A>
  T* make(A&&... args) {
    if constexpr (std::is_trivially_destructible_v<T>) {
      void* mem = allocate(sizeof(T), alignof(T));
      return new (mem) T{std::forward<A>(args)...};
    } else {
      static_assert(alignof(T) <= alignof(Dtor));
      void* mem = allocate(sizeof(Dtor) + sizeof(T), alignof(Dtor));
      Dtor* d = static_cast<Dtor*>(mem);
      T* obj = new (d + 1) T{std::forward<A>(args)...};
      // Linked once the node stands, so that a constructor that throws
      // leaves nothing to destroy.
      new (d) Dtor{last_, [](void* p) { static_cast<T*>(p)->~T(); }};
      last_ = d;
      return obj;
    }
  }

  // Bytes handed out so far (for measurements).
  std::size_t used() const { return used_; }

 private:
  struct alignas(16) Dtor {
    const Dtor* prev;
    void (*fn)(void*);
  };
  static constexpr std::size_t kBlock = 64 * 1024;

  void* allocate(std::size_t size, std::size_t align) {
    std::size_t at = (cur_ + align - 1) & ~(align - 1);
    if (blocks_.empty() || at + size > cap_) {
      const std::size_t cap = size > kBlock ? size : kBlock;
      blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(cap));
      cap_ = cap;
      at = 0;
    }
    cur_ = at + size;
    used_ += size;
    return blocks_.back().get() + at;
  }

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::size_t cur_ = 0, cap_ = 0, used_ = 0;
  const Dtor* last_ = nullptr;
};

}  // namespace qv
