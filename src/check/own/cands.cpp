/*
 * Keeps the table of pointers that may designate several slots and answers questions about paths
 * that run through them. slotsOf expands a path into every slot it may mean, and the queries,
 * spendCands and refillCands all start from its result. A wide result carries no paths, so each
 * query handles it separately, while the two updates then change nothing. Slot lists must stay
 * sorted and free of duplicates, because addCand searches them by halves and addCands merges them.
 */
#include "check/own/cands.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "check/names.h"
#include "check/own/ownership.h"
#include "check/own/slots.h"

namespace check::own {

namespace {

// Candidates of candidates are followed this deep.
constexpr int maxCandHops = 4;

// Empty and frozen slots do not count as gone.
bool gone(int s) { return s == stateSpent || s == stateMaybeSpent; }

bool goneFrom(const checker& c, const std::string& path, bool up) {
  // With up set the walk starts at the parent, so the state of path itself is ignored.
  std::optional<std::string> p = up ? parentSlot(path) : std::optional<std::string>(path);
  for (; p; p = parentSlot(*p)) {
    if (gone(guardAt(c, *p))) return true;
  }
  return false;
}

// Any slot of the body is moved: the worst a wide pointer may reach.
bool anyGone(const checker& c) {
  for (const auto& [path, s] : c.st.guardState) {
    if (!path.ends_with("*") && gone(guardAt(c, path))) return true;
  }
  return false;
}

bool slotBound(const checker& c, const std::string& k) {
  auto it = c.st.binds.find(k);
  return it != c.st.binds.end() && !it->second.slot.empty() && !it->second.chanBorrow;
}

// The longest prefix of p (cut as chasing cuts) that has candidates and no
// bound slot; its entry, and the length of the prefix.
const ptrCands* candPrefix(const checker& c, const std::string& p, std::size_t& len) {
  // A "." is cut before a trailing "[]": "xs[].f" is tried as "xs[].f", "xs[]" and "xs", but
  // "a.xs[]" goes straight to "a". A prefix with a bound slot is passed over, since its target is
  // known.
  std::string cur = p;
  for (;;) {
    if (const ptrCands* cs = c.st.cands.get(cur); cs != nullptr && !slotBound(c, cur)) {
      len = cur.size();
      return cs;
    }
    const std::size_t dot = cur.rfind('.');
    if (dot != std::string::npos && dot != 0) {
      cur.resize(dot);
    } else if (cur.size() > 2 && cur.ends_with("[]")) {
      cur.resize(cur.size() - 2);
    } else {
      return nullptr;
    }
  }
}

void collect(const checker& c, const std::string& path, int hops, candSlots& out, strSet& seen) {
  std::size_t len = 0;
  const ptrCands* cs = candPrefix(c, chase(c, path), len);
  if (cs == nullptr) return;
  // The limit is tested only after more candidates were found, so a chain that ends exactly at the
  // limit is not wide. It also ends cycles: if a and b are each other's candidate, the fifth visit
  // finds hops at 4 and makes the result wide.
  if (hops >= maxCandHops || cs->wide) {
    out.wide = true;
    return;
  }
  const std::string ch = chase(c, path);
  // len counts characters of the chased path, so the rest must be cut from that one. If "a" may be
  // x or y, "a.ch" leaves ".ch" and gives "x.ch" and "y.ch".
  const std::string rest = ch.substr(len);
  // The entry may go while candidates of candidates are looked up: take
  // the list first.
  const std::vector<std::string> list = cs->slots;
  for (const std::string& s : list) {
    const std::string p = chase(c, s + rest);
    // seen only keeps a path from being listed twice; the candidates behind it are still followed.
    if (seen.insert(p).second) out.paths.push_back(p);
    collect(c, p, hops + 1, out, seen);
    if (out.wide) return;
  }
}

bool atOrUnder(const std::string& key, const std::string& s) {
  // The "." test keeps "ab" from counting as a field under "a".
  return key == s || (key.size() > s.size() && key.starts_with(s) && key[s.size()] == '.');
}

}  // namespace

void addCand(ptrCands& cs, const std::string& slot) {
  if (slot.empty()) return;
  auto it = std::lower_bound(cs.slots.begin(), cs.slots.end(), slot);
  if (it != cs.slots.end() && *it == slot) return;
  cs.slots.insert(it, slot);
}

void addCands(ptrCands& cs, const ptrCands& from) {
  cs.wide = cs.wide || from.wide;
  if (from.slots.empty()) return;
  if (cs.slots.empty()) {
    cs.slots = from.slots;
    return;
  }
  std::vector<std::string> out;
  out.reserve(cs.slots.size() + from.slots.size());
  // Both inputs are sorted, so the union is sorted too and a slot found in both appears once.
  std::set_union(cs.slots.begin(), cs.slots.end(), from.slots.begin(), from.slots.end(), std::back_inserter(out));
  cs.slots = std::move(out);
}

candSlots slotsOf(const checker& c, const std::string& path) {
  candSlots out;
  if (c.st.cands.empty() || path.empty()) return out;
  strSet seen;
  collect(c, path, 0, out, seen);
  // The paths gathered before the limit was hit are incomplete, so they are discarded.
  if (out.wide) out.paths.clear();
  return out;
}

bool candGone(const checker& c, const std::string& path, bool up) {
  if (c.st.cands.empty() || c.st.guardState.empty()) return false;
  const candSlots cs = slotsOf(c, path);
  if (cs.wide) return anyGone(c);
  return std::any_of(cs.paths.begin(), cs.paths.end(),
                     [&](const std::string& p) { return goneFrom(c, p, up); });
}

bool candFrozen(const checker& c, const std::string& path) {
  if (c.st.cands.empty()) return false;
  const candSlots cs = slotsOf(c, path);
  if (cs.wide) {
    return !c.st.frozenStorage.empty() ||
           std::any_of(c.st.guardState.begin(), c.st.guardState.end(),
                       [](const auto& e) { return e.second == stateFrozen; });
  }
  return std::any_of(cs.paths.begin(), cs.paths.end(), [&](const std::string& p) { return frozenPath(c, p); });
}

bool candKeyAt(const checker& c, const std::string& key, const std::string& s) {
  if (c.st.cands.empty()) return false;
  const candSlots cs = slotsOf(c, key);
  if (cs.wide) return true;
  return std::any_of(cs.paths.begin(), cs.paths.end(), [&](const std::string& p) { return atOrUnder(p, s); });
}

std::vector<std::string> candKeyHits(const checker& c, const std::string& key, const std::string& s) {
  if (c.st.cands.empty()) return {};
  candSlots cs = slotsOf(c, key);
  if (cs.wide) return {s};
  std::erase_if(cs.paths, [&](const std::string& p) { return !atOrUnder(p, s); });
  // A member of a local is not moved on return by itself, so the move is spelled out.
  return std::move(cs.paths);
}

void spendCands(checker& c, const std::string& path) {
  if (c.st.cands.empty() || c.st.wholeIface > 0) return;
  const candSlots cs = slotsOf(c, path);
  for (const std::string& p : cs.paths) {
    // The state of path itself is left alone, and a candidate that is definitely spent stays so.
    if (p != path && guardAt(c, p) != stateSpent) setGuard(c, p, stateMaybeSpent);
  }
}

void refillCands(checker& c, const std::string& path) {
  // The old state of path is the evidence of the earlier move, so this must run before the store
  // clears it.
  if (c.st.cands.empty() || !gone(guardAt(c, path))) return;
  const candSlots cs = slotsOf(c, path);
  for (const std::string& p : cs.paths) {
    // Only possible moves are forgotten; a candidate that was definitely spent keeps its state.
    if (p != path && guardAt(c, p) == stateMaybeSpent) forgetSlot(c, p);
  }
}

void dropCands(checker& c, const std::string& key) {
  candTable& t = c.st.cands;
  if (t.empty() || key.empty()) return;
  t.erase(key);
  // The separators limit the erasure to what lies below key: dropping "a" removes "a.p" and
  // "a[].p" but not "ab".
  t.eraseUnder(key + ".");
  t.eraseUnder(key + "[");
}

void copyCands(checker& c, const std::string& dst, const std::string& src, bool below) {
  candTable& t = c.st.cands;
  if (t.empty() || dst.empty() || src.empty() || dst == src) return;
  // The entries are gathered first because inserting during the walk could disturb it, above all
  // when dst lies under src. An entry "s.p" copied from s to d becomes "d.p".
  std::vector<std::pair<std::string, ptrCands>> copied;
  if (const ptrCands* cs = t.get(src)) copied.emplace_back(dst, *cs);
  if (below) {
    for (const std::string& under : {src + ".", src + "["}) {
      t.eachUnder(under, [&](const std::string& k, const ptrCands& cs) {
        copied.emplace_back(dst + k.substr(src.size()), cs);
      });
    }
  }
  for (auto& [k, cs] : copied) t.insert_or_assign(k, std::move(cs));
}

}  // namespace check::own
