/*
 * Records which channel slots must stay put and answers whether one may move now. Two maps in
 * c.st, pins and defers, go from slot path to the smallest block depth noted, and holds counts
 * temporary uses. Writers chase a path through the pointer bindings before storing it; readers
 * chase both the asked path and each stored key again, so bindings made in between still count.
 * Defers can follow a value to a new slot through transferDefer, while pins stay on the slot
 * itself.
 */
#include "check/own/pins.h"

#include <vector>

#include "check/names.h"
#include "check/own/cands.h"
#include "check/own/paths.h"
#include "check/own/slots.h"
#include "check/ptr_binds.h"

namespace check::own {

namespace {

// The dot test keeps a mere shared prefix out: "a.b" is under "a", "ab" is not.
bool atOrUnder(const std::string& key, const std::string& s) {
  return key == s || (key.size() > s.size() && key.starts_with(s) && key[s.size()] == '.');
}

// The slot, chased, or a field under it is lent to a thread, iterated by
// a loop, or held while a send's argument is checked.
}  // namespace

bool borrowLive(const checker& c, const std::string& path) {
  if (c.st.pins.empty() && c.st.holds.empty()) return false;
  const std::string s = chase(c, path);
  // The direct lookup spares the scans below, which chase every key. A hold counts only while its
  // number is above zero; a pin counts at whatever depth it has.
  if (auto h = c.st.holds.find(s); (h != c.st.holds.end() && h->second > 0) || c.st.pins.contains(s)) return true;
  for (const auto& [key, n] : c.st.holds) {
    if (n > 0 && (atOrUnder(chase(c, key), s) || candKeyAt(c, key, s))) return true;
  }
  for (const auto& [key, d] : c.st.pins) {
    if (atOrUnder(chase(c, key), s) || candKeyAt(c, key, s)) return true;
  }
  return false;
}

namespace {

// An entry never moves to a deeper block: noted at 3, then 1, then 2, it stays at 1.
void keepSmaller(strMap<int>& m, const std::string& key, int depth) {
  auto [it, fresh] = m.emplace(key, depth);
  if (!fresh && it->second > depth) it->second = depth;
}

}  // namespace

std::string noteDefer(checker& c, qv::Expr* recv) {
  if (auto* a = qv::dyn<qv::Addr>(recv)) recv = a->X;
  const slot g = guardPath(c, recv);
  if (!g.ok) return {};
  const std::string s = chase(c, g.path);
  // A slot in the empty state gets no entry, and the caller sees the same "" as for no slot.
  if (guardAt(c, s) == stateEmpty) return {};
  keepSmaller(c.st.defers, s, c.st.blockDepth);
  return s;
}

void pinDeferCall(checker& c, const qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args) {
  if (fn == nullptr) return;
  auto pin = [&](int param, const std::string& path) {
    // Index -1 means the receiver; an index past the arguments gives null and pins nothing.
    qv::Expr* x = param == -1 ? recv
                  : param >= 0 && static_cast<std::size_t>(param) < args.size() ? args[param]
                                                                                 : nullptr;
    if (auto* b = qv::dyn<qv::Box>(x)) x = b->X;
    if (x == nullptr) return;
    // For path "f" and an argument naming slot "a", the slot pinned is "a.f", chased.
    const slot base = closeBase(c, x);
    if (!base.ok) return;
    // A pin, not a pending defer: the call holds the slot's address, so no
    // binding may take the value along (a defer would follow it).
    keepSmaller(c.st.pins, chase(c, joinSlot(base.path, path)), c.st.blockDepth);
  };
  const qv::Summary& s = fn->sum();
  for (const qv::ChanUse& u : s.ChanUses) pin(u.Param, u.Path);
  for (const qv::ChanClose& e : s.ChanCloses) {
    if (!e.Open) pin(e.Param, e.Path);
  }
  for (const qv::ChanOp& op : s.ChanOps) {
    if (op.Kind == 1) pin(op.Param, op.Path);
  }
}

deferAt deferMatch(const checker& c, const std::string& path) {
  if (c.st.defers.empty()) return {};
  const std::string s = chase(c, path);
  deferAt out;
  // With "a.x" at depth 3 and "a" at depth 1, asking for "a" yields 1, the outermost of the
  // matches.
  for (const auto& [key, depth] : c.st.defers) {
    if (!atOrUnder(chase(c, key), s) && !candKeyAt(c, key, s)) continue;
    if (!out.ok || depth < out.depth) out = {depth, true};
  }
  return out;
}

bool deferDies(const checker& c, const std::string& path) {
  const deferAt d = deferMatch(c, path);
  // While consuming, only defers from outside that depth forbid the move: with consumeDepth 2, one
  // at depth 1 does and one at 2 does not.
  return d.ok && (!c.st.consuming || d.depth < c.st.consumeDepth);
}

bool pinned(const checker& c, const std::string& path) { return borrowLive(c, path) || deferMatch(c, path).ok; }

void pinLoop(checker& c, const std::string& path) {
  if (path.empty()) return;
  keepSmaller(c.st.pins, chase(c, path), c.st.blockDepth);
}

void pinLoopThrough(checker& c, qv::Expr* seq) {
  // A call's result may be what any of its returns gives: each is pinned.
  std::vector<qv::Expr*> from{seq};
  if (qv::isa<qv::Call>(seq) || qv::isa<qv::MethCall>(seq)) from = returnedSrcs(c, seq);
  for (qv::Expr* x : from) {
    while (auto* a = qv::dyn<qv::Addr>(x)) x = a->X;
    if (x == nullptr) continue;
    const guardSlots all = everyGuardPath(c, x);
    const slot g = guardPath(c, x);
    if (!g.ok || g.path.empty()) continue;
    std::vector<std::string> paths = all.paths;
    if (all.wide) {
      // Past the bound the result may be any slot of the body.
      paths = {g.path};
      for (const auto& [k, st] : c.st.guardState) {
        if (!k.ends_with("*")) paths.push_back(k);
      }
    }
    for (const std::string& p : paths) {
      // The test below spares only the loop's own expression: once an address-of is stripped or a
      // return followed, a slot that chases to itself is pinned too.
      const std::string s = chase(c, p);
      // A pointer whose target the body does not know pins nothing.
      if (x == seq && s == p) continue;
      keepSmaller(c.st.pins, s, c.st.blockDepth);
    }
  }
}

void transferDefer(checker& c, const std::string& from, const std::string& to) {
  if (to.empty() || c.st.defers.empty()) return;
  const std::string s = chase(c, from);
  struct move {
    std::string key;
    std::string suffix;
    int depth = 0;
  };
  // Changes are collected first, since erasing or inserting during the scan would disturb the
  // iteration.
  std::vector<move> moves;
  // A defer through a pointer with candidates stays for the others and
  // follows this one too.
  std::vector<move> copies;
  for (const auto& [key, depth] : c.st.defers) {
    const std::string ch = chase(c, key);
    if (atOrUnder(ch, s)) {
      // Moving "a" to "b" turns a key that chases to "a.f" into suffix ".f", stored as "b.f".
      moves.push_back({key, ch.substr(s.size()), depth});
      continue;
    }
    for (const std::string& p : candKeyHits(c, key, s)) copies.push_back({key, p.substr(s.size()), depth});
  }
  // All erasing comes before any storing, otherwise a new key equal to an old one still to be
  // moved would be lost.
  for (const move& m : moves) c.st.defers.erase(m.key);
  for (const move& m : moves) keepSmaller(c.st.defers, to + m.suffix, m.depth);
  for (const move& m : copies) keepSmaller(c.st.defers, to + m.suffix, m.depth);
}

depthAt destOf(const checker& c, const qv::Expr* x) {
  const std::string root = rootName(x);
  if (root.empty()) return {};
  auto it = c.st.declDepth.find(root);
  if (it == c.st.declDepth.end()) return {};
  return {it->second, true};
}

moveTo moveDest(checker& c, const qv::Expr* target) {
  if (const auto* d = qv::dyn<const qv::Deref>(target)) {
    const slot q = ptrSlot(d->X);
    auto it = q.ok ? c.st.binds.find(q.path) : c.st.binds.end();
    // Without a usable binding the result is not ok; the pointer variable's own depth is never
    // used in its place. For q bound to "a.f" with a declared at depth 1, the result is depth 1
    // and "a.f".
    if (it != c.st.binds.end() && !it->second.slot.empty() && !it->second.chanBorrow && it->second.slot != q.path) {
      const std::string ch = chase(c, it->second.slot);
      auto depth = c.st.declDepth.find(splitSlot(ch).first);
      if (depth != c.st.declDepth.end()) return {depth->second, ch, true};
    }
    return {};
  }
  if (!qv::isa<qv::Name>(target) && !qv::isa<qv::Select>(target) && !qv::isa<qv::Index>(target)) return {};
  const depthAt d = destOf(c, target);
  const slot p = ptrSlot(target);
  if (d.ok && p.ok && !p.path.empty()) return {d.depth, p.path, true};
  return {};
}

}  // namespace check::own
