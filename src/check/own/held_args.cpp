#include "check/own/held_args.h"

#include "check/alternatives.h"
#include "check/iface_impls.h"
#include "check/own/paths.h"
#include "check/own/replay.h"

#include <optional>
#include <string>

namespace check::own {

namespace {

// While it lives, the elements of the interface slice at key stand for
// the one value h: a callee's path through an element reaches h's slots.
struct elemAs {
  checker& c;
  std::string key;
  std::optional<ptrBind> was;
  elemAs(checker& ch, std::string k, const std::string& slotPath) : c(ch), key(std::move(k)) {
    if (auto b = c.st.binds.find(key); b != c.st.binds.end()) was = b->second;
    ptrBind b;
    b.root = slotPath.substr(0, slotPath.find_first_of(".["));
    b.slot = slotPath;
    b.depth = c.st.blockDepth;
    c.st.binds[key] = std::move(b);
  }
  ~elemAs() {
    if (was) {
      c.st.binds[key] = *was;
    } else {
      c.st.binds.erase(key);
    }
  }
  elemAs(const elemAs&) = delete;
  elemAs& operator=(const elemAs&) = delete;
};

// closeCalls, with the first argument that is a slice or map of interfaces
// whose elements hold known values taken, element by element, as each of
// them in turn; past the bound, as itself and then every value its
// elements were given, as maybe-spends.
bool closeElemCalls(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
                    bool orExit) {
  if (c.st.ifaceHolds.empty()) return closeCalls(c, pos, fn, recv, args, false, orExit);
  std::string key;
  ifaceBoxes held;
  // The elements of the slice or map, or an interface field of the struct
  // (at any depth), whose holds are known.
  auto heldUnder = [&c, &key, &held](qv::Expr* a) {
    if (a == nullptr || qv::isa<qv::Box>(a)) return false;
    const slot base = closeBase(c, a);
    if (!base.ok || base.path.empty()) return false;
    const std::string& p = base.path;
    // One walk over the keys that begin with the path: its elements'
    // key wins over its fields'.
    auto found = c.st.ifaceHolds.end();
    for (auto h = c.st.ifaceHolds.lower_bound(p); h != c.st.ifaceHolds.end() && h->first.starts_with(p); ++h) {
      const std::string_view rest = std::string_view(h->first).substr(p.size());
      if (h->second.empty()) continue;
      if (rest == "[]") {
        found = h;
        break;
      }
      if (found == c.st.ifaceHolds.end() && rest.starts_with('.')) found = h;
    }
    if (found == c.st.ifaceHolds.end()) return false;
    key = found->first;
    held = found->second;
    return true;
  };
  if (!heldUnder(recv)) {
    for (qv::Expr* a : args) {
      if (heldUnder(a)) break;
    }
  }
  if (key.empty()) return closeCalls(c, pos, fn, recv, args, false, orExit);
  if (isWide(held)) {
    const everBoxes given = everHeldBy(c, held.front());
    bool empty = closeCalls(c, pos, fn, recv, args, false, orExit);
    for (const auto& [k, expr] : given) {
      if (k.first.empty()) continue;
      const elemAs as(c, key, k.first);
      if (spendMaybe(c, pos, fn, recv, args)) empty = true;
    }
    return empty;
  }
  bool empty = false;
  eachAlternative(c, held.size(), [&](std::size_t k) {
    if (held[k].slot.empty()) {
      if (closeCalls(c, pos, fn, recv, args, false, orExit)) empty = true;
      return;
    }
    const elemAs as(c, key, held[k].slot);
    if (closeCalls(c, pos, fn, recv, args, false, orExit)) empty = true;
  });
  return empty;
}

}  // namespace

bool closeHeldCalls(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
                    bool orExit) {
  if (fn == nullptr) return false;
  // Each value an argument may hold would replay the same nothing.
  if (chanInert(fn->sum())) return closeCalls(c, pos, fn, recv, args, false, orExit);
  std::size_t at = args.size();
  ifaceBoxes held;
  for (std::size_t i = 0; i < args.size() && at == args.size(); ++i) {
    if (args[i] == nullptr || qv::isa<qv::Box>(args[i])) continue;
    held = heldBoxes(c, args[i]);
    // One value is followed through the bindings its store made.
    if (held.size() > 1 || isWide(held)) at = i;
  }
  if (at == args.size()) return closeElemCalls(c, pos, fn, recv, args, orExit);
  if (isWide(held)) {
    const everBoxes given = everHeldBy(c, held.front());
    bool empty = closeCalls(c, pos, fn, recv, args, false, orExit);
    for (const auto& [key, expr] : given) {
      if (expr == nullptr) continue;
      std::vector<qv::Expr*> as = args;
      as[at] = expr;
      if (spendMaybe(c, pos, fn, recv, as)) empty = true;
    }
    return empty;
  }
  bool empty = false;
  eachAlternative(c, held.size(), [&](std::size_t k) {
    std::vector<qv::Expr*> as = args;
    if (!held[k].slot.empty() && held[k].expr != nullptr) as[at] = held[k].expr;
    if (closeCalls(c, pos, fn, recv, as, false, orExit)) empty = true;
  });
  return empty;
}

}  // namespace check::own
