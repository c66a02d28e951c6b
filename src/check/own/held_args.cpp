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

namespace {

// Runs taken one value at a time for all the arguments that hold several,
// at most this many in all; an argument past it is taken as itself, then
// as each value it may hold, as maybe-spends.
constexpr std::size_t kMaxAlternatives = 64;

struct heldExpansion {
  checker& c;
  qv::Pos pos;
  qv::Fn* fn;
  qv::Expr* recv;
  bool orExit;

  // The value an argument is taken as, boxed as its concrete type when
  // that is known: the callee's paths through the interface parameter
  // then reach only what that type has (a value of a type whose method
  // spends nothing is not spent by another type's).
  qv::Expr* taken(qv::Expr* x, const std::string& concrete) {
    if (x == nullptr || concrete.empty() || qv::isa<qv::Box>(x)) return x;
    auto [it, fresh] = c.heldBoxed.try_emplace({x, concrete}, nullptr);
    if (fresh) {
      auto* b = qv::node<qv::Box>(c.arena);
      b->X = x;
      b->Concrete = c.arena.intern(concrete);
      b->Pos = qv::exprPos(x);
      it->second = b;
    }
    return it->second;
  }

  // Past the bound the argument at is taken as itself, then as each of
  // values as maybe-spends.
  bool pastBound(const std::vector<qv::Expr*>& args, std::size_t at, std::size_t width,
                 const std::vector<qv::Expr*>& values) {
    ++c.st.wholeIface;
    bool empty = run(args, at + 1, width);
    --c.st.wholeIface;
    for (qv::Expr* expr : values) {
      std::vector<qv::Expr*> as = args;
      as[at] = expr;
      if (spendMaybe(c, pos, fn, recv, as)) empty = true;
    }
    return empty;
  }

  // The arguments from index from on that hold several values are each
  // taken as every value they may hold; width is how many runs the
  // arguments before from already make.
  bool run(const std::vector<qv::Expr*>& args, std::size_t from, std::size_t width) {
    std::size_t at = args.size();
    ifaceBoxes held;
    for (std::size_t i = from; i < args.size() && at == args.size(); ++i) {
      if (args[i] == nullptr || qv::isa<qv::Box>(args[i])) continue;
      held = heldBoxes(c, args[i]);
      // One value is followed through the bindings its store made.
      if (held.size() > 1 || isWide(held)) at = i;
    }
    if (at == args.size()) return closeElemCalls(c, pos, fn, recv, args, orExit);
    bool empty = false;
    if (isWide(held)) {
      // The slot as itself, or any value it was ever given: within the
      // bound each is one more run, joined with the others.
      std::vector<qv::Expr*> values{nullptr};
      for (const auto& [key, expr] : everHeldBy(c, held.front())) {
        if (expr != nullptr && !key.first.empty()) values.push_back(taken(expr, key.second));
      }
      if (width * values.size() <= kMaxAlternatives) {
        eachAlternative(c, values.size(), [&](std::size_t k) {
          std::vector<qv::Expr*> as = args;
          if (values[k] != nullptr) as[at] = values[k];
          if (run(as, at + 1, width * values.size())) empty = true;
        });
        return empty;
      }
      return pastBound(args, at, width, std::vector<qv::Expr*>(values.begin() + 1, values.end()));
    }
    if (width * held.size() > kMaxAlternatives) {
      std::vector<qv::Expr*> values;
      for (const auto& h : held) {
        if (!h.slot.empty() && h.expr != nullptr) values.push_back(taken(h.expr, h.concrete));
      }
      return pastBound(args, at, width, values);
    }
    eachAlternative(c, held.size(), [&](std::size_t k) {
      std::vector<qv::Expr*> as = args;
      if (!held[k].slot.empty() && held[k].expr != nullptr) as[at] = taken(held[k].expr, held[k].concrete);
      if (run(as, at + 1, width * held.size())) empty = true;
    });
    return empty;
  }
};

}  // namespace

bool closeHeldCalls(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
                    bool orExit) {
  if (fn == nullptr) return false;
  // Each value an argument may hold would replay the same nothing.
  if (chanInert(fn->sum())) return closeCalls(c, pos, fn, recv, args, false, orExit);
  heldExpansion e{c, pos, fn, recv, orExit};
  return e.run(args, 0, 1);
}

}  // namespace check::own
