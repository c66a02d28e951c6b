// What the storage resolver is told as a body runs: the slot paths a
// local's literal and its element stores put in, whether those are all of
// them, and the storages a slice or map local shares with others.
#include "check/resolve.h"

#include <algorithm>

#include "check/expr.h"
#include "check/let.h"
#include "check/lit_hold.h"
#include "check/lit_whole.h"
#include "check/own/cands.h"
#include "check/own/literals.h"
#include "check/own/open_structs.h"
#include "check/own/paths.h"
#include "check/paths.h"
#include "check/places.h"
#include "check/preds.h"
#include "check/ptr_binds.h"

namespace check {

namespace {

// Adds a slot path to a literal's target list once. Past the bound the
// list ends with "", which the resolver takes as unknown.
void addTarget(std::vector<std::string>& out, const std::string& p) {
  if (std::find(out.begin(), out.end(), p) != out.end()) return;
  if (out.size() >= maxItems) {
    if (out.back().empty()) return;
    out.push_back({});
    return;
  }
  out.push_back(p);
}

// The slot paths a literal's pointer element e may point at, into out: an
// address or a pointer's slot, each return of a call (none for fresh
// storage), "" for one nothing traces, which the resolver takes as unknown.
void elemTargets(checker& c, const qv::Expr* e, std::vector<std::string>& out, int hops) {
  if (qv::isa<qv::Call>(e) || qv::isa<qv::MethCall>(e)) {
    if (hops >= maxHops) {
      addTarget(out, {});
      return;
    }
    for (qv::Expr* src : returnedSrcs(c, const_cast<qv::Expr*>(e))) elemTargets(c, src, out, hops + 1);
    return;
  }
  const auto* a = qv::dyn<const qv::Addr>(e);
  const slot s = ptrSlot(a != nullptr ? a->X : e);
  // Another element nothing names (a nested literal of pointers): the
  // local's own block judges it, as the fresh storage it makes would be.
  if (s.ok) addTarget(out, s.path);
}

// A literal's pointer elements, one level of slices or maps down when the
// literal holds literals (pss := [][]*T{[]*T{p}}).
std::vector<std::string> litElemTargets(checker& c, const qv::Expr* x, bool nested) {
  std::vector<std::string> out;
  for (const qv::Expr* e : own::litElems(x)) {
    if (!nested) {
      elemTargets(c, e, out, 0);
    } else if (qv::isa<qv::SliceLit>(e) || qv::isa<qv::MapLit>(e)) {
      for (const qv::Expr* inner : own::litElems(e)) elemTargets(c, inner, out, 0);
    } else if (const auto* n = qv::dyn<const qv::Name>(e)) {
      if (auto l = c.st.litTargets.find(n->Name); l != c.st.litTargets.end()) {
        for (const std::string& t : l->second) addTarget(out, t);
      }
    }
  }
  return out;
}

}  // namespace

namespace {

// The literal targets of the slice or map of type t held at key (a
// variable, or a field path below one) given the value x.
void noteLitTargetsAt(checker& c, const std::string& name, const typ* t, const qv::Expr* x) {
  // A copy of a slice or map (or a part of one) shares its elements.
  const std::string from = copiedFrom(x);
  if (!from.empty() && from == name) return;
  const std::string inner = name + "[]";
  if (!from.empty() && (c.st.litTargets.contains(from) || c.st.litTargets.contains(from + "[]"))) {
    for (const std::string& suffix : {std::string(), std::string("[]")}) {
      if (auto l = c.st.litTargets.find(from + suffix); l != c.st.litTargets.end()) {
        std::vector<std::string> copy = l->second;
        c.st.litTargets[name + suffix] = std::move(copy);
      } else {
        c.st.litTargets.erase(name + suffix);
      }
    }
    return;
  }
  c.st.litTargets.erase(name);
  c.st.litTargets.erase(inner);
  if (c.st.curFn == nullptr || (!qv::isa<qv::SliceLit>(x) && !qv::isa<qv::MapLit>(x))) return;
  if (t == nullptr || t->elem == nullptr) return;
  const typ* elem = t->elem;
  if (elem->ptr) {
    if (std::vector<std::string> out = litElemTargets(c, x, false); !out.empty()) {
      c.st.litTargets[name] = std::move(out);
    }
    return;
  }
  if (elem->elem != nullptr && elem->elem->ptr) {
    if (std::vector<std::string> out = litElemTargets(c, x, true); !out.empty()) {
      c.st.litTargets[inner] = std::move(out);
    }
  }
  // Elements that are other variables' slices, maps or structs share
  // those variables' storage: an element path below them is the same
  // path below each (pss := [][]*T{ps}; pss[0][0] is ps[0]).
  if (!refers(c, *elem)) return;
  std::vector<std::string> shared;
  for (const qv::Expr* e : own::litElems(x)) {
    if (qv::isa<qv::SliceLit>(e) || qv::isa<qv::MapLit>(e)) continue;
    if (const slot s = ptrSlot(e); s.ok) addTarget(shared, s.path);
  }
  if (!shared.empty()) c.st.litTargets[name] = std::move(shared);
}

}  // namespace

std::string ownField(const checker& c, const qv::Expr* target) {
  if (!qv::isa<qv::Select>(target)) return {};
  const slot s = ptrSlot(target);
  if (!s.ok) return {};
  const auto [head, rest] = own::splitHead(s.path);
  // Only a field held by value is the local's own: through a pointer the
  // slot is another's.
  if (rest.find('[') != std::string::npos) return {};
  auto v = c.st.vars.find(head);
  if (v == c.st.vars.end() || v->second.ptr || own::pathCrossesPtr(c, head, rest)) return {};
  return s.path;
}

void noteLitTargets(checker& c, const std::string& name, const qv::Expr* x) {
  auto v = c.st.vars.find(name);
  noteLitTargetsAt(c, name, v != c.st.vars.end() ? &v->second : nullptr, x);
}

namespace {

// The fields of locals a store into target gives a value: the local's own
// field, replaced when the store is at the holder's block (here); through
// a pointer, the field of each local it may point at, none of them
// replaced (cl.dsts for hp.dsts with hp = cl; hp's own for the storage an
// untraced hp was given).
std::vector<std::string> fieldKeys(checker& c, const qv::Expr* target, bool& here) {
  std::vector<std::string> keys;
  here = false;
  if (std::string key = ownField(c, target); !key.empty()) {
    here = declDepthOf(c, own::splitHead(key).first) >= c.st.blockDepth;
    keys.push_back(std::move(key));
  } else if (const auto* sel = qv::dyn<const qv::Select>(target); sel != nullptr && sel->Ptr) {
    if (const slot base = ptrSlot(sel->X); base.ok) {
      for (const storage& to : pointeeOfName(c, base.path).items) {
        if (to.kind != storeKind::local || to.path.find('[') != std::string::npos) continue;
        keys.push_back(own::joinSlot(own::joinSlot(to.root, to.path), std::string(sel->Name)));
      }
    }
  }
  return keys;
}

}  // namespace

void noteFieldLitTargets(checker& c, const qv::Expr* target, const qv::Expr* x, const typ& t) {
  bool here = false;
  const std::vector<std::string> keys = fieldKeys(c, target, here);
  for (const std::string& key : keys) {
    // What the field was given before stays among the targets unless
    // this store replaces it on every path.
    std::vector<std::pair<std::string, std::vector<std::string>>> before;
    if (!here) {
      for (const std::string& k : {key, key + "[]"}) {
        if (auto l = c.st.litTargets.find(k); l != c.st.litTargets.end()) before.emplace_back(k, l->second);
      }
    }
    noteLitTargetsAt(c, key, &t, x);
    for (const auto& [k, list] : before) {
      for (const std::string& p : list) addTarget(c.st.litTargets[k], p);
    }
  }
}

namespace {

// The keys of m that begin with prefix, in order.
template <class V>
std::vector<std::string> keysUnder(const strMap<V>& m, const std::string& prefix) {
  std::vector<std::string> out;
  for (auto it = m.lower_bound(prefix); it != m.end() && it->first.starts_with(prefix); ++it) out.push_back(it->first);
  return out;
}

// The slice and map fields of s, the struct of the type named name, nested
// structs walked through by value, as paths below it ("list",
// "in.items"). A field's path is made only for an aggregate or a struct
// walked into.
void aggFields(const checker& c, const qv::Struct* s, std::string_view name, const std::string& at,
               const own::openStructs* open, std::vector<std::string>& out) {
  const own::openStructs here{name, open};
  for (const qv::Field& f : s->Fields) {
    if (f.Type == nullptr) continue;
    const typ ft = typOf(f.Type);
    if (ft.ptr) continue;
    auto path = [&] { return at.empty() ? std::string(f.Name) : at + "." + std::string(f.Name); };
    if (aggregate(ft)) {
      out.push_back(path());
    } else if (const qv::Struct* inner = valueStruct(c, ft); inner != nullptr && !own::isOpen(&here, ft.name)) {
      aggFields(c, inner, ft.name, path(), &here, out);
    }
  }
}

// The pointer fields below dst, given a copy of src, hold what the
// source's were known to hold, and nothing known besides: at the holder's
// own block in place of what they held, in a deeper one beside it, so a
// field known on one side only is known no more. A source whose fields a
// read would not trust hands on nothing.
void copyFieldHeld(checker& c, const std::string& dst, const std::string& src) {
  const std::string dstRoot = own::splitHead(dst).first;
  if (!c.st.zeroHeld.empty()) c.st.zeroHeld.erase(dstRoot);
  if (c.st.fieldHeld.empty()) return;
  const std::string from = src + ".";
  const std::string to = dst + ".";
  strMap<int> copied;
  if (fieldHeldKnown(c, own::splitHead(src).first)) {
    for (const std::string& k : keysUnder(c.st.fieldHeld, from)) copied[to + k.substr(from.size())] = c.st.fieldHeld[k];
  }
  if (declDepthOf(c, dstRoot) < c.st.blockDepth) {
    for (auto it = copied.begin(); it != copied.end();) {
      auto old = c.st.fieldHeld.find(it->first);
      if (old == c.st.fieldHeld.end()) {
        it = copied.erase(it);
      } else {
        it->second = std::max(it->second, old->second);
        ++it;
      }
    }
  }
  for (const std::string& k : keysUnder(c.st.fieldHeld, to)) c.st.fieldHeld.erase(k);
  c.st.fieldHeld.merge(copied);
}

}  // namespace

void copyFieldNotes(checker& c, const std::string& dst, const std::string& src, const typ& t) {
  if (dst.empty() || src.empty() || dst == src) return;
  const std::string from = src + ".";
  const std::string to = dst + ".";
  const std::vector<std::string> targets = keysUnder(c.st.litTargets, from);
  const std::vector<std::string> shared = keysUnder(c.st.aggShares, from);
  // At the holder's own block the copy replaces what its fields were
  // given; in a deeper one it adds to it.
  if (declDepthOf(c, own::splitHead(dst).first) >= c.st.blockDepth) {
    for (const std::string& k : keysUnder(c.st.litTargets, to)) c.st.litTargets.erase(k);
    for (const std::string& k : keysUnder(c.st.aggShares, to)) c.st.aggShares.erase(k);
  }
  copyFieldHeld(c, dst, src);
  // Its pointer fields point where the source's were given to.
  if (!c.st.ptrGiven.empty()) {
    for (const std::string& k : keysUnder(c.st.ptrGiven, from)) {
      const std::vector<std::string> list = c.st.ptrGiven[k];
      for (const std::string& p : list) addTarget(c.st.ptrGiven[to + k.substr(from.size())], p);
    }
  }
  for (const std::string& k : targets) {
    const std::vector<std::string> list = c.st.litTargets[k];
    for (const std::string& p : list) addTarget(c.st.litTargets[to + k.substr(from.size())], p);
  }
  // The copy's slice and map fields share the elements of the source's:
  // each field those of the same field of the source, and what that one
  // shares in turn.
  for (const std::string& k : shared) addTarget(c.st.aggShares[to + k.substr(from.size())], k);
  std::vector<std::string> fields;
  if (const qv::Struct* st = valueStruct(c, t)) aggFields(c, st, t.name, {}, nullptr, fields);
  for (const std::string& f : fields) addTarget(c.st.aggShares[to + f], from + f);
}

void noteLitWhole(checker& c, const std::string& name, const qv::Expr* x) {
  c.st.litWhole.erase(name);
  if (c.st.curFn == nullptr) return;
  // A copy or window of a whole local shares its storage and its targets,
  // whole as long as the local is, from the same loop round.
  if (const std::string from = copiedFrom(x); !from.empty() && from != name) {
    if (auto w = c.st.litWhole.find(from); w != c.st.litWhole.end() && c.st.litTargets.contains(name)) {
      c.st.litWhole[name] = w->second;
    }
    return;
  }
  if (!qv::isa<qv::SliceLit>(x) && !qv::isa<qv::MapLit>(x)) return;
  auto v = c.st.vars.find(name);
  if (v == c.st.vars.end() || v->second.elem == nullptr || !v->second.elem->ptr) return;
  auto l = c.st.litTargets.find(name);
  const std::vector<const qv::Expr*> elems = own::litElems(x);
  if (elems.empty() || l == c.st.litTargets.end()) return;
  for (const qv::Expr* e : elems) {
    if (!tracedElem(e).ok) return;
  }
  if (std::find(l->second.begin(), l->second.end(), std::string()) != l->second.end()) return;
  c.st.litWhole[name] = c.loopNesting;
}

void noteLitStore(checker& c, const qv::Expr* target, const qv::Expr* value) {
  const auto* i = qv::dyn<const qv::Index>(target);
  const std::string root = i != nullptr ? copiedFrom(i->X) : std::string();
  if (root.empty()) return;
  // A store through a copy or a window is a store into each local sharing
  // the storage.
  const slot s = tracedElem(value);
  bool lost = !s.ok;
  const std::vector<std::string> group = litGroup(c, root);
  for (const std::string& g : group) {
    std::vector<std::string>& list = c.st.litTargets[g];
    if (s.ok) addTarget(list, s.path);
    if (list.empty() || list.back().empty()) lost = true;
  }
  if (lost) loseWhole(c, root);
}

namespace {

// The storages whose elements the slice or map value x shares, into out:
// a variable, a window of one, an element or field holding one, each
// argument a call hands back; "" for a call followed past the bound.
void shareSources(checker& c, qv::Expr* x, std::vector<std::string>& out, int hops) {
  if (x == nullptr) return;
  switch (x->kind) {
    case qv::EK::Freezed: shareSources(c, qv::as<qv::Freezed>(x)->X, out, hops); return;
    case qv::EK::SliceExpr: shareSources(c, qv::as<qv::SliceExpr>(x)->X, out, hops); return;
    case qv::EK::Call:
    case qv::EK::MethCall:
      if (hops >= maxHops) {
        addTarget(out, {});
        return;
      }
      for (qv::Expr* src : returnedSrcs(c, x)) shareSources(c, src, out, hops + 1);
      return;
    case qv::EK::Name:
    case qv::EK::Index:
    case qv::EK::Select:
      if (const slot s = ptrSlot(x); s.ok && c.st.vars.contains(own::splitHead(s.path).first)) addTarget(out, s.path);
      return;
    default: return;
  }
}

// The slice or map at name (a variable, or a field path below a local)
// given the value x; here: the value replaces what it shared, as at the
// holder's own block, where in a deeper one it does only on this path.
void noteSharesAt(checker& c, const std::string& name, bool here, qv::Expr* x) {
  std::vector<std::string> from;
  shareSources(c, x, from, 0);
  std::erase(from, name);
  auto it = c.st.aggShares.find(name);
  if (it == c.st.aggShares.end()) {
    if (!from.empty()) c.st.aggShares[name] = std::move(from);
    return;
  }
  if (here) it->second.clear();
  for (const std::string& s : from) addTarget(it->second, s);
  if (it->second.empty()) c.st.aggShares.erase(it);
}

}  // namespace

void noteShares(checker& c, const std::string& name, qv::Expr* x) {
  if (c.st.curFn == nullptr) return;
  auto v = c.st.vars.find(name);
  if (v == c.st.vars.end() || v->second.ptr || !aggregate(v->second)) return;
  noteSharesAt(c, name, declDepthOf(c, name) >= c.st.blockDepth, x);
}

void noteResultShares(checker& c, const std::string& name, qv::Expr* x) {
  if (c.st.curFn == nullptr || x == nullptr) return;
  const qv::Fn* fn = resultFn(c, x);
  if (fn == nullptr || fn->Extern || c.pkg.unsettled(fn)) return;
  const qv::Summary* running = c.pkg.runningSummary(fn);
  const qv::Summary& s = running != nullptr ? *running : fn->sum();
  if (s.RetWide) return;
  const std::vector<qv::Expr*>* args = nullptr;
  if (auto* k = qv::dyn<qv::Call>(x)) args = &k->Args;
  if (auto* m = qv::dyn<qv::MethCall>(x)) args = &m->Args;
  if (args == nullptr) return;
  // Copied: a share followed may check another body.
  const std::vector<qv::RetOwner> owners = s.RetOwners;
  for (const qv::RetOwner& o : owners) {
    if (o.Param < 0 || static_cast<std::size_t>(o.Param) >= args->size()) continue;
    noteSharesAt(c, name + "." + o.Field, declDepthOf(c, name) >= c.st.blockDepth,
                 (*args)[static_cast<std::size_t>(o.Param)]);
  }
}

void noteFieldShares(checker& c, const qv::Expr* target, qv::Expr* x, const typ& t) {
  if (c.st.curFn == nullptr || t.ptr || !aggregate(t)) return;
  bool here = false;
  for (const std::string& key : fieldKeys(c, target, here)) {
    noteSharesAt(c, key, here, x);
  }
}

namespace {

// The untraced local pointers the pointer value x stands for: itself, the
// pointers the slot it is read from was given, or through a call what
// the call hands back.
void givenRoots(checker& c, const qv::Expr* x, std::vector<std::string>& out, int depth) {
  if (x == nullptr || depth > 2) return;
  if (isCallish(x)) {
    if (const auto* o = qv::dyn<const qv::OrReturn>(x)) x = o->X;
    for (qv::Expr* s : returnedSrcs(c, const_cast<qv::Expr*>(x))) givenRoots(c, s, out, depth + 1);
    return;
  }
  const slot s = ptrSlot(x);
  if (!s.ok || s.path.empty()) return;
  const auto* n = qv::dyn<const qv::Name>(x);
  if (n != nullptr) {
    auto v = c.st.vars.find(n->Name);
    if (v == c.st.vars.end() || !v->second.ptr || paramOrRecv(c, n->Name)) return;
    // A traced pointer hands on its binding or candidates instead.
    if (auto b = c.st.binds.find(n->Name); b != c.st.binds.end() && !b->second.slot.empty()) return;
    if (own::slotsOf(c, n->Name).any()) return;
  }
  // The pointers x was given stand for it, so that a chain of copies is
  // one step long; a variable given none is its own.
  if (auto g = c.st.ptrGiven.find(s.path); g != c.st.ptrGiven.end() && !g->second.empty()) {
    for (const std::string& r : g->second) addTarget(out, r);
  } else if (n != nullptr) {
    addTarget(out, n->Name);
  }
}

}  // namespace

void notePtrGiven(checker& c, const std::string& key, const qv::Expr* x, bool replaced) {
  if (key.empty() || c.st.curFn == nullptr || x == nullptr) return;
  if (!qv::isa<qv::Name>(x) && c.st.ptrGiven.empty() && !isCallish(x)) return;
  std::vector<std::string> roots;
  givenRoots(c, x, roots, 0);
  std::erase(roots, key);
  if (roots.empty()) return;
  // A variable given its first keeps what it held before, untraced too.
  const bool first = !c.st.ptrGiven.contains(key);
  std::vector<std::string>& list = c.st.ptrGiven[key];
  if (replaced && first && c.st.vars.contains(key) && !c.st.binds.contains(key) && !own::slotsOf(c, key).any()) {
    addTarget(list, key);
  }
  for (std::string& r : roots) addTarget(list, std::move(r));
}

void noteFieldHeld(checker& c, qv::Expr* target, qv::Expr* x, const val& v, bool mayBe) {
  if (c.st.curFn == nullptr || !qv::isa<qv::Select>(target) || !intoOwnFields(target)) return;
  const std::string root = rootName(target);
  auto var = c.st.vars.find(root);
  if (var == c.st.vars.end() || var->second.ptr || paramOrRecv(c, root)) return;
  const slot at = ptrSlot(target);
  if (!at.ok) return;
  // Storage that is not the call's own outlives every block of it.
  int d = -1;
  if (v.local || v.life > 0) d = rootsOf(c, x, true).deepest();
  // At the holder's own block the store replaces what the field held; in
  // a deeper one it may hold either.
  const bool ownBlock = !mayBe && declDepthOf(c, root) >= c.st.blockDepth;
  if (auto it = c.st.fieldHeld.find(at.path); it != c.st.fieldHeld.end()) {
    it->second = ownBlock ? d : std::max(it->second, d);
    return;
  }
  // No store noted what the field held before (a struct given by a call,
  // say): in a deeper block it may still hold that on the other paths, as
  // the resolver gives it before this store. A zero struct's holds nothing,
  // while no other pointer may have written it.
  if (!ownBlock && (!c.st.zeroHeld.contains(root) || designatedElsewhere(c, root))) {
    d = std::max(d, rootsOf(c, target, true).deepest());
  }
  c.st.fieldHeld.emplace(at.path, d);
}

void eraseFieldHeld(checker& c, const std::string& path) {
  if (path.empty()) return;
  if (!c.st.zeroHeld.empty()) c.st.zeroHeld.erase(own::splitHead(path).first);
  if (c.st.fieldHeld.empty()) return;
  for (const std::string& k : keysUnder(c.st.fieldHeld, path + ".")) c.st.fieldHeld.erase(k);
}

}  // namespace check
