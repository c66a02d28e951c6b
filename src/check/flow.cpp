#include "check/flow.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

#include "check/names.h"
#include "check/own/ownership.h"
#include "check/own/slots.h"

namespace check {

namespace {

// The sets keep their true entries, the origins their non-empty ones: a
// false or empty entry says nothing, and no merge reads it.
void trim(flowTables& t) {
  std::erase_if(t.incoming, [](const auto& e) { return !e.second; });
  std::erase_if(t.replaced, [](const auto& e) { return !e.second; });
  std::erase_if(t.incomingFrom, [](const auto& e) { return e.second.empty(); });
}

// The tables both kinds of merge set the same way when no branch ends.
// `second` is the branch (or loop body) merged into `first`.
void joinCommon(flowTables& out, const flowTables& first, const flowTables& second) {
  out.defers = joinDeferred(first.defers, second.defers);
  out.incoming = joinIncoming(first.incoming, second.incoming);
  out.incomingFrom = joinOrigin(first.incomingFrom, second.incomingFrom);
  out.chanFrom = own::joinChanFrom(first.chanFrom, second.chanFrom);
  // Two empty tables join to an empty one; the merge would still build its
  // unknown value first.
  if (!first.ifaceHolds.empty() || !second.ifaceHolds.empty()) {
    out.ifaceHolds = own::joinIfaceHold(first.ifaceHolds, second.ifaceHolds);
  }
  out.ops = own::joinOps(first.ops, second.ops);
  out.opsBase = first.opsBase;
  out.portOwner = joinPort(first.portOwner, second.portOwner);
}

// The number of leading ops that are spends. Only the ops past the cached
// count are read: a branch appends to ops and the tables put back cut them
// no shorter than a base counted before.
std::size_t leadingSpends(fnState& s) {
  std::size_t n = std::min(s.spendLead, s.ops.size());
  while (n < s.ops.size() && s.ops[n].Kind == 1) ++n;
  s.spendLead = n;
  return n;
}

// The ops from base on, moved out; the ones before base stay.
std::vector<qv::ChanOp> takeOps(fnState& s, std::size_t base) {
  s.spendLead = std::min(s.spendLead, base);
  if (base == 0) return std::exchange(s.ops, {});
  if (base >= s.ops.size()) return {};
  std::vector<qv::ChanOp> out(std::make_move_iterator(s.ops.begin() + static_cast<std::ptrdiff_t>(base)),
                              std::make_move_iterator(s.ops.end()));
  s.ops.resize(base);
  return out;
}

void putOps(fnState& s, std::size_t base, const std::vector<qv::ChanOp>& ops) {
  s.spendLead = std::min(s.spendLead, base);
  if (base == 0) {
    s.ops = ops;
    return;
  }
  s.ops.resize(base);
  s.ops.insert(s.ops.end(), ops.begin(), ops.end());
}

}  // namespace

flowTables saveFlow(checker& c) {
  fnState& s = c.st;
  const std::size_t base = leadingSpends(s);
  flowTables t{s.guardState, s.defers,     s.incoming, s.replaced, s.incomingFrom,
               s.retargets,  s.chanFrom,   s.ifaceHolds, {},    s.reseats,
               s.stateStamp, s.binds,      s.portOwner, s.frozenStorage, s.cands, base};
  if (base < s.ops.size()) t.ops.assign(s.ops.begin() + static_cast<std::ptrdiff_t>(base), s.ops.end());
  trim(t);
  return t;
}

flowTables takeFlow(checker& c, const flowTables& pre) {
  fnState& s = c.st;
  flowTables t{std::move(s.guardState), std::move(s.defers),     std::move(s.incoming),
               std::move(s.replaced),   std::move(s.incomingFrom), std::move(s.retargets),
               std::move(s.chanFrom),   std::move(s.ifaceHolds), takeOps(s, pre.opsBase),
               std::move(s.reseats),    std::move(s.stateStamp), std::move(s.binds),
               std::move(s.portOwner),  std::move(s.frozenStorage), std::move(s.cands), pre.opsBase};
  s.guardState.clear();
  s.defers.clear();
  s.incoming.clear();
  s.replaced.clear();
  s.incomingFrom.clear();
  s.retargets.clear();
  s.chanFrom.clear();
  s.ifaceHolds.clear();
  s.reseats.clear();
  s.stateStamp.clear();
  s.binds.clear();
  s.portOwner.clear();
  s.frozenStorage.clear();
  s.cands.clear();
  trim(t);
  return t;
}

void putFlow(checker& c, const flowTables& t) {
  fnState& s = c.st;
  s.guardState = t.guardState;
  s.defers = t.defers;
  s.incoming = t.incoming;
  s.replaced = t.replaced;
  s.incomingFrom = t.incomingFrom;
  s.retargets = t.retargets;
  s.chanFrom = t.chanFrom;
  s.ifaceHolds = t.ifaceHolds;
  putOps(s, t.opsBase, t.ops);
  s.reseats = t.reseats;
  s.stateStamp = t.stateStamp;
  s.binds = t.binds;
  s.portOwner = t.portOwner;
  s.frozenStorage = t.frozenStorage;
  s.cands = t.cands;
}

void installFlow(checker& c, flowTables&& t) {
  fnState& s = c.st;
  s.guardState = std::move(t.guardState);
  s.defers = std::move(t.defers);
  s.incoming = std::move(t.incoming);
  s.replaced = std::move(t.replaced);
  s.incomingFrom = std::move(t.incomingFrom);
  s.retargets = std::move(t.retargets);
  s.chanFrom = std::move(t.chanFrom);
  s.ifaceHolds = std::move(t.ifaceHolds);
  s.spendLead = std::min(s.spendLead, t.opsBase);
  if (t.opsBase == 0) {
    s.ops = std::move(t.ops);
  } else {
    s.ops.resize(t.opsBase);
    s.ops.insert(s.ops.end(), std::make_move_iterator(t.ops.begin()), std::make_move_iterator(t.ops.end()));
  }
  s.reseats = std::move(t.reseats);
  s.stateStamp = std::move(t.stateStamp);
  s.binds = std::move(t.binds);
  s.portOwner = std::move(t.portOwner);
  s.frozenStorage = std::move(t.frozenStorage);
  s.cands = std::move(t.cands);
}

flowTables joinOneArm(const flowTables& pre, const flowTables& then, bool thenEnds, const skipStates* skip) {
  flowTables out;
  const strMap<int>& skipGuard = skip != nullptr ? skip->guard : pre.guardState;
  const strMap<int>& skipStamp = skip != nullptr ? skip->stamp : pre.stateStamp;
  strMap<int> joined = own::joinGuard(skipGuard, then.guardState);
  joinCommon(out, pre, then);
  out.replaced = pre.replaced;
  out.retargets = pre.retargets;
  out.reseats = pre.reseats;
  out.stateStamp = joinMarkGen(joined, skipStamp, then.stateStamp);
  // Assigned apart: a conditional of the saved table and a joined one
  // would copy the joined one again.
  if (thenEnds) {
    out.binds = pre.binds;
    out.cands = pre.cands;
  } else {
    out.binds = bindMap::joined(own::joinArmBinds(pre.binds, then.binds), {&pre.binds, &then.binds});
    out.cands = own::joinCands(out.binds, pre.binds, pre.cands, pre.binds, pre.cands, then.binds, then.cands);
  }
  // A branch that cannot fall through leaves the slot states and the
  // frozen storage as they were before the if; what it recorded of the
  // channels it used still counts.
  if (thenEnds) {
    out.guardState = skipGuard;
    out.frozenStorage = pre.frozenStorage;
    out.ifaceHolds = pre.ifaceHolds;
  } else {
    out.guardState = std::move(joined);
    out.frozenStorage = joinFrozenSt(pre.frozenStorage, then.frozenStorage);
  }
  return out;
}

flowTables joinTwoArms(const flowTables& pre, const flowTables& then, const flowTables& other, bool thenEnds,
                       bool otherEnds) {
  flowTables out;
  // Only the branches that fall through reach the statement after the if.
  const flowTables* only = nullptr;
  if (thenEnds && otherEnds) {
    only = &pre;
  } else if (thenEnds) {
    only = &other;
  } else if (otherEnds) {
    only = &then;
  }
  if (only != nullptr) {
    out.guardState = only->guardState;
  } else {
    out.guardState = own::joinGuard(then.guardState, other.guardState);
  }
  joinCommon(out, then, other);
  out.replaced = joinReplaced(pre.replaced, then.replaced, other.replaced);
  if (sameRetargets(then.retargets, pre.retargets) && sameRetargets(other.retargets, pre.retargets)) {
    // Both arms left the table as it was: each entry meets itself, and only
    // an unknown source comes out as the plain unknown one.
    out.retargets = pre.retargets;
    for (auto& [k, src] : out.retargets) {
      if (src.idx < -1) src = ptrSrc{-2, ""};
    }
  } else {
    out.retargets = own::joinPtr(pre.retargets, then.retargets, other.retargets);
  }
  // An arm that re-pointed nothing leaves no count above the one before
  // the if for the other arm to share: the join is the table before it.
  if (then.reseats == pre.reseats || other.reseats == pre.reseats) {
    out.reseats = pre.reseats;
  } else {
    out.reseats = own::joinReseat(pre.reseats, then.reseats, other.reseats);
  }
  out.stateStamp = joinMarkGen(out.guardState, then.stateStamp, other.stateStamp);
  if (only == &pre) {
    out.binds = pre.binds;
    out.cands = pre.cands;
  } else if (only != nullptr) {
    out.binds = bindMap::joined(own::liveArmBinds(pre.binds, only->binds), {&only->binds});
    out.cands = own::joinCands(out.binds, pre.binds, pre.cands, only->binds, only->cands, only->binds, only->cands);
  } else {
    // A binding both arms share is taken from the then arm; for the rule
    // the pointers and writes of both stay.
    out.binds = bindMap::joined(own::joinBinds(pre.binds, then.binds, other.binds), {&then.binds, &other.binds});
    out.cands = own::joinCands(out.binds, pre.binds, pre.cands, then.binds, then.cands, other.binds, other.cands);
  }
  if (only != nullptr) {
    out.frozenStorage = only->frozenStorage;
    out.ifaceHolds = only->ifaceHolds;
  } else {
    out.frozenStorage = joinFrozenSt(then.frozenStorage, other.frozenStorage);
  }
  return out;
}

flowTables joinLoop(const flowTables& pre, const flowTables& post) {
  flowTables out = joinOneArm(pre, post, false);
  out.frozenStorage = post.frozenStorage;
  return out;
}

bool sameRetargets(const strMap<ptrSrc>& a, const strMap<ptrSrc>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.first == y.first && x.second.idx == y.second.idx && x.second.path == y.second.path;
  });
}

strMap<int> joinDeferred(const strMap<int>& a, const strMap<int>& b) {
  strMap<int> out = a;
  for (const auto& [path, depth] : b) {
    auto [it, fresh] = out.emplace(path, depth);
    if (!fresh && it->second > depth) it->second = depth;
  }
  return out;
}

strMap<bool> joinIncoming(const strMap<bool>& a, const strMap<bool>& b) {
  strMap<bool> out;
  for (const auto& [path, on] : a) {
    if (on) out[path] = true;
  }
  for (const auto& [path, on] : b) {
    if (on) out[path] = true;
  }
  return out;
}

strMap<std::string> joinOrigin(const strMap<std::string>& a,
                                              const strMap<std::string>& b) {
  strMap<std::string> out;
  for (const auto& [path, from] : a) {
    if (!from.empty()) out[path] = from;
  }
  for (const auto& [path, from] : b) {
    if (!from.empty()) out.emplace(path, from);
  }
  return out;
}

strMap<bool> joinReplaced(const strMap<bool>& pre, const strMap<bool>& a,
                                         const strMap<bool>& b) {
  strMap<bool> out;
  for (const auto& [path, on] : pre) {
    if (on) out[path] = true;
  }
  for (const auto& [path, on] : a) {
    if (!on) continue;
    auto it = b.find(path);
    if (it != b.end() && it->second) out[path] = true;
  }
  return out;
}

strMap<int> joinMarkGen(const strMap<int>& states, const strMap<int>& a,
                                       const strMap<int>& b) {
  auto stamp = [](const strMap<int>& t, const std::string& path) {
    auto it = t.find(path);
    return it == t.end() ? 0 : it->second;
  };
  strMap<int> out;
  for (const auto& [path, state] : states) {
    const int s = std::max(stamp(a, path), stamp(b, path));
    if (s > 0) out[path] = s;
  }
  return out;
}

strMap<std::string> joinPort(const strMap<std::string>& a,
                                            const strMap<std::string>& b) {
  // Owners both sides agree on stay as they are.
  if (a == b) return a;
  strMap<std::string> out;
  // Where they differ the port keeps the local channels it may be linked to.
  for (const auto& [path, owner] : a) {
    auto it = b.find(path);
    out[path] = own::joinOwner(owner, it != b.end() ? it->second : "?");
  }
  for (const auto& [path, owner] : b) {
    if (!out.contains(path)) out.emplace(path, own::joinOwner("?", owner));
  }
  return out;
}

std::map<int, bool> joinFrozenSt(const std::map<int, bool>& a, const std::map<int, bool>& b) {
  std::map<int, bool> out;
  for (const auto& [group, on] : a) {
    if (on) out[group] = true;
  }
  for (const auto& [group, on] : b) {
    if (on) out[group] = true;
  }
  return out;
}

}  // namespace check
