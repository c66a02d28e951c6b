/*
 * Names the places below a pointer parameter that a function stores into, and collects them per
 * sink. sinkPath turns a store's target into a path, or an empty string when it cannot name one;
 * widenPaths merges a path into a sink's sorted list, where an empty path widens the sink to the
 * whole.
 */
#include "check/sink_paths.h"

#include <algorithm>

#include "check/own/paths.h"
#include "check/places.h"
#include "check/preds.h"
#include "check/resolve.h"

namespace check {

// An empty list already means the whole and is never narrowed again. Returns true only if the list
// changed.
bool widenPaths(qv::Sink& s, const std::string& path) {
  if (s.Paths.empty()) return false;
  // Past a few fields the sink is judged whole.
  constexpr std::size_t maxPaths = 8;
  auto it = std::lower_bound(s.Paths.begin(), s.Paths.end(), path);
  if (!path.empty() && it != s.Paths.end() && *it == path) return false;
  // With eight paths held, a ninth different one clears the list.
  if (path.empty() || s.Paths.size() >= maxPaths) {
    s.Paths.clear();
  } else {
    s.Paths.insert(it, path);
  }
  return true;
}

std::string sinkPath(const checker& c, const qv::Expr* target, int ptr) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr || target == nullptr) return {};
  std::vector<std::string> steps;  // outermost first
  bool elems = false;
  const qv::Expr* x = target;
  for (int n = 0; x != nullptr && x->kind != qv::EK::Name; ++n) {
    if (n >= 64) return {};
    switch (x->kind) {
      case qv::EK::Select: {
        const auto* s = qv::as<qv::Select>(x);
        // Only the parameter's own pointer may be crossed.
        if (s->Ptr && !qv::isa<qv::Name>(s->X)) return {};
        steps.emplace_back(s->Name);
        x = s->X;
        break;
      }
      case qv::EK::Index:
        // What is stored below an element lives in the element.
        if (elems) return {};
        elems = true;
        // Replaces the steps gathered below the element: for p.rows[i].x, x gives way to [], and
        // the path becomes rows followed by [].
        steps.assign(1, "[]");
        x = qv::as<qv::Index>(x)->X;
        break;
      case qv::EK::Deref:
        x = qv::as<qv::Deref>(x)->X;
        if (!qv::isa<qv::Name>(x)) return {};
        break;
      default: return {};
    }
  }
  // An element of the parameter itself, as in p[i], leaves only the [] step and gets no path.
  if (x == nullptr || steps.empty() || (elems && steps.size() < 2)) return {};
  const std::string& root = qv::as<qv::Name>(x)->Name;
  if (!paramOrRecv(c, root) || !pointerParam(c, root) || paramNo(c, root) != ptr) return {};
  std::string path;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) path = path.empty() ? *it : own::joinSlot(path, *it);
  return path;
}

}  // namespace check
