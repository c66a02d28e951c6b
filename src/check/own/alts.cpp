/*
 * Applies a callee's alternative pointer targets to the caller's state, then judges and records
 * moves of channels reached through such pointers. applyAlts groups the summary's entries by
 * pointer slot and files what it learns: candidate paths in altFields, channel origins in
 * chanFrom, a flag in altMarked, or entries in cands when the pointer leads straight to a channel.
 * altVacant and noteAltMoves read those tables later, and both ask altGate first, so candidates
 * without a mark or a re-pointed prefix have no effect there. forwardAlt also hands each
 * alternative to the current function's own summary, so its callers learn of it in turn.
 */
#include "check/own/alts.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "check/names.h"
#include "check/own/aggregates.h"
#include "check/own/cands.h"
#include "check/own/empty.h"
#include "check/own/ownership.h"
#include "check/own/nil_values.h"
#include "check/own/retarget.h"
#include "check/own/retarget_join.h"
#include "check/own/slots.h"

namespace check::own {

namespace {

constexpr int maxPtrHops = 16;
// mergeWalk tests depth <= 15 before it recurses with depth + 1, while ptrChans tests depth < 16,
// so both walks go down to depth 16. Change the two together.
constexpr int maxMergeHops = 15;

bool chanOfOne(const typ& t) { return t.name == "chan" && t.args.size() == 1 && t.named() && !t.iface; }

// A pointer to a channel is refused here, so the walks treat such a field as a pointer and not as
// a channel held by value.
bool chanValueType(const qv::Type* t) {
  return t != nullptr && t->Name == "chan" && t->Args.size() == 1 && !t->Ptr && t->Elem == nullptr &&
         t->Key == nullptr && !t->Iface;
}

// The struct a walk enters for t, pointer flag aside.
const qv::Struct* walkedStruct(const checker& c, const typ& t, const strSet& seen) {
  // seen holds the structs entered on the way down by value. Meeting one again ends that branch,
  // which is what stops the recursion.
  if (!t.named() || t.iface || t.name.empty() || t.name == "chan" || seen.contains(t.name)) return nullptr;
  auto it = c.pkg.structs.find(t.name);
  return it == c.pkg.structs.end() ? nullptr : it->second;
}

// The structs from which a walk over fields (by value or through pointers)
// can reach a channel: one held by value, or, unless valueOnly, one behind
// a pointer. A walk never enters any other struct, so a type that points
// at itself through several fields without reaching a channel costs one
// visit instead of one per pointer chain.
strSet chanReaching(const checker& c, bool valueOnly) {
  // Works backwards from the structs that hold a channel to the structs that use them. With A{b
  // *B} and B{c chan T}, the first loop puts B in out and A in usedBy[B]; taking B off the work
  // list then adds A.
  strSet out;
  std::vector<std::string> work;
  strMap<std::vector<std::string>> usedBy;
  for (const auto& [name, s] : c.pkg.structs) {
    for (const qv::Field& f : s->Fields) {
      const qv::Type* t = f.Type;
      if (t == nullptr || t->Elem != nullptr || t->Key != nullptr || t->Iface) continue;
      if (t->Name == "chan" && t->Args.size() == 1) {
        if ((!t->Ptr || !valueOnly) && out.insert(name).second) work.push_back(name);
        continue;
      }
      // Pointer fields are recorded in both modes, because mergeWalk also follows pointers on its
      // way to a channel held by value. valueOnly only decides whether a pointer to a channel
      // counts as a start.
      usedBy[t->Name].push_back(name);
    }
  }
  while (!work.empty()) {
    // The name is moved out before the pop because the pushes below may reallocate work.
    const std::string name = std::move(work.back());
    work.pop_back();
    auto it = usedBy.find(name);
    if (it == usedBy.end()) continue;
    for (const std::string& user : it->second) {
      // The insert succeeds once per struct, so each enters the work list at most once and cycles
      // of types come to an end.
      if (out.insert(user).second) work.push_back(user);
    }
  }
  return out;
}

// By-value struct fields are walked at the same depth with the shared seen set. A pointer field is
// where channels get reported, and going through it costs one hop.
void ptrChans(checker& c, const std::string& path, strSet& seen, int depth,
              const std::function<void(const std::string&)>& op, const typ& t, const strSet& reach) {
  if (depth > maxPtrHops || !reach.contains(t.name)) return;
  const qv::Struct* s = walkedStruct(c, t, seen);
  if (s == nullptr) return;
  seen.insert(t.name);
  for (const qv::Field& f : s->Fields) {
    if (f.Type == nullptr) continue;
    const std::string fp = path + "." + f.Name;
    if (f.Type->Ptr) {
      typ pointee = typOf(f.Type);
      pointee.ptr = false;
      if (chanOfOne(pointee)) {
        op(fp);
        continue;
      }
      // This call covers the channels of the pointee itself; the recursion below adds those behind
      // further pointers.
      eachChanField(c, fp, pointee, op);
      if (depth < maxPtrHops && reach.contains(pointee.name)) {
        // A fresh set lets a type be entered again behind a pointer, as in a list node that points
        // to its own type. With the shared set the walk would stop after the first node; here
        // depth is the bound.
        strSet fresh;
        ptrChans(c, fp, fresh, depth + 1, op, pointee, reach);
      }
      continue;
    }
    // A channel held by value is passed over: it was reported by eachChanField if a pointer led
    // here, and otherwise no pointer leads to it.
    if (chanValueType(f.Type)) continue;
    ptrChans(c, fp, seen, depth, op, typOf(f.Type), reach);
  }
  // Leaving the struct frees its name, so two sibling fields of the same type are both walked.
  seen.erase(t.name);
}

// d and s are taken as two values of the same type t, so one walk over the fields keeps their
// paths paired: d.x always receives from s.x.
void mergeWalk(checker& c, const std::string& d, const std::string& s, strSet& seen, int depth,
               const typ& t, const strSet& reach) {
  if (!reach.contains(t.name)) return;
  const qv::Struct* st = walkedStruct(c, t, seen);
  if (st == nullptr) return;
  seen.insert(t.name);
  for (const qv::Field& f : st->Fields) {
    if (f.Type == nullptr) continue;
    const std::string df = d + "." + f.Name;
    const std::string sf = s + "." + f.Name;
    if (chanValueType(f.Type)) {
      std::vector<chanOrigin> copies = fieldOrigins(c, sf);
      // The source slot's present state replaces whatever the copied origins said, and the source
      // becomes their witness. A later move out of sf is therefore still noticed by witnessVacant,
      // although Spent was false when the origin was copied.
      const bool spent = slotVacant(c, sf);
      for (chanOrigin& o : copies) {
        o.Spent = spent;
        o.Witness = sf;
      }
      mergeChanFrom(c, df, copies);
      continue;
    }
    const typ ft = typOf(f.Type);
    if (f.Type->Ptr) {
      if (depth <= maxMergeHops) {
        strSet fresh;
        mergeWalk(c, df, sf, fresh, depth + 1, ft, reach);
      }
      continue;
    }
    if (!ft.name.empty() && seen.contains(ft.name)) continue;
    mergeWalk(c, df, sf, seen, depth, ft, reach);
  }
  seen.erase(t.name);
}

// p or a prefix of it cut at "." is marked, or a proper prefix re-pointed.
bool prefixRetargeted(const checker& c, const std::string& p) {
  // The last component is cut before the first lookup, so for "a.b.c" the keys tried are "a.b" and
  // "a". Re-pointing the pointer at p itself does not count.
  std::string cur = p;
  for (;;) {
    const std::size_t dot = cur.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    cur.resize(dot);
    if (c.st.retargets.contains(cur)) return true;
  }
}

// An empty slot counts as vacant here, unlike in the candidate queries of cands.cpp, which look
// for moved guards only.
bool vacantState(int s) { return s == stateSpent || s == stateMaybeSpent || s == stateEmpty; }

// A negative index stands for the receiver. The result is null when the call has no such argument,
// and callers skip the alternative then.
qv::Expr* argAt(qv::Expr* recv, const std::vector<qv::Expr*>& args, int i) {
  if (i < 0) return recv;
  if (static_cast<std::size_t>(i) < args.size()) return args[i];
  return nullptr;
}

// A definite move is never weakened to a possible one.
void maybeSpend(checker& c, const std::string& p) {
  if (guardAt(c, p) != stateSpent) setGuard(c, p, stateMaybeSpent);
}

// Repeats for every alias of an element path what applyAlts did for p itself, so the same channel
// is judged alike under each name. Sealing happens even when no candidate resolved; the mark needs
// at least one.
void spreadElem(checker& c, const std::string& p, const std::vector<std::string>& cands, bool dead, bool drop,
                const typ& t) {
  for (const std::string& a : elemAliases(c, p)) {
    if (a.empty() || a == p) continue;
    for (const std::string& cand : cands) {
      rememberAlt(c, a, cand, t);
      if (!cand.empty() && a != cand) {
        strSet seen;
        mergeFields(c, a, cand, seen, 0, t);
      }
    }
    if (!cands.empty()) c.st.altMarked[a] = true;
    sealPointee(c, a, dead, drop, t);
  }
}

// The caller slot an alternative's target names, if its argument has one.
std::optional<std::string> altTarget(checker& c, qv::Expr* recv, const std::vector<qv::Expr*>& args,
                                     const qv::ChanAlt* a) {
  qv::Expr* y = argAt(recv, args, a->From);
  if (y == nullptr) return std::nullopt;
  const slot from = closeBase(c, y);
  if (!from.ok) return std::nullopt;
  return joinSlot(from.path, a->FromPath);
}

// The callee may re-point the caller's pointer to a channel at slotPath to
// one of the group's targets: the pointer designates no one slot any more,
// and keeps as candidates its old target (unless every path re-points it)
// and each new one.
void chanAlts(checker& c, qv::Expr* recv, const std::vector<qv::Expr*>& args, const std::string& slotPath,
              const std::vector<const qv::ChanAlt*>& group) {
  const std::string p = paramAlias(c, slotPath);
  if (p.empty()) return;
  // The old target is ruled out only if every alternative drops the entry value. One that keeps it
  // leaves the old target among the candidates.
  const bool drop = std::all_of(group.begin(), group.end(), [](const qv::ChanAlt* a) { return a->DropEntry; });
  ptrCands cs;
  auto b = c.st.binds.find(p);
  // A binding that only borrows the channel, or has no slot, names no old target, so the existing
  // candidates are used instead.
  const bool bound = b != c.st.binds.end() && !b->second.slot.empty() && !b->second.chanBorrow;
  if (!drop) {
    if (bound) {
      addCand(cs, b->second.slot);
    } else if (const ptrCands* old = c.st.cands.get(p)) {
      cs = *old;
    }
  }
  // If no target has a slot in the caller, the pointer's state is left as it was.
  bool resolved = false;
  for (const qv::ChanAlt* a : group) {
    const std::optional<std::string> target = altTarget(c, recv, args, a);
    if (!target) continue;
    const std::string& cand = *target;
    addCand(cs, cand);
    forwardAlt(c, p, cand, a->DropEntry);
    resolved = true;
  }
  if (!resolved) return;
  if (drop && !c.st.retargets.contains(p)) c.st.retargets[p] = ptrSrc{-2, {}};
  // Moving out through it is refused as through a pointer re-pointed on
  // some paths; forwardAlt may have replaced the tables' nodes.
  if (bound) c.st.binds.erase(p);
  // candPrefix passes over a pointer that has a bound slot, so these candidates take effect only
  // because the binding was erased first.
  c.st.cands.insert_or_assign(p, std::move(cs));
}

}  // namespace

// A mark on "a.b" opens the gate for "a.b" and for everything below it, such as "a.b.ch". Marks
// are looked up for p too, re-pointings only for its proper prefixes.
bool altGate(const checker& c, const std::string& p) {
  std::string cur = p;
  for (;;) {
    if (auto it = c.st.altMarked.find(cur); it != c.st.altMarked.end() && it->second) return true;
    const std::size_t dot = cur.rfind('.');
    if (dot == std::string::npos || dot == 0) break;
    cur.resize(dot);
  }
  return prefixRetargeted(c, p);
}

void applyAlts(checker& c, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args) {
  if (fn == nullptr || fn->sum().ChanAlts.empty()) return;
  // The groups keep pointers into this copy. In a function that calls itself, forwardAlt may add
  // to the very summary the alternatives came from.
  const std::vector<qv::ChanAlt> alts = fn->sum().ChanAlts;
  // The alternatives of one pointer slot, in the order of the group's first
  // member.
  std::vector<std::pair<int, std::string>> keys;
  std::map<std::pair<int, std::string>, std::vector<const qv::ChanAlt*>> groups;
  for (const qv::ChanAlt& a : alts) {
    auto key = std::make_pair(a.Param, a.Path);
    auto [it, fresh] = groups.try_emplace(key);
    if (fresh) keys.push_back(key);
    it->second.push_back(&a);
  }
  for (const auto& key : keys) {
    const auto& [param, path] = key;
    const std::vector<const qv::ChanAlt*>& group = groups.at(key);
    qv::Expr* x = argAt(recv, args, param);
    if (x == nullptr) continue;
    const slot base = closeBase(c, x);
    if (!base.ok) continue;
    // A pointer to a channel has no fields to track, so it is handled through the candidate table.
    // The rest of the loop deals with pointers to structs.
    if (fieldPtrChan(c, path, paramTyp(fn, param))) {
      chanAlts(c, recv, args, joinSlot(base.path, path), group);
      continue;
    }
    const std::optional<typ> t = fieldPtrElem(c, path, paramTyp(fn, param));
    if (!t) continue;
    const std::string p = paramAlias(c, joinSlot(base.path, path));
    const bool drop = std::all_of(group.begin(), group.end(), [](const qv::ChanAlt* a) { return a->DropEntry; });
    // The old pointee matters only if some path keeps it, and it is examined before the candidates
    // are merged in.
    bool dead = !drop && pointeeDead(c, p, *t);
    std::vector<std::string> cands;
    for (const qv::ChanAlt* a : group) {
      const std::optional<std::string> target = altTarget(c, recv, args, a);
      if (!target) continue;
      const std::string& cand = *target;
      const bool candDead = pointeeDead(c, cand, *t);
      cands.push_back(cand);
      rememberAlt(c, p, cand, *t);
      if (!p.empty() && !cand.empty() && p != cand) {
        strSet seen;
        mergeFields(c, p, cand, seen, 0, *t);
      }
      forwardAlt(c, p, cand, a->DropEntry);
      // One vacant target is enough. With a live target a and a spent target b, the channels below
      // p become maybe spent, since the pointer may now lead to b.
      dead = dead || candDead;
    }
    if (!cands.empty()) {
      if (!p.empty()) c.st.altMarked[p] = true;
      // The entry makes altGate hold for paths below p and lets noteAltMoves report a move as
      // accounted for. An existing entry is kept.
      if (drop && !c.st.retargets.contains(p)) c.st.retargets[p] = ptrSrc{-2, {}};
    }
    sealPointee(c, p, dead, drop, *t);
    // elemAliases returns nothing for a bare element slot such as "xs[]", so the slots it is bound
    // to are sealed here.
    if (p.ends_with("[]")) {
      for (const std::string& h : aggregateHeaders(c, p)) sealPointee(c, h, dead, drop, *t);
    }
    spreadElem(c, p, cands, dead, drop, *t);
  }
}

std::vector<std::string> elemAliases(const checker& c, const std::string& p) {
  // Splits after the first "[]": with "n[]" listed as an alias of "m[]", the path "m[].next.ch"
  // gives "n[].next.ch". A path that ends at that "[]" has nothing below the element and gives no
  // aliases.
  const std::size_t i = p.find("[]");
  if (i == std::string::npos || c.st.elemAliases.empty() || i + 2 == p.size()) return {};
  auto it = c.st.elemAliases.find(p.substr(0, i + 2));
  if (it == c.st.elemAliases.end()) return {};
  const std::string rest = p.substr(i + 2);
  std::vector<std::string> out;
  out.reserve(it->second.size());
  for (const std::string& a : it->second) out.push_back(a + rest);
  return out;
}

void rememberAlt(checker& c, const std::string& p, const std::string& cand, const typ& t) {
  if (p.empty() || cand.empty()) return;
  std::vector<std::string> fields;
  auto collect = [&fields](const std::string& f) { fields.push_back(f); };
  eachChanField(c, p, t, collect);
  strSet seen;
  walkPtrChan(c, p, seen, 0, collect, t);
  for (const std::string& f : fields) {
    // A path reported outside p has no counterpart below cand. For p "a.q", cand "b" and f
    // "a.q.in.ch", the alternative is "b.in.ch".
    if (!f.starts_with(p)) continue;
    std::string alt = cand + f.substr(p.size());
    std::vector<std::string>& list = c.st.altFields[f];
    if (std::find(list.begin(), list.end(), alt) == list.end()) list.push_back(std::move(alt));
  }
}

void walkPtrChan(checker& c, const std::string& path, strSet& seen, int depth,
                 const std::function<void(const std::string&)>& op, const typ& t) {
  // Pointers to channels are wanted as well, because ptrChans reports them directly.
  const strSet reach = chanReaching(c, false);
  ptrChans(c, path, seen, depth, op, t, reach);
}

void mergeFields(checker& c, const std::string& d, const std::string& s, strSet& seen, int depth,
                 const typ& t) {
  // mergeWalk copies origins only for channels held by value, so structs that lead to nothing but
  // pointers to channels are left out.
  const strSet reach = chanReaching(c, true);
  mergeWalk(c, d, s, seen, depth, t, reach);
}

void mergeChanFrom(checker& c, const std::string& p, const std::vector<chanOrigin>& origins) {
  // Returning early also avoids an empty entry for p, which would stop moveOrigins from trying the
  // chased path.
  if (p.empty() || origins.empty()) return;
  std::vector<chanOrigin>& list = c.st.chanFrom[p];
  for (const chanOrigin& o : origins) {
    auto it = std::find_if(list.begin(), list.end(), [&o](const chanOrigin& e) {
      // Spent is no part of the identity: the same origin met again is not listed twice, and once
      // spent it stays spent.
      return e.Param == o.Param && e.Path == o.Path && e.Live == o.Live && e.Witness == o.Witness;
    });
    if (it == list.end()) {
      list.push_back(o);
    } else if (o.Spent) {
      it->Spent = true;
    }
  }
}

bool pointeeDead(checker& c, const std::string& p, const typ& t) {
  bool dead = false;
  eachChanField(c, p, t, [&](const std::string& f) {
    if (!dead && slotVacant(c, f)) dead = true;
  });
  return dead;
}

void sealPointee(checker& c, const std::string& p, bool dead, bool drop, const typ& t) {
  eachChanField(c, p, t, [&](const std::string& f) {
    // A vacant pointee wins over a dropped one, so channels are reopened only if no possible
    // target was vacant.
    if (dead) {
      maybeSpend(c, f);
    } else if (drop) {
      reopenSlot(c, f);
    }
  });
  // Which candidate p points at is unknown; its old pointee is none of them.
  if (drop && !dead) {
    c.st.binds.erase(p);
    dropCands(c, p);
  }
}

void forwardAlt(checker& c, const std::string& p, const std::string& cand, bool drop) {
  const auto [root, rest] = splitSlot(cand);
  // A candidate rooted in something other than a parameter means nothing to callers and is not
  // recorded.
  if (const std::optional<int> i = useParam(c, root)) addAlt(c, p, *i, rest, drop);
}

typ paramTyp(const qv::Fn* fn, int i) {
  if (fn == nullptr) return {};
  if (i < 0) return fn->Recv != nullptr ? typOf(fn->Recv->Type) : typ{};
  if (static_cast<std::size_t>(i) < fn->Params.size()) return typOf(fn->Params[i].Type);
  return {};
}

std::vector<std::string> altFieldsOf(const checker& c, const std::string& p) {
  if (p.empty() || c.st.altFields.empty()) return {};
  std::vector<std::string> out;
  if (auto it = c.st.altFields.find(p); it != c.st.altFields.end()) out = it->second;
  // Alternatives may be filed under the written path or under the slot it is bound to, so both
  // lists are joined. A path can appear twice, which does no harm to the tests and marks made from
  // it.
  if (const std::string ch = chase(c, p); ch != p) {
    if (auto it = c.st.altFields.find(ch); it != c.st.altFields.end()) {
      out.insert(out.end(), it->second.begin(), it->second.end());
    }
  }
  return out;
}

bool witnessVacant(checker& c, const std::string& w) {
  if (w.empty()) return false;
  if (vacantState(guardAt(c, w)) || nilPtrHop(c, w)) return true;
  // A candidate named through a pointer is the slot that pointer designates.
  const std::string ch = chase(c, w);
  return ch != w && (vacantState(guardAt(c, ch)) || nilPtrHop(c, ch));
}

std::vector<chanOrigin> moveOrigins(checker& c, const std::string& p) {
  if (c.st.chanFrom.empty()) return {};
  // Origins filed under p itself take precedence; the chased path is tried only if there are none.
  if (auto it = c.st.chanFrom.find(p); it != c.st.chanFrom.end()) {
    const std::vector<chanOrigin> list = it->second;
    return withUnmovedCarrier(c, p, list);
  }
  const std::string ch = chase(c, p);
  if (ch == p) return {};
  auto it = c.st.chanFrom.find(ch);
  if (it == c.st.chanFrom.end()) return {};
  const std::vector<chanOrigin> list = it->second;
  return withUnmovedCarrier(c, p, list);
}

bool altVacant(checker& c, const std::string& p) {
  if (!altGate(c, p)) return false;
  const std::string ch = chase(c, p);
  const auto [root, rest] = splitSlot(ch);
  const std::optional<int> carrier = carrierSlot(c, root, rest);
  for (const std::string& a : altFieldsOf(c, p)) {
    // The states of p and of the slot it is bound to are not judged here, only those of the other
    // candidates.
    if (a != p && a != ch && witnessVacant(c, a)) return true;
  }
  for (const chanOrigin& o : moveOrigins(c, p)) {
    // An origin counts as gone if it was spent when copied or if its witness has become vacant
    // since.
    if (!o.Spent && !witnessVacant(c, o.Witness)) continue;
    // The channel's own carrier slot is no other candidate.
    if (carrier && o.Param == *carrier && o.Path == rest) continue;
    return true;
  }
  return false;
}

bool noteAltMoves(checker& c, const std::string& p) {
  if (!altGate(c, p)) return false;
  markAltAt(c, p);
  const std::vector<chanOrigin> origins = moveOrigins(c, p);
  // With no origins to charge, the move is accounted for only if a pointer on the way was
  // re-pointed in this body.
  if (origins.empty()) return prefixRetargeted(c, p);
  const auto [root, rest] = splitSlot(chase(c, p));
  const std::optional<int> carrier = carrierSlot(c, root, rest);
  bool own = false;
  bool marked = false;
  for (const chanOrigin& o : origins) {
    if (carrier && o.Param == *carrier && o.Path == rest) {
      own = true;
      continue;
    }
    noteMove(c, o.Param, o.Path, true);
    markOriginSpent(c, o);
    marked = true;
  }
  // The caller may skip its own record only if another origin was charged, the channel's own
  // carrier was not among the origins, and a prefix was re-pointed. With only a mark in altMarked
  // the result is false, although the candidates were marked.
  return marked && !own && prefixRetargeted(c, p);
}

void markAltAt(checker& c, const std::string& p) {
  for (const std::string& a : altFieldsOf(c, p)) {
    maybeSpend(c, a);
    const auto [root, rest] = splitSlot(a);
    // A candidate that is itself carried by a parameter is noted directly. Otherwise its bindings
    // are followed once and the slot found there is tried.
    if (const std::optional<int> i = carrierSlot(c, root, rest)) {
      noteMove(c, *i, rest, true);
      continue;
    }
    const std::string ch = chase(c, a);
    if (ch == a) continue;
    const auto [croot, crest] = splitSlot(ch);
    if (const std::optional<int> i = carrierSlot(c, croot, crest)) noteMove(c, *i, crest, true);
  }
}

// The result is empty if there is no current function, the index is out of range, or the receiver
// or parameter has no name; markOriginSpent then does nothing.
std::string originSlot(const checker& c, const chanOrigin& o) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr) return {};
  std::string name;
  if (o.Param < 0) {
    if (f->Recv != nullptr) name = f->Recv->Name;
  } else if (static_cast<std::size_t>(o.Param) < f->Params.size()) {
    name = f->Params[o.Param].Name;
  }
  if (name.empty()) return {};
  return joinSlot(name, o.Path);
}

void markOriginSpent(checker& c, const chanOrigin& o) {
  if (const std::string s = originSlot(c, o); !s.empty()) maybeSpend(c, s);
}

void noteIndexElem(checker& c, const std::string& p, bool maybe) {
  if (p.empty() || p.find("[]") == std::string::npos) return;
  const indexAt at = indexSlot(c, p);
  // The tail must contain a ".", so a move of a whole element is not noted here.
  if (!at.ok || at.tail.find('.') == std::string::npos) return;
  // If the bindings lead out of any element, the channel belongs to another slot and the move is
  // not charged to the aggregate.
  if (const std::string ch = chase(c, p); ch == p || ch.find("[]") != std::string::npos) {
    noteMove(c, at.idx, at.tail, maybe);
  }
}

}  // namespace check::own
