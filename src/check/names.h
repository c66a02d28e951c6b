// Tables keyed by names and slot paths. The checker looks names up at
// every use, mostly with short keys that differ in their first bytes, so the
// order compares short keys byte by byte in place and longer ones eight
// bytes at once before it calls memcmp; the order is the bytes' order, as std::less<std::string> gives, so
// walks and the reports that follow them are unchanged. Both the order and
// the hash take any text (std::string, qv::Text, a literal) without making a
// std::string of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace check {

struct nameLess {
  using is_transparent = void;

  bool operator()(std::string_view a, std::string_view b) const noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(a.data());
    const auto* q = reinterpret_cast<const unsigned char*>(b.data());
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    std::size_t i = 0;
    if (n >= 8) {
      std::uint64_t x, y;
      std::memcpy(&x, p, 8);
      std::memcpy(&y, q, 8);
      if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y);
      const int r = std::memcmp(p + 8, q + 8, n - 8);
      if (r != 0) return r < 0;
      return a.size() < b.size();
    }
    for (; i < n; ++i) {
      if (p[i] != q[i]) return p[i] < q[i];
    }
    return a.size() < b.size();
  }
};

struct nameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

template <class V>
using strMap = std::map<std::string, V, nameLess>;
using strSet = std::set<std::string, nameLess>;
template <class V>
using strHashMap = std::unordered_map<std::string, V, nameHash, std::equal_to<>>;
using strHashSet = std::unordered_set<std::string, nameHash, std::equal_to<>>;

}  // namespace check
