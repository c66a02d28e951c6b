/*
 * Turns re-pointings found on one side of a merge into alternatives, and at the end writes them
 * with the settled retargets into the function's summary. The keep functions compare a side's
 * table with the one from before the branch and with the current c.st.retargets, then addAlt
 * translates each slot to a parameter index and path. The alternatives gather in c.st.alts without
 * repeats until noteRetargets copies them out.
 */
#include "check/own/retarget_join.h"

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>

#include "check/names.h"
#include "check/own/empty.h"
#include "check/own/ownership.h"
#include "check/own/retarget.h"

namespace check::own {

namespace {

// -1 is the receiver and 0 upwards are parameters; anything lower names no source.
bool known(const ptrSrc& s) { return s.idx >= -1; }

// Two unknown sources never compare equal, so an unknown one is not taken for a match.
bool samePtr(const ptrSrc& a, const ptrSrc& b) { return known(a) && a.idx == b.idx && a.path == b.path; }

// s equals the entry the table holds for k.
bool sameAs(const strMap<ptrSrc>& table, const std::string& k, const ptrSrc& s) {
  auto it = table.find(k);
  return it != table.end() && samePtr(s, it->second);
}

bool ptrCommitted(const checker& c, const std::string& k, const ptrSrc& s) {
  auto it = c.st.retargets.find(k);
  return it != c.st.retargets.end() && samePtr(it->second, s);
}

// DropEntry takes part, so the same target with and without it gives two alternatives.
bool sameAlt(const qv::ChanAlt& a, const qv::ChanAlt& b) {
  return std::tie(a.Param, a.Path, a.From, a.FromPath, a.DropEntry) ==
         std::tie(b.Param, b.Path, b.From, b.FromPath, b.DropEntry);
}

void pushAlt(checker& c, int param, const std::string& path, int from, const std::string& fromPath, bool drop) {
  qv::ChanAlt a{param, path, from, fromPath, drop};
  auto& alts = c.st.alts;
  if (std::none_of(alts.begin(), alts.end(), [&a](const qv::ChanAlt& e) { return sameAlt(a, e); })) {
    alts.push_back(std::move(a));
  }
}

// A fresh re-pointing in one side of a merge.
bool fresh(const checker& c, const strMap<ptrSrc>& pre, const strMap<ptrSrc>& side,
           const std::string& k) {
  auto it = side.find(k);
  if (it == side.end() || !known(it->second)) return false;
  // If pre holds index 0 for "a.p" and the side holds index 1, the entry is fresh, unless the
  // current table already settled on that same target.
  return !sameAs(pre, k, it->second) && !ptrCommitted(c, k, it->second);
}

}  // namespace

void noteSoft(checker& c, const std::string& path) {
  if (!path.empty()) c.st.altMarked[path] = true;
}

void keepArmRetargets(checker& c, const strMap<ptrSrc>& pre, const strMap<ptrSrc>& arm) {
  for (const auto& [k, s] : arm) {
    // This relies on retargets being back at pre: with the arm's table still in place, each entry
    // would count as committed and be skipped.
    if (!known(s) || sameAs(pre, k, s) || ptrCommitted(c, k, s)) continue;
    noteSoft(c, k);
    addAlt(c, k, s.idx, s.path, false);
  }
}

void keepJoinRetargets(checker& c, const strMap<ptrSrc>& pre, const strMap<ptrSrc>& a,
                       const strMap<ptrSrc>& b) {
  strSet keys;
  for (const auto& [k, s] : a) keys.insert(k);
  for (const auto& [k, s] : b) keys.insert(k);
  for (const std::string& k : keys) {
    const bool qa = fresh(c, pre, a, k);
    const bool qb = fresh(c, pre, b, k);
    if (!qa && !qb) continue;
    // Only when both sides re-pointed the slot can its target from before the branch be dropped;
    // with one side, the other path still leaves it there.
    const bool drop = qa && qb;
    noteSoft(c, k);
    if (qa) addAlt(c, k, a.at(k).idx, a.at(k).path, drop);
    // Both sides choosing the same target yield one alternative, not two.
    if (qb && !(qa && b.at(k).idx == a.at(k).idx && b.at(k).path == a.at(k).path)) {
      addAlt(c, k, b.at(k).idx, b.at(k).path, drop);
    }
  }
}

void addAlt(checker& c, const std::string& slot, int from, const std::string& fromPath, bool drop) {
  if (slot.empty() || from == -2) return;
  const auto [root, rest] = splitSlot(slot);
  if (!rest.empty() && useParam(c, root)) {
    // A field of a by-value parameter is the callee's own copy.
    if (const std::optional<int> i = paramSlot(c, root)) pushAlt(c, *i, rest, from, fromPath, drop);
    return;
  }
  // A bare parameter name has no rest and no "[]", so nothing is recorded for it: re-pointing the
  // callee's own variable does not reach the caller.
  if (const indexAt at = indexSlot(c, slot); at.ok) pushAlt(c, at.idx, at.tail, from, fromPath, drop);
}

void noteRetargets(checker& c) {
  qv::Fn* f = c.st.curFn;
  if (f == nullptr) return;
  using entry = std::tuple<int, std::string, int, std::string>;
  std::set<entry> have;
  // Seeding from the summary keeps a repeated call from appending again, and two keys that resolve
  // to one parameter path give one entry.
  for (const qv::ChanRetarget& r : f->sum().ChanRetargets) have.emplace(r.Param, r.Path, r.From, r.FromPath);
  auto note = [&](int param, const std::string& path, const ptrSrc& s) {
    if (!have.emplace(param, path, s.idx, s.path).second) return;
    f->sum(c.arena).ChanRetargets.push_back(qv::ChanRetarget{param, path, s.idx, s.path});
  };
  for (const auto& [k, s] : c.st.retargets) {
    if (!known(s)) continue;
    const auto [root, rest] = splitSlot(k);
    if (!rest.empty() && useParam(c, root)) {
      if (const std::optional<int> i = paramSlot(c, root)) note(*i, rest, s);
      continue;
    }
    if (const indexAt at = indexSlot(c, k); at.ok) note(at.idx, at.tail, s);
  }
  // Unlike the retargets, the alternatives replace the former list whole.
  f->sum(c.arena).ChanAlts = c.st.alts;
}

}  // namespace check::own
