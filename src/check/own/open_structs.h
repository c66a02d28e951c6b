// The structs a walk of by-value fields is inside, innermost first, kept
// on the walk's own stack: a struct met again inside itself is not walked
// again. Each link names the type the walk is in, which outlives the link.
#pragma once

#include <string_view>

namespace check::own {

struct openStructs {
  std::string_view name;
  const openStructs* up = nullptr;
};

inline bool isOpen(const openStructs* at, std::string_view name) {
  for (; at != nullptr; at = at->up) {
    if (at->name == name) return true;
  }
  return false;
}

}  // namespace check::own
