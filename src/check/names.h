// Tables keyed by names and slot paths. The checker looks names up at
// every use, mostly with short keys that differ in their first bytes, so the
// order compares the first eight bytes as one number before it compares the
// rest; the order is the bytes' order, as std::less<std::string> gives, so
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

  // The first eight bytes, most significant first, zeros past the end.
  static std::uint64_t head(std::string_view s) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    if (s.size() >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      return __builtin_bswap64(w);
    }
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < s.size(); ++i) w |= static_cast<std::uint64_t>(p[i]) << (56 - 8 * i);
    return w;
  }

  bool operator()(std::string_view a, std::string_view b) const noexcept {
    const std::uint64_t x = head(a), y = head(b);
    if (x != y) return x < y;
    // Equal heads: the shorter of two texts of at most eight bytes is a
    // prefix of the other (the longer has zeros there).
    if (a.size() <= 8 || b.size() <= 8) return a.size() < b.size();
    return a.substr(8) < b.substr(8);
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
