// Tables keyed by names and slot paths. The checker looks names up at
// every use, mostly with short keys that differ in their first bytes, so the
// order compares short keys byte by byte in place and longer ones eight
// bytes at once before it calls memcmp. It is the bytes' order, as
// std::less<std::string> gives, so walks and the reports that follow them
// are unchanged. Both the order and the hash take any text (std::string,
// qv::Text, a literal) without making a std::string of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace check {

struct nameLess {
  using is_transparent = void;

  bool operator()(std::string_view a, std::string_view b) const noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(a.data());
    const auto* q = reinterpret_cast<const unsigned char*>(b.data());
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    if (n >= 8) {
      std::uint64_t x, y;
      std::memcpy(&x, p, 8);
      std::memcpy(&y, q, 8);
      if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y);
      const int r = std::memcmp(p + 8, q + 8, n - 8);
      if (r != 0) return r < 0;
      return a.size() < b.size();
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (p[i] != q[i]) return p[i] < q[i];
    }
    return a.size() < b.size();
  }
};

// A short inline hash over eight bytes at a time. Not noexcept on purpose:
// the hash tables then keep each key's hash beside it, and walking a bucket
// never hashes the keys it passes (the assertion below holds it so).
struct nameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size();
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
      h ^= h >> 31;
    }
    // The last one to seven bytes, in at most two loads that may overlap:
    // together they cover every byte, so two different tails of one
    // length never make the same word.
    if (n >= 4) {
      std::uint32_t lo, hi;
      std::memcpy(&lo, p, 4);
      std::memcpy(&hi, p + n - 4, 4);
      h = (h ^ (static_cast<std::uint64_t>(hi) << 32 | lo)) * 0x94d049bb133111ebull;
    } else if (n > 0) {
      const std::uint64_t w = static_cast<std::uint64_t>(p[0]) | static_cast<std::uint64_t>(p[n / 2]) << 8 |
                              static_cast<std::uint64_t>(p[n - 1]) << 16;
      h = (h ^ w) * 0x94d049bb133111ebull;
    }
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
  }
};

template <class V>
using strMap = std::map<std::string, V, nameLess>;
using strSet = std::set<std::string, nameLess>;
using strHashSet = std::unordered_set<std::string, nameHash, std::equal_to<>>;
template <class V>
using strHashMap = std::unordered_map<std::string, V, nameHash, std::equal_to<>>;

static_assert(!std::is_nothrow_invocable_v<const nameHash&, const std::string&>,
              "the tables keep their keys' hashes only for a hash that may throw");

}  // namespace check
