/*
 * Merges the operation lists of two control-flow arms into one that a caller can replay for
 * either. joinOps first counts, per destination, the leading retargets on which the arms agree. It
 * then gives each spend a version, the number of agreed retargets it lies behind, pairs equal
 * spends within a version, and emits spends and retargets level by level. Spends behind a retarget
 * the arms disagree on are set aside and appended last as Maybe. joinReseat does the simpler merge
 * of counters.
 */
#include "check/own/op_join.h"

#include <algorithm>
#include <deque>
#include <tuple>
#include <utility>

#include "check/names.h"
#include "check/own/op_prune.h"

namespace check::own {

namespace {

using opDest = std::pair<int, std::string>;

bool sameOp(const qv::ChanOp& x, const qv::ChanOp& y) {
  return x.Kind == y.Kind && x.Param == y.Param && x.Path == y.Path && x.From == y.From &&
         x.FromPath == y.FromPath && x.Maybe == y.Maybe && x.Nil == y.Nil;
}

// One arm: each retarget's position among the arm's retargets of its
// destination, and the retargets in order.
struct arm {
  // A reference, so the list handed to the constructor must outlive the arm.
  const std::vector<qv::ChanOp>& ops;
  std::vector<int> pos;  // per entry; -1 for entries that are not retargets
  std::vector<std::size_t> rets;
  std::map<opDest, std::vector<std::size_t>> byDest;

  explicit arm(const std::vector<qv::ChanOp>& list) : ops(list), pos(list.size(), -1) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].Kind != 2) continue;
      std::vector<std::size_t>& d = byDest[{list[i].Param, list[i].Path}];
      // The position counts within one destination, not within the list, so it can be compared
      // directly with the shared count for that destination.
      pos[i] = static_cast<int>(d.size());
      d.push_back(i);
      rets.push_back(i);
    }
  }
};

struct taggedMove {
  std::size_t at = 0;
  int ver = 0;
  bool drop = false;
};

// A destination without an entry shares nothing, so its very first retarget already counts as
// diverging.
int sharedOf(const std::map<opDest, int>& shared, const qv::ChanOp& r) {
  auto it = shared.find({r.Param, r.Path});
  return it == shared.end() ? 0 : it->second;
}

// The number of shared re-pointings before the spend at i that cover it;
// drop when one on which the arms disagree comes first.
std::pair<int, bool> moveVersion(const arm& a, std::size_t i, const std::map<opDest, int>& shared) {
  const qv::ChanOp& s = a.ops[i];
  int ver = 0;
  // rets is in list order, so the scan ends at the first retarget behind the spend. A single
  // diverging one that covers it decides the result: the slot then means different channels in the
  // two arms, and no version would compare them fairly.
  for (std::size_t r : a.rets) {
    if (r >= i) break;
    const qv::ChanOp& e = a.ops[r];
    if (e.Param != s.Param || !opCovers(e, s)) continue;
    if (a.pos[r] >= sharedOf(shared, e)) return {0, true};
    ++ver;
  }
  return {ver, false};
}

std::vector<taggedMove> tagMoves(const arm& a, const std::map<opDest, int>& shared) {
  std::vector<taggedMove> out;
  for (std::size_t i = 0; i < a.ops.size(); ++i) {
    if (a.ops[i].Kind != 1) continue;
    auto [ver, drop] = moveVersion(a, i, shared);
    out.push_back({i, ver, drop});
  }
  return out;
}

// The arm's dropped spends, each behind the diverging re-pointings that
// cover it, all with Maybe.
void appendProvisional(std::vector<qv::ChanOp>& out, const arm& a, const std::vector<taggedMove>& tags,
                       const std::map<opDest, int>& shared) {
  // One retarget may cover several dropped spends; it is emitted once, ahead of the first of them.
  std::vector<bool> appended(a.ops.size(), false);
  for (const taggedMove& t : tags) {
    if (!t.drop) continue;
    const qv::ChanOp& s = a.ops[t.at];
    for (std::size_t r : a.rets) {
      if (r >= t.at) break;
      const qv::ChanOp& e = a.ops[r];
      // Retargets within the shared count are skipped, as the level loop of joinOps has emitted
      // them already.
      if (e.Param != s.Param || !opCovers(e, s) || a.pos[r] < sharedOf(shared, e) || appended[r]) continue;
      appended[r] = true;
      qv::ChanOp m = e;
      m.Maybe = true;
      out.push_back(std::move(m));
    }
    qv::ChanOp m = s;
    m.Maybe = true;
    out.push_back(std::move(m));
  }
}

}  // namespace

// Example on one slot: a spends, retargets from parameter 1 and spends again; b only retargets
// from 1 and spends. One retarget is shared, so a's spends get versions 0 and 1 and b's gets 1.
// The result is a Maybe spend, the retarget, and a second spend that stays definite if it was so
// in both arms.
std::vector<qv::ChanOp> joinOps(const std::vector<qv::ChanOp>& a, const std::vector<qv::ChanOp>& b) {
  if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameOp)) return a;
  const arm A(a);
  const arm B(b);

  // The leading re-pointings of each destination on which both arms agree.
  std::map<opDest, int> shared;
  for (const auto& [d, ra] : A.byDest) {
    auto it = B.byDest.find(d);
    if (it == B.byDest.end()) continue;
    const std::vector<std::size_t>& rb = it->second;
    int n = 0;
    // Agreement must be an unbroken prefix: after the first difference, later retargets count as
    // diverging even if they look alike.
    while (static_cast<std::size_t>(n) < ra.size() && static_cast<std::size_t>(n) < rb.size() &&
           a[ra[n]].From == b[rb[n]].From && a[ra[n]].FromPath == b[rb[n]].FromPath) {
      ++n;
    }
    if (n > 0) shared[d] = n;
  }

  const std::vector<taggedMove> ta = tagMoves(A, shared);
  const std::vector<taggedMove> tb = tagMoves(B, shared);
  int maxVer = -1;
  for (const taggedMove& t : ta) {
    if (!t.drop) maxVer = std::max(maxVer, t.ver);
  }
  for (const taggedMove& t : tb) {
    if (!t.drop) maxVer = std::max(maxVer, t.ver);
  }
  // A shared retarget at position n-1 needs a level even when no spend reaches it. With nothing to
  // place maxVer stays -1 and there are no levels.
  for (const auto& [d, n] : shared) maxVer = std::max(maxVer, n - 1);

  // Buckets by version, so each version costs only its own entries.
  const std::size_t levels = static_cast<std::size_t>(maxVer + 1);
  std::vector<std::vector<std::size_t>> aAt(levels), bAt(levels), retAt(levels);
  for (std::size_t k = 0; k < ta.size(); ++k) {
    if (!ta[k].drop) aAt[ta[k].ver].push_back(k);
  }
  for (std::size_t k = 0; k < tb.size(); ++k) {
    if (!tb[k].drop) bAt[tb[k].ver].push_back(k);
  }
  for (std::size_t r : A.rets) {
    // The level equals the position. A spend behind the retarget at position p has counted p + 1
    // for that destination alone, so its level is higher and it comes out after it.
    const int p = A.pos[r];
    if (p < sharedOf(shared, a[r])) retAt[p].push_back(r);
  }

  std::vector<qv::ChanOp> out;
  std::vector<bool> matched(tb.size(), false);
  for (std::size_t v = 0; v < levels; ++v) {
    // The unmatched spends of b at this version, per slot, in b's order.
    std::map<opDest, std::deque<std::size_t>> open;
    // Queues rather than flags, so two spends of one slot in a pair with two in b, first with
    // first, and a surplus one becomes Maybe.
    for (std::size_t k : bAt[v]) open[{b[tb[k].at].Param, b[tb[k].at].Path}].push_back(k);
    for (std::size_t k : aAt[v]) {
      qv::ChanOp e = a[ta[k].at];
      auto it = open.find({e.Param, e.Path});
      if (it != open.end() && !it->second.empty()) {
        const std::size_t m = it->second.front();
        it->second.pop_front();
        matched[m] = true;
        e.Maybe = e.Maybe || b[tb[m].at].Maybe;
      } else {
        e.Maybe = true;
      }
      out.push_back(std::move(e));
    }
    for (std::size_t k : bAt[v]) {
      if (matched[k]) continue;
      matched[k] = true;
      qv::ChanOp e = b[tb[k].at];
      e.Maybe = true;
      out.push_back(std::move(e));
    }
    // Taken from a alone, because b holds the same re-pointing at the same position; adding both
    // would repeat it.
    for (std::size_t r : retAt[v]) out.push_back(a[r]);
  }

  appendProvisional(out, A, ta, shared);
  appendProvisional(out, B, tb, shared);

  // Nil re-pointings survive from either arm, once per pointer slot.
  std::map<opDest, bool> nils;
  for (const qv::ChanOp& e : out) {
    if (e.Kind == 2 && e.Nil) nils[{e.Param, e.Path}] = true;
  }
  // A nil retarget that diverged and covered no dropped spend would be lost by now. It is added as
  // Maybe unless the output already has a nil one for the slot.
  for (const std::vector<qv::ChanOp>* list : {&a, &b}) {
    for (const qv::ChanOp& e : *list) {
      if (e.Kind != 2 || !e.Nil) continue;
      if (!nils.emplace(opDest{e.Param, e.Path}, true).second) continue;
      qv::ChanOp m = e;
      m.Maybe = true;
      out.push_back(std::move(m));
    }
  }
  return out;
}

// Worked example: with 1 before, 3 after a and 2 after b, the arms added 2 and 1, so the result is
// 1 + 1 = 2. A missing key counts as 0, and a counter that one arm left alone keeps its value from
// pre.
strMap<int> joinReseat(const strMap<int>& pre, const strMap<int>& a,
                                      const strMap<int>& b) {
  strMap<int> out = pre;
  auto at = [](const strMap<int>& m, const std::string& k) {
    auto it = m.find(k);
    return it == m.end() ? 0 : it->second;
  };
  std::vector<std::string> keys;
  for (const auto* m : {&pre, &a, &b}) {
    for (const auto& [k, v] : *m) keys.push_back(k);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  for (const std::string& k : keys) {
    const int p = at(pre, k);
    const int m = std::min(std::max(at(a, k) - p, 0), std::max(at(b, k) - p, 0));
    if (m > 0) out[k] = p + m;
  }
  return out;
}

}  // namespace check::own
