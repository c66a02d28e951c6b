// The arena that owns the syntax tree of one load.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "qv/list.h"
#include "qv/text.h"

namespace qv {

// Bump allocator for tree nodes and the texts and lists they view. Nodes
// refer to each other by plain pointers and may be shared or replaced in
// place; the arena destroys every node it made that owns heap memory, once,
// in one flat pass (never by recursion through the tree), newest first.
// Nodes fill each block from its start; the records of how to destroy those
// that need it fill the block from its end, so that the pass reads them in
// order, block by block, with no side list to grow and copy.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    if (!blocks_.empty()) blocks_.back().low = low_;
    for (auto b = blocks_.rbegin(); b != blocks_.rend(); ++b) {
      if (b->low == b->cap) continue;
      const auto* d = reinterpret_cast<const Dtor*>(b->mem.get() + b->low);
      const auto* end = reinterpret_cast<const Dtor*>(b->mem.get() + b->cap);
      DtorFn* fns = dtors();
      for (; d != end; ++d) fns[d->fn](b->mem.get() + d->at);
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
      record(obj, dtorOf<T>());
      return obj;
    }
  }

  // A copy of s in the arena, as long-lived as the nodes.
  Text text(std::string_view s) {
    if (s.empty()) return Text();
    char* mem = static_cast<char*>(allocate(s.size(), 1, 0));
    std::memcpy(mem, s.data(), s.size());
    return Text(std::string_view(mem, s.size()));
  }

  // A copy of s in the arena, shared by every equal text interned here: for
  // the texts the checker writes, which repeat (types, paths, names).
  Text intern(std::string_view s) {
    if (s.empty()) return Text();
    if (!interned_) interned_ = std::make_unique<std::unordered_set<std::string_view>>();
    if (auto it = interned_->find(s); it != interned_->end()) return Text(*it);
    const Text t = text(s);
    interned_->insert(t);
    return t;
  }

  // A copy of the items in the arena. Items must be trivially destructible:
  // the arena never destroys them.
  template <class T>
  List<T> list(const T* items, std::size_t n) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (n == 0) return List<T>();
    T* mem = array<T>(n);
    std::memcpy(static_cast<void*>(mem), items, n * sizeof(T));
    return List<T>(mem, n);
  }
  template <class T>
  List<T> list(List<T> l) {
    return list(l.data(), l.size());
  }
  // Room for n items, not yet written.
  template <class T>
  T* array(std::size_t n) {
    static_assert(std::is_trivially_destructible_v<T>);
    return static_cast<T*>(allocate(n * sizeof(T), alignof(T), 0));
  }
  template <class T>
  List<T> list(const std::vector<T>& v) {
    return list(v.data(), v.size());
  }

  // Bytes handed out so far (for measurements).
  std::size_t used() const { return used_; }

 private:
  // How to destroy one node: its offset in its block and the index of its
  // type's destructor in dtors(), 8 bytes where a pointer pair takes 16.
  struct Dtor {
    std::uint32_t at;
    std::uint32_t fn;
  };
  using DtorFn = void (*)(void*);
  // The destructors of every type an arena ever made, by index. A fixed
  // table, so that an arena being destroyed reads it while another thread
  // adds a type; each entry is written once, before its index is handed out.
  static constexpr std::size_t kDtorTypes = 1024;
  static DtorFn* dtors() {
    static DtorFn all[kDtorTypes] = {};
    return all;
  }
  static std::uint32_t addDtor(DtorFn fn) {
    static std::mutex mu;
    static std::size_t n = 0;
    std::lock_guard<std::mutex> lock(mu);
    if (n == kDtorTypes) std::abort();  // more node types than the table holds
    dtors()[n] = fn;
    return static_cast<std::uint32_t>(n++);
  }
  template <class T>
  static std::uint32_t dtorOf() {
    static const std::uint32_t id = addDtor([](void* p) { static_cast<T*>(p)->~T(); });
    return id;
  }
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
  // The room for the record was taken with the node, in the node's block.
  void record(void* obj, std::uint32_t fn) {
    assert(cur_ + sizeof(Dtor) <= low_);
    std::byte* base = blocks_.back().mem.get();
    low_ -= sizeof(Dtor);
    used_ += sizeof(Dtor);
    new (base + low_) Dtor{static_cast<std::uint32_t>(static_cast<std::byte*>(obj) - base), fn};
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
  std::unique_ptr<std::unordered_set<std::string_view>> interned_;  // views of arena bytes
  std::size_t cur_ = 0, low_ = 0, used_ = 0;
};

}  // namespace qv
