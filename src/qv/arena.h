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
// newest first. Nodes fill each block from its start; the records of how to
// destroy those that need it fill the block from its end, so that the pass
// reads them in order, block by block, with no side list to grow and copy.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    if (!blocks_.empty()) blocks_.back().low = low_;
    for (auto b = blocks_.rbegin(); b != blocks_.rend(); ++b) {
      const auto* d = reinterpret_cast<const Dtor*>(b->mem.get() + b->low);
      const auto* end = reinterpret_cast<const Dtor*>(b->mem.get() + b->cap);
      for (; d != end; ++d) d->fn(d->obj);
    }
  }

  template <class T, class... A>
  T* make(A&&... args) {
    if constexpr (std::is_trivially_destructible_v<T>) {
      void* mem = allocate(sizeof(T), alignof(T), 0);
      return new (mem) T{std::forward<A>(args)...};
    } else {
      void* mem = allocate(sizeof(T), alignof(T), sizeof(Dtor));
      T* obj = new (mem) T{std::forward<A>(args)...};
      // Recorded once the node stands, so that a constructor that throws
      // leaves nothing to destroy.
      record(obj, [](void* p) { static_cast<T*>(p)->~T(); });
      return obj;
    }
  }

  // Bytes handed out so far (for measurements).
  std::size_t used() const { return used_; }

 private:
  struct Dtor {
    void* obj;
    void (*fn)(void*);
  };
  struct Block {
    std::unique_ptr<std::byte[]> mem;
    std::size_t cap = 0;
    std::size_t low = 0;  // start of the block's destruction records
  };
  static constexpr std::size_t kBlock = 64 * 1024;

  // Room for `size` bytes and then `extra` bytes of records.
  void* allocate(std::size_t size, std::size_t align, std::size_t extra) {
    std::size_t at = (cur_ + align - 1) & ~(align - 1);
    if (blocks_.empty() || at + size + extra > low_) {
      newBlock(size + extra);
      at = 0;
    }
    cur_ = at + size;
    used_ += size;
    return blocks_.back().mem.get() + at;
  }
  void record(void* obj, void (*fn)(void*)) {
    if (cur_ + sizeof(Dtor) > low_) newBlock(sizeof(Dtor));
    low_ -= sizeof(Dtor);
    used_ += sizeof(Dtor);
    new (blocks_.back().mem.get() + low_) Dtor{obj, fn};
  }
  void newBlock(std::size_t need) {
    if (!blocks_.empty()) blocks_.back().low = low_;
    // Records stay aligned: a block's size is a multiple of theirs.
    const std::size_t cap = need > kBlock ? (need + sizeof(Dtor) - 1) / sizeof(Dtor) * sizeof(Dtor) : kBlock;
    blocks_.push_back(Block{std::make_unique_for_overwrite<std::byte[]>(cap), cap, cap});
    cur_ = 0;
    low_ = cap;
  }

  std::vector<Block> blocks_;
  std::size_t cur_ = 0, low_ = 0, used_ = 0;
};

}  // namespace qv
