#include "check/own/joins.h"

#include <optional>
#include <string_view>
#include <utility>

#include "check/flow.h"
#include "check/iface_impls.h"
#include "check/names.h"
#include "check/own/ownership.h"
#include "check/own/cands.h"
#include "check/own/retarget_join.h"

namespace check::own {

namespace {

bool sameBind(const ptrBind& x, const ptrBind& y) { return !x.slot.empty() && x.slot == y.slot && x.root == y.root; }

template <class M>
const typename M::mapped_type* at(const M& m, std::string_view k) {
  auto it = m.find(k);
  return it == m.end() ? nullptr : &it->second;
}

}  // namespace

int joinState(int x, int y) {
  if (x == y) return x;
  if (x == 0 && (y == stateEmpty || y == stateFrozen)) return y;
  if (y == 0 && (x == stateEmpty || x == stateFrozen)) return x;
  return stateMaybeSpent;
}

strMap<int> joinGuard(const strMap<int>& a, const strMap<int>& b) {
  const auto joined = joinState;
  // One walk of both in order; each kept entry goes at the end.
  strMap<int> out;
  auto put = [&out](const std::string& path, int s) {
    if (s != 0) out.emplace_hint(out.end(), path, s);
  };
  const nameLess less;
  auto i = a.begin(), j = b.begin();
  while (i != a.end() || j != b.end()) {
    if (j == b.end() || (i != a.end() && less(i->first, j->first))) {
      put(i->first, joined(i->second, 0));
      ++i;
    } else if (i == a.end() || less(j->first, i->first)) {
      put(j->first, joined(0, j->second));
      ++j;
    } else {
      put(i->first, joined(i->second, j->second));
      ++i;
      ++j;
    }
  }
  return out;
}

void inLoop(checker& c, const std::function<void()>& body) {
  // Which call an error variable holds is not known behind a loop or an
  // arm.
  c.st.errPending.clear();
  // Every name in scope before the body is an outer name inside it: the
  // names noted from here on are not.
  c.st.loopNotes.emplace_back();
  c.st.loopMoves.emplace_back();
  const flowTables pre = saveFlow(c);
  body();
  settleLoopMoves(c);
  c.st.loopMoves.pop_back();
  const flowTables post = takeFlow(c, pre);
  installFlow(c, joinLoop(pre, post));
  keepArmRetargets(c, pre.retargets, post.retargets);
  strHashSet inner = std::move(c.st.loopNotes.back());
  c.st.loopNotes.pop_back();
  if (!c.st.loopNotes.empty()) c.st.loopNotes.back().merge(inner);  // noted inside the enclosing loop too
}

strMap<ptrBind> joinBinds(const strMap<ptrBind>& pre,
                                         const strMap<ptrBind>& a,
                                         const strMap<ptrBind>& b) {
  strMap<ptrBind> out = pre;
  auto decide = [&](const std::string& k) {
    const ptrBind* pa = at(a, k);
    const ptrBind* pb = at(b, k);
    const ptrBind* pp = at(pre, k);
    if (pa != nullptr && pb != nullptr && sameBind(*pa, *pb)) {
      out[k] = *pa;
      out[k].several = pa->several || pb->several;
    } else if (pp != nullptr && !pp->slot.empty()) {
      // Re-pointed (or unbound) on some path: after the if it may
      // designate either slot, so it designates none that chasing may use.
      out.erase(k);
    } else if (pp != nullptr && (pa == nullptr || pb == nullptr || sameBind(*pa, *pp) || sameBind(*pb, *pp))) {
      out[k] = *pp;
    } else {
      out.erase(k);
    }
  };
  for (const auto& [k, v] : pre) decide(k);
  for (const auto& [k, v] : a) decide(k);
  for (const auto& [k, v] : b) decide(k);
  return out;
}

strMap<ptrBind> joinArmBinds(const strMap<ptrBind>& pre, const strMap<ptrBind>& arm) {
  // One walk of both in key order.
  strMap<ptrBind> out;
  const auto less = arm.key_comp();
  auto j = arm.begin();
  for (const auto& [k, b] : pre) {
    while (j != arm.end() && less(j->first, k)) ++j;
    const bool kept = b.slot.empty() || (j != arm.end() && j->first == k && sameBind(j->second, b));
    if (kept) out.emplace_hint(out.end(), k, b);
  }
  return out;
}

strMap<ptrBind> liveArmBinds(const strMap<ptrBind>& pre, const strMap<ptrBind>& arm) {
  strMap<ptrBind> out;
  const auto less = arm.key_comp();
  auto j = arm.begin();
  for (const auto& [k, b] : pre) {
    while (j != arm.end() && less(j->first, k)) ++j;
    const bool found = j != arm.end() && j->first == k;
    if (found && (!j->second.slot.empty() || b.slot.empty())) {
      out.emplace_hint(out.end(), k, j->second);
    } else if (b.slot.empty()) {
      out.emplace_hint(out.end(), k, b);
    }
  }
  return out;
}

namespace {

// The slot a binding ties its pointer to, or none.
const std::string* boundSlot(const ptrBind& b) { return !b.slot.empty() && !b.chanBorrow ? &b.slot : nullptr; }

bool slotBound(const strMap<ptrBind>& binds, std::string_view k) {
  const ptrBind* b = at(binds, k);
  return b != nullptr && boundSlot(*b) != nullptr;
}

bool sameSlot(const ptrBind& a, const ptrBind& b) {
  const std::string* x = boundSlot(a);
  const std::string* y = boundSlot(b);
  return x == nullptr ? y == nullptr : y != nullptr && *x == *y;
}

// Adds what k designates in one flow: its bound slot, else its candidates.
void addDesignated(ptrCands& u, const strMap<ptrBind>& binds, const candTable& cands, std::string_view k) {
  if (const ptrBind* b = at(binds, k); b != nullptr && boundSlot(*b) != nullptr) {
    addCand(u, b->slot);
  } else if (const ptrCands* cs = cands.get(k)) {
    addCands(u, *cs);
  }
}

// One walk of both in key order: each key whose entry is in one of them
// only, or differs (by same), goes to out.
template <class V, class Same>
void diffKeys(const strMap<V>& pre, const strMap<V>& flow, Same same, std::vector<std::string>& out) {
  const nameLess less;
  auto i = pre.begin(), j = flow.begin();
  while (i != pre.end() || j != flow.end()) {
    if (j == flow.end() || (i != pre.end() && less(i->first, j->first))) {
      out.push_back(i->first);
      ++i;
    } else if (i == pre.end() || less(j->first, i->first)) {
      out.push_back(j->first);
      ++j;
    } else {
      if (!same(i->second, j->second)) out.push_back(i->first);
      ++i;
      ++j;
    }
  }
}

}  // namespace

candTable joinCands(const strMap<ptrBind>& joined, const strMap<ptrBind>& preBinds, const candTable& preCands,
                     const strMap<ptrBind>& xBinds, const candTable& xCands, const strMap<ptrBind>& yBinds,
                     const candTable& yCands) {
  // Every slot either flow gives a pointer the join leaves unbound: a flow
  // that knows nothing of it, or where it may still hold nothing, adds
  // none, and what the other gave stays among its targets. Where both
  // flows give what pre gave, that stands; only the keys a flow changed,
  // and the bound ones the join may have unbound, are decided again.
  std::vector<std::string> keys;
  auto changedBy = [&](const strMap<ptrBind>& binds, const candTable& cands) {
    if (&binds != &preBinds) diffKeys(preBinds, binds, sameSlot, keys);
    for (std::string& k : candTable::differing(preCands, cands)) keys.push_back(std::move(k));
  };
  changedBy(xBinds, xCands);
  if (&xBinds != &yBinds) changedBy(yBinds, yCands);
  for (const auto& [k, b] : preBinds) {
    if (boundSlot(b) != nullptr) keys.push_back(k);
  }
  candTable out = preCands;
  for (const std::string& k : keys) {
    ptrCands u;
    if (!slotBound(joined, k)) {
      addDesignated(u, xBinds, xCands, k);
      if (&xBinds != &yBinds) addDesignated(u, yBinds, yCands, k);
    }
    if (u.wide || !u.slots.empty()) {
      out.insert_or_assign(k, std::move(u));
    } else {
      out.erase(k);
    }
  }
  return out;
}

strMap<ptrSrc> joinPtr(const strMap<ptrSrc>& pre, const strMap<ptrSrc>& a,
                                      const strMap<ptrSrc>& b) {
  strMap<ptrSrc> out = pre;
  auto decide = [&](const std::string& k) {
    const ptrSrc* pa = at(a, k);
    const ptrSrc* pb = at(b, k);
    if (pa != nullptr && pb != nullptr) {
      const bool same = pa->idx >= -1 && pa->idx == pb->idx && pa->path == pb->path;
      out[k] = same ? *pa : ptrSrc{-2, ""};
    } else if (const ptrSrc* pp = at(pre, k)) {
      out[k] = *pp;
    } else {
      out.erase(k);
    }
  };
  for (const auto& [k, v] : a) decide(k);
  for (const auto& [k, v] : b) decide(k);
  return out;
}

strMap<std::vector<chanOrigin>> joinChanFrom(
    const strMap<std::vector<chanOrigin>>& first,
    const strMap<std::vector<chanOrigin>>& second) {
  strMap<std::vector<chanOrigin>> out;
  auto add = [](std::vector<chanOrigin>& list, const chanOrigin& o) {
    for (chanOrigin& e : list) {
      if (e.Param == o.Param && e.Path == o.Path && e.Live == o.Live && e.Witness == o.Witness) {
        if (o.Spent) e.Spent = true;
        return;
      }
    }
    list.push_back(o);
  };
  auto keyOf = [&](const std::string& k) {
    std::vector<chanOrigin> dead, live;
    for (const auto* arm : {&first, &second}) {
      auto it = arm->find(k);
      if (it == arm->end()) continue;
      for (const chanOrigin& o : it->second) add(o.Live ? live : dead, o);
    }
    dead.insert(dead.end(), live.begin(), live.end());
    if (!dead.empty()) out[k] = std::move(dead);
  };
  for (const auto& [k, v] : first) keyOf(k);
  for (const auto& [k, v] : second) {
    if (!first.contains(k)) keyOf(k);
  }
  return out;
}

strMap<ifaceBoxes> joinIfaceHold(const strMap<ifaceBoxes>& first, const strMap<ifaceBoxes>& second) {
  strMap<ifaceBoxes> out;
  // A side that knows nothing of the slot adds the unknown value (no
  // slot): the method is judged on the interface slot itself for it.
  const ifaceBoxes unknown{ifaceHold{}};
  // Past the bound the slot may hold whatever it was given: every value
  // either side holds was stored into it on that side.
  auto joinKey = [&](const std::string& k, const ifaceBoxes& a, const ifaceBoxes& b) {
    if (isWide(a) || isWide(b)) {
      out[k] = wideHold(k);
      return;
    }
    ifaceBoxes joined = a;
    for (const ifaceHold& h : b) {
      if (addBox(joined, h)) continue;
      out[k] = wideHold(k);
      return;
    }
    const bool onlyUnknown = joined.size() == 1 && joined.front().slot.empty();
    if (!joined.empty() && !onlyUnknown) out[k] = std::move(joined);
  };
  for (const auto& [k, hs] : first) {
    const ifaceBoxes* o = at(second, k);
    joinKey(k, hs, o != nullptr ? *o : unknown);
  }
  for (const auto& [k, hs] : second) {
    if (!first.contains(k)) joinKey(k, unknown, hs);
  }
  return out;
}

}  // namespace check::own
