#include "check/own/slots.h"

#include <string_view>
#include <utility>
#include <vector>

#include "check/flow.h"
#include "check/let.h"
#include "check/ptr_binds.h"
#include "check/own/aggregates.h"
#include "check/own/cands.h"
#include "check/own/ownership.h"
#include "check/own/paths.h"
#include "check/own/retarget_join.h"

namespace check::own {

namespace {

// The re-point counts of the path and of its prefixes cut at ".".
int reseatSum(const checker& c, std::string_view path) {
  if (c.st.reseats.empty()) return 0;
  int sum = 0;
  for (std::string_view p = path;;) {
    if (auto it = c.st.reseats.find(p); it != c.st.reseats.end()) sum += it->second;
    const std::size_t dot = p.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return sum;
    p = p.substr(0, dot);
  }
}

// parentSlot on the bytes of the path, without a copy of them.
std::optional<std::string_view> parentOf(std::string_view path) {
  if (path.size() > 2 && path.ends_with("[]")) return path.substr(0, path.size() - 2);
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return path.substr(0, dot);
}

int stateAt(const checker& c, std::string_view path) {
  if (path.empty() || c.st.guardState.empty()) return 0;
  auto it = c.st.guardState.find(path);
  if (it == c.st.guardState.end()) return 0;
  // A state recorded before a pointer on the way was re-pointed is stale.
  auto stamp = c.st.stateStamp.find(path);
  const int at = stamp == c.st.stateStamp.end() ? 0 : stamp->second;
  return at >= reseatSum(c, path) ? it->second : 0;
}

bool frozenUp(const checker& c, std::string_view path) {
  // With no slot state recorded no slot on the way is frozen.
  if (c.st.guardState.empty()) return false;
  for (std::optional<std::string_view> p = path; p; p = parentOf(*p)) {
    if (stateAt(c, *p) == stateFrozen) return true;
  }
  return false;
}

bool storageFrozenUp(const checker& c, std::string_view path) {
  if (path.empty() || c.st.frozenStorage.empty()) return false;
  for (std::optional<std::string_view> p = path; p; p = parentOf(*p)) {
    auto id = c.st.storageOf.find(*p);
    if (id == c.st.storageOf.end()) continue;
    auto f = c.st.frozenStorage.find(id->second);
    if (f != c.st.frozenStorage.end() && f->second) return true;
  }
  return false;
}

}  // namespace

int guardAt(const checker& c, const std::string& path) { return stateAt(c, path); }

void setGuard(checker& c, const std::string& path, int state) {
  if (path.empty()) return;
  noteTouch(c, path);
  c.st.guardState[path] = state;
  c.st.stateStamp[path] = reseatSum(c, path);
}

void forgetSlot(checker& c, const std::string& path) {
  if (path.empty()) return;
  noteTouch(c, path);
  c.st.guardState.erase(path);
  c.st.stateStamp.erase(path);
}

void replaceFieldStates(checker& c, const std::string& dst, const std::string& src) {
  if (dst.empty() || dst == src || c.st.guardState.empty()) return;
  auto under = [&c](const std::string& base) {
    std::vector<std::pair<std::string, int>> out;
    const std::string below = base + ".";
    for (auto it = c.st.guardState.lower_bound(below); it != c.st.guardState.end(); ++it) {
      if (!it->first.starts_with(below)) break;
      out.emplace_back(it->first.substr(base.size()), guardAt(c, it->first));
    }
    return out;
  };
  for (const auto& [rest, state] : under(dst)) {
    if (state != stateFrozen) forgetSlot(c, dst + rest);
  }
  if (src.empty()) return;
  for (const auto& [rest, state] : under(src)) {
    if (state != 0 && state != stateFrozen) setGuard(c, dst + rest, state);
  }
}

void reopenSlot(checker& c, const std::string& path) {
  if (path.empty() || c.st.guardState.empty()) return;
  const int s = guardAt(c, path);
  if (s == stateSpent || s == stateEmpty || (s == stateMaybeSpent && !frozenViaStorage(c, path))) {
    forgetSlot(c, path);
  }
}

std::optional<std::string> parentSlot(const std::string& path) {
  if (const std::optional<std::string_view> p = parentOf(path)) return std::string(*p);
  return std::nullopt;
}

bool frozenChain(const checker& c, const std::string& path) { return frozenUp(c, path); }

bool frozenThrough(const checker& c, const std::string& path) {
  if (path.empty() || c.st.guardState.empty()) return false;
  if (frozenChain(c, path) || frozenChain(c, chase(c, path))) return true;
  const candSlots cs = slotsOf(c, path);
  if (cs.wide) {
    // Any slot of the body: the worst a wide pointer may reach.
    for (const auto& [p, st] : c.st.guardState) {
      if (!p.ends_with("*") && guardAt(c, p) == stateFrozen) return true;
    }
    return false;
  }
  for (const std::string& p : cs.paths) {
    if (frozenChain(c, p)) return true;
  }
  return false;
}

bool frozenViaStorage(const checker& c, const std::string& path) { return storageFrozenUp(c, path); }

// Every enclosing slot of an enclosing slot is one of the path's own, so
// the storage test of the path alone answers for all of them.
bool frozenPath(const checker& c, const std::string& path) {
  return frozenUp(c, path) || storageFrozenUp(c, path);
}

bool sourceFrozen(checker& c, const qv::Expr* x) {
  if (x == nullptr) return false;
  if (qv::isa<qv::Freezed>(x)) return true;
  // Nothing frozen by state or by storage: the path is still resolved as
  // before, but no chain of it needs looking at.
  const bool anyState = !c.st.guardState.empty();
  const bool anyFrozen = anyState || !c.st.frozenStorage.empty();
  if (slot g = guardPath(c, x); g.ok && anyFrozen && frozenPath(c, chase(c, g.path))) return true;
  if (!anyState) return false;
  const std::string root = exprRoot(x);
  return !root.empty() && guardAt(c, root) == stateFrozen;
}

namespace {

bool gone(int s) { return s == stateSpent || s == stateMaybeSpent; }

bool goneUp(const checker& c, const std::string& path) {
  if (c.st.guardState.empty()) return false;
  for (std::optional<std::string_view> p = path; p; p = parentOf(*p)) {
    if (gone(stateAt(c, *p))) return true;
  }
  return false;
}

}  // namespace

bool spent(checker& c, const qv::Expr* x) {
  const slot g = guardPath(c, x);
  return g.ok && spentPath(c, g.path);
}

bool spentPath(const checker& c, const std::string& path) {
  // No slot state recorded: no slot, candidate or element target is gone.
  if (c.st.guardState.empty()) return false;
  if (gone(guardAt(c, path)) || goneUp(c, chase(c, path)) || candGone(c, path, false)) return true;
  // An element stands for every slot the elements point at.
  for (const std::string& a : elemTargets(c, path)) {
    if (goneUp(c, a)) return true;
  }
  return false;
}

bool parentSpent(checker& c, const qv::Expr* x) {
  const slot g = guardPath(c, x);
  if (!g.ok || c.st.guardState.empty()) return false;
  const std::optional<std::string> up = parentSlot(chase(c, g.path));
  return (up && goneUp(c, *up)) || candGone(c, g.path, true);
}

bool ownerMoved(const checker& c, int life) {
  if (life == 0) return false;
  auto it = c.st.lifeName.find(life);
  return it != c.st.lifeName.end() && goneUp(c, it->second);
}

namespace {

// The life a name's value lives in, when it lives in another guard than
// the one the name itself is.
int ownerLife(const checker& c, const std::string& name) {
  auto p = c.st.places.find(name);
  if (p == c.st.places.end() || p->second.life <= 0) return 0;
  auto n = c.st.lifeName.find(p->second.life);
  if (n != c.st.lifeName.end() && n->second == name) return 0;
  return p->second.life;
}

// Some slot state is recorded on root or on a path below it.
bool stateUnder(const checker& c, const std::string& root) {
  for (auto it = c.st.guardState.lower_bound(root); it != c.st.guardState.end(); ++it) {
    const std::string& k = it->first;
    if (!k.starts_with(root)) return false;
    if (k.size() == root.size() || k[root.size()] == '.' || k[root.size()] == '[' || k[root.size()] == '*') {
      return true;
    }
  }
  return false;
}

}  // namespace

void touch(checker& c, qv::Expr* x, qv::Pos pos) {
  // Nothing has moved: no path needs working out (a long selection chain
  // would otherwise cost its length at every step).
  if (c.st.guardState.empty()) return;
  // A field selection has the root of its operand, whose use was checked
  // just before; when no pointer is bound and no state lies under that
  // root, nothing under it has moved, and the path is never built.
  const auto* sel = qv::dyn<qv::Select>(x);
  std::string root = sel != nullptr && sel->X == c.st.touchNode ? c.st.touchRoot : exprRoot(x);
  c.st.touchNode = x;
  c.st.touchRoot = root;
  if (sel != nullptr && !root.empty() && c.st.binds.empty() && c.st.cands.empty() && !stateUnder(c, root)) return;
  bool moved = false;
  if (c.st.inAssignTarget) {
    moved = parentSpent(c, x);
  } else if (spent(c, x)) {
    moved = true;
  } else if (const auto* n = qv::dyn<qv::Name>(x)) {
    moved = ownerMoved(c, ownerLife(c, n->Name));
  }
  if (moved) c.error(pos, "garde déplacée");
}

void ownerWrite(checker& c, qv::Expr* target) {
  if (c.st.guardState.empty()) return;
  // A plain name is stored into, not written through: only a write into
  // the value (an element, a field, a pointee) reaches the guard's storage.
  if (qv::isa<qv::Name>(target)) return;
  qv::Expr* x = target;
  for (;;) {
    if (auto* s = qv::dyn<qv::Select>(x)) {
      x = s->X;
    } else if (auto* i = qv::dyn<qv::Index>(x)) {
      x = i->X;
    } else if (auto* d = qv::dyn<qv::Deref>(x)) {
      x = d->X;
    } else if (auto* f = qv::dyn<qv::Freezed>(x)) {
      x = f->X;
    } else {
      break;
    }
  }
  const auto* n = qv::dyn<qv::Name>(x);
  if (n != nullptr && ownerMoved(c, ownerLife(c, n->Name))) c.error(n->Pos, "garde déplacée");
}

}  // namespace check::own
