/*
 * Works out where a value, or what a pointer points at, may live: with the caller, in a local, in
 * an arena, in fresh storage, or somewhere unknown. The free functions start a walk over an
 * expression or slot path and return the storageSet it gathers. Inside the walk, place follows
 * storage and pointeeExpr follows pointers, and each hands over to the other at dereferences and
 * address-ofs. What cannot be traced is added as unknown, so a caller has to ask for that before
 * relying on the other items. The answers rest on the bindings, literal notes and field records in
 * c.st, and hold for the point of the check at which they are asked.
 */
#include "check/resolve.h"

#include <algorithm>
#include <limits>

#include "check/expr.h"
#include "check/lit_hold.h"
#include "check/lit_whole.h"
#include "check/own/cands.h"
#include "check/own/literals.h"
#include "check/own/paths.h"
#include "check/paths.h"
#include "check/places.h"
#include "check/preds.h"
#include "check/ptr_binds.h"
#include "check/resolve_walk.h"

namespace check {

int declDepthOf(const checker& c, const std::string& name) {
  auto it = c.st.declDepth.find(name);
  return it != c.st.declDepth.end() ? it->second : 0;
}

// An element &v gives the slot of v and an element p the slot of p; null and call results have
// none, which litSeqElems turns into unknown.
slot tracedElem(const qv::Expr* e) {
  if (e == nullptr || qv::isa<qv::Call>(e) || qv::isa<qv::MethCall>(e)) return {};
  const auto* a = qv::dyn<const qv::Addr>(e);
  return ptrSlot(a != nullptr ? a->X : e);
}

bool paramOrRecv(const checker& c, const std::string& name) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr) return false;
  if ((f->Recv == nullptr || f->Recv->Name != name) && paramIndex(c, name) < 0) return false;
  return !paramHidden(c, name);
}

bool designatedElsewhere(const checker& c, const std::string& root) { return c.st.addressed.contains(root); }

// Just the last entry of loopNotes is asked: a root noted in an earlier entry alone still gives
// false.
bool fieldHeldKnown(const checker& c, const std::string& root) {
  if (designatedElsewhere(c, root)) return false;
  return c.st.loopNotes.empty() || c.st.loopNotes.back().contains(root);
}

bool paramHidden(const checker& c, const std::string& name) {
  // Only once a local took a parameter's name may declDepth hide one.
  if (!c.st.paramShadowed) return false;
  // No depth, or depth 0, leaves the name to the parameter; any other depth belongs to a local
  // that took it.
  auto d = c.st.declDepth.find(name);
  return d != c.st.declDepth.end() && d->second != 0;
}

namespace detail {

// Finds what the pointer x points at, with rest as the path below the pointee. An address-of needs
// no binding: &v.f with rest "g" is the place of v.f extended by "g". Calls go through the
// callee's summary, and other expressions need a slot to be looked up by. A null expression counts
// as unknown.
void walk::pointeeExpr(qv::Expr* x, const std::string& rest, int hops, bool own) {
  if (full || x == nullptr) {
    if (x == nullptr) unknown();
    return;
  }
  if (auto* a = qv::dyn<qv::Addr>(x)) {
    place(a->X, rest, hops);
    return;
  }
  if (qv::isa<qv::Call>(x) || qv::isa<qv::MethCall>(x)) {
    ofCall(x, rest, hops, own);
    return;
  }
  // A window points into the elements of what it windows, and an element
  // of a window is one of those.
  if (auto* w = qv::dyn<qv::SliceExpr>(x)) {
    pointeeExpr(w->X, rest, hops, own);
    return;
  }
  // Windows of windows are peeled down to the sequence beneath: xs[1:5][0:2][0] is looked up under
  // "xs[]". When that has no slot, the general lookup below still gets its turn.
  if (auto* i = qv::dyn<qv::Index>(x); i != nullptr && qv::isa<qv::SliceExpr>(i->X)) {
    qv::Expr* base = i->X;
    while (auto* w = qv::dyn<qv::SliceExpr>(base)) base = w->X;
    if (const slot s = ptrSlot(base); s.ok) {
      pointee(s.path + "[]", rest, hops, own);
      return;
    }
  }
  if (const slot s = ptrSlot(x); s.ok) {
    pointee(s.path, rest, hops, own);
    return;
  }
  unknown();
}

void walk::place(qv::Expr* x, const std::string& rest, int hops) {
  if (full || x == nullptr) {
    if (x == nullptr) unknown();
    return;
  }
  switch (x->kind) {
    case qv::EK::Name: {
      const std::string& n = qv::as<qv::Name>(x)->Name;
      if (!c.st.vars.contains(n)) {
        unknown();
        return;
      }
      slotOfVar(n, rest, hops);
      return;
    }
    case qv::EK::Select: {
      auto* s = qv::as<qv::Select>(x);
      const std::string field = joined(std::string(s->Name), rest);
      // Through a pointer the field lives in the pointee, not in the variable holding the pointer,
      // so the walk changes over to pointeeExpr.
      if (s->Ptr) {
        pointeeExpr(s->X, field, hops, true);
      } else {
        place(s->X, field, hops);
      }
      return;
    }
    case qv::EK::Deref: pointeeExpr(qv::as<qv::Deref>(x)->X, rest, hops, true); return;
    // An element lives in what the sequence refers to, not in the variable: xs[i].f asks for the
    // pointee of xs at "[].f".
    case qv::EK::Index: pointeeExpr(qv::as<qv::Index>(x)->X, joined("[]", rest), hops, true); return;
    case qv::EK::Addr: place(qv::as<qv::Addr>(x)->X, rest, hops); return;
    default: unknown(); return;
  }
}

// The local entry is added for any named holder, so a pointer parameter yields both the caller's
// storage and its own slot. With once, a recorded place of life -1, the caller's, is added too.
void walk::holder(const std::string& name, bool once) {
  if (name.empty()) {
    unknown();
    return;
  }
  if (pointerParam(c, name)) caller(name, {});
  if (once) {
    if (auto p = c.st.places.find(name); p != c.st.places.end() && p->second.life == -1) placeOf(name, {});
  }
  local(name, {});
}

// Tries the most exact sources first and falls back to the root itself as a local. Bindings and
// literals are tried in a separate set, so an empty or unknown attempt is dropped without spoiling
// the result.
void walk::rootOf(const qv::Expr* x, const std::string& root) {
  // A pointer variable a binding traces: what it points at.
  if (qv::isa<qv::Name>(x) && isPtrVar(root) && !paramOrRecv(c, root) && traced(root)) {
    walk given{c, {}};
    given.pointee(root, {}, 1);
    if (!given.out.items.empty() && !given.out.unknown()) {
      for (storage& t : given.out.items) add(std::move(t));
      return;
    }
  }
  // A pointer element of a local's whole literal: what the literal and
  // the element stores put in.
  if (const auto* e = qv::dyn<const qv::Index>(x); e != nullptr && !paramOrRecv(c, root)) {
    if (e->Type != nullptr && e->Type->Ptr && !copiedFrom(e->X).empty()) {
      storageSet given = litSeqElems(c, e->X);
      if (!given.items.empty() && !given.unknown()) {
        for (storage& t : given.items) add(std::move(t));
        return;
      }
    }
  }
  const slot s = ptrSlot(x);
  if (s.ok && qv::isa<qv::Select>(x) && s.path.find('[') == std::string::npos && !isPtrVar(root) &&
      !paramOrRecv(c, root) && !designatedElsewhere(c, root)) {
    // s.path starts with the root and one separator: "v.a.b" with root "v" leaves "a.b".
    const std::string rest = s.path.substr(root.size() + 1);
    // A pointer field whose every store is known: the deepest block of
    // what they pointed at.
    if (auto f = c.st.fieldHeld.empty() || !fieldHeldKnown(c, root) ? c.st.fieldHeld.end()
                                                                     : c.st.fieldHeld.find(s.path);
        f != c.st.fieldHeld.end()) {
      // A record decides alone, even as unknown; the bindings below are not tried. The maximum
      // stands for unknown, a negative value for fresh storage, anything else for a block depth:
      // -1 gives fresh at depth 0, and 3 gives a local at depth 3.
      if (f->second == std::numeric_limits<int>::max()) {
        unknown();
      } else {
        storage held;
        held.kind = f->second < 0 ? storeKind::fresh : storeKind::local;
        held.root = root;
        held.path = rest;
        held.depth = std::max(f->second, 0);
        add(std::move(held));
      }
      return;
    }
    walk given{c, {}};
    if (own::pathCrossesPtr(c, root, rest)) {
      given.pointee(s.path, {}, 1);
    } else if (const std::optional<typ> t = valueType(c, x); t && !t->ptr && isStruct(c, *t)) {
      // A struct held by value: where each of its pointer fields points.
      std::vector<std::string> ptrs;
      // On false the list may be incomplete, so none of it is used and the root stands in.
      if (ptrFields(*t, s.path, ptrs, 0)) {
        for (const std::string& p : ptrs) given.pointee(p, {}, 1);
      }
    }
    if (!given.out.items.empty() && !given.out.unknown()) {
      for (storage& t : given.out.items) add(std::move(t));
      return;
    }
  }
  local(root, {});
}

// Collects the paths of the pointer fields, going into structs held by value: "v.in.p" for p
// inside in. Pointers are listed but not entered. False means the list cannot be complete: a
// slice, map or interface field, an unknown struct, or nesting beyond five levels. out may then
// hold some paths already.
bool walk::ptrFields(const typ& t, const std::string& path, std::vector<std::string>& out, int depth) const {
  const qv::Struct* st = own::structOf(c, own::structKey(t));
  if (st == nullptr || depth > 4) return false;
  for (const qv::Field& f : st->Fields) {
    if (f.Type == nullptr) return false;
    const typ ft = typOf(f.Type);
    const std::string at = path + "." + std::string(f.Name);
    if (ft.ptr) {
      out.push_back(at);
    } else if (ft.elem || ft.key || ft.iface) {
      return false;
    } else if (isStruct(c, ft) && !ptrFields(ft, at, out, depth + 1)) {
      return false;
    }
  }
  return true;
}

// A binding to the name's own slot does not count, as it tells nothing about where the pointer
// leads.
bool walk::traced(const std::string& name) const {
  if (own::slotsOf(c, name).any()) return true;
  auto b = c.st.binds.find(name);
  return b != c.st.binds.end() && !b->second.chanBorrow && !b->second.slot.empty() && b->second.slot != name;
}

// A path that stays inside the variable, such as a.b through inline fields, is the local's own
// storage. One with an element or a pointer on the way is resolved as a slot path.
void walk::slotOfVar(const std::string& n, const std::string& rest, int hops) {
  if (rest.empty() || rest.find('[') == std::string::npos) {
    if (!own::pathCrossesPtr(c, n, rest)) {
      local(n, rest);
      return;
    }
  }
  slotPath(joined(n, rest), hops, true);
}

}  // namespace detail

using detail::joined;
using detail::walk;

// -1 is the receiver, 0 and up a parameter, -3 neither. A local that took the name is not
// considered here; paramOrRecv does that.
int paramNo(const checker& c, const std::string& name) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr) return -3;
  if (f->Recv != nullptr && f->Recv->Name == name) return -1;
  const int i = paramIndex(c, name);
  return i >= 0 ? i : -3;
}

// Unknown storage counts as the caller's, so true is no proof that the caller owns it; unknown()
// tells the two apart.
bool storageSet::caller() const {
  return std::any_of(items.begin(), items.end(),
                     [](const storage& s) { return s.kind == storeKind::caller || s.kind == storeKind::unknown; });
}

bool storageSet::unknown() const {
  return std::any_of(items.begin(), items.end(), [](const storage& s) { return s.kind == storeKind::unknown; });
}

// Depths 3 and 1 give 1. Unknown items are passed over and -1 means no local or arena was found,
// so ask unknown() separately.
int storageSet::shallowest() const {
  int d = -1;
  for (const storage& s : items) {
    if (s.kind != storeKind::local && s.kind != storeKind::arena) continue;
    if (d < 0 || s.depth < d) d = s.depth;
  }
  return d;
}

// Unlike shallowest, one unknown item decides the result: the maximum compares deeper than any
// block. Depths 3 and 1 give 3, and a set without locals or arenas gives -1.
int storageSet::deepest() const {
  int d = -1;
  for (const storage& s : items) {
    if (s.kind == storeKind::unknown) return std::numeric_limits<int>::max();
    if (s.kind != storeKind::local && s.kind != storeKind::arena) continue;
    d = std::max(d, s.depth);
  }
  return d;
}

// Each root once, in the order first met. A local without a root, as slotOfLife makes for 0, is
// left out.
std::vector<std::string> storageSet::localRoots() const {
  std::vector<std::string> out;
  for (const storage& s : items) {
    if (s.kind != storeKind::local || s.root.empty()) continue;
    if (std::find(out.begin(), out.end(), s.root) == out.end()) out.push_back(s.root);
  }
  return out;
}


// The literal's notes count only at the loop nesting they were made at; at another nesting the
// answer is unknown. An empty target marks an element that could not be traced, and makes the
// whole result unknown.
storageSet litElemsOf(checker& c, const std::string& name) {
  walk w{c, {}};
  auto whole = c.st.litWhole.find(name);
  auto l = c.st.litTargets.find(name);
  if (whole == c.st.litWhole.end() || whole->second != c.loopNesting || l == c.st.litTargets.end()) {
    w.unknown();
    return std::move(w.out);
  }
  const std::vector<std::string> list = l->second;
  for (const std::string& t : list) {
    if (t.empty()) {
      w.unknown();
      break;
    }
    w.slotPath(t, 1);
  }
  return std::move(w.out);
}

// Reads a literal directly, and for any other expression the notes of the variable it was copied
// from. An empty literal gives unknown rather than an empty set, and the first element without a
// slot ends the walk as unknown.
storageSet litSeqElems(checker& c, const qv::Expr* x) {
  if (!qv::isa<qv::SliceLit>(x) && !qv::isa<qv::MapLit>(x)) {
    const std::string root = copiedFrom(x);
    if (!root.empty()) return litElemsOf(c, root);
    walk w{c, {}};
    w.unknown();
    return std::move(w.out);
  }
  walk w{c, {}};
  const std::vector<const qv::Expr*> elems = own::litElems(x);
  if (elems.empty()) w.unknown();
  for (const qv::Expr* e : elems) {
    const slot s = tracedElem(e);
    if (!s.ok) {
      w.unknown();
      break;
    }
    w.slotPath(s.path, 1);
  }
  return std::move(w.out);
}

// Succeeds only when every item is the caller's with a known owner, and there is at least one. The
// first owner goes to aref, the others as bits to more: parameters 0, 2, 0 give aref 0 and the bit
// of 2. On false both may be partly filled.
bool callerOwners(const storageSet& to, int& aref, std::uint64_t& more) {
  aref = -1;
  more = 0;
  for (const storage& s : to.items) {
    if (s.kind != storeKind::caller || s.param < -1) return false;
    // The receiver becomes -2 because -1 in aref means no owner yet.
    const int r = s.param == -1 ? -2 : s.param;
    if (aref == -1) {
      aref = r;
    } else if (r != aref) {
      more |= ownerBit(r);
    }
  }
  return aref != -1;
}


storageSet elemsOfName(checker& c, const std::string& name) {
  walk w{c, {}};
  w.pointee(name, "[]", 0, true);
  return std::move(w.out);
}

// True for v.a.b with inline fields. False for v itself, for a selection through a pointer, for a
// chain based on an element or call, and for 64 or more selections.
bool intoOwnFields(const qv::Expr* target) {
  const qv::Expr* x = target;
  for (int depth = 0; x != nullptr && depth < 64; ++depth) {
    if (const auto* s = qv::dyn<const qv::Select>(x)) {
      if (s->Ptr) return false;
      x = s->X;
      continue;
    }
    return x != target && qv::isa<qv::Name>(x);
  }
  return false;
}

// An empty root makes the result unknown, by holder's rule.
storageSet withHolder(checker& c, storageSet to, const std::string& root, bool once) {
  walk w{c, {}};
  for (storage& s : to.items) w.add(std::move(s));
  w.holder(root, once);
  return std::move(w.out);
}

storageSet storageOf(checker& c, qv::Expr* x) {
  walk w{c, {}};
  w.place(x, {}, 0);
  return std::move(w.out);
}

// For a pointer variable p this gives what p points at, where storageOf gives p's own storage. For
// &v it gives the storage of v.
storageSet pointeeOf(checker& c, qv::Expr* x) {
  walk w{c, {}};
  w.pointeeExpr(x, {}, 0);
  return std::move(w.out);
}

storageSet pointeeOfName(checker& c, const std::string& name) {
  walk w{c, {}};
  w.pointee(name, {}, 0);
  return std::move(w.out);
}

storageSet slotOfLife(checker& c, int L) {
  walk w{c, {}};
  storage s;
  if (L == -1) {
    s.kind = storeKind::caller;
  } else if (L == 0) {
    s.kind = storeKind::local;
  } else {
    s.kind = storeKind::arena;
    s.life = L;
    s.depth = lifeDepthOf(c, L);
  }
  w.add(std::move(s));
  return std::move(w.out);
}

// Goes through calls level by level: an expression with a root is settled, and one without is
// replaced by the sources its call may return. Too many levels or expressions give unknown. An
// expression with neither root nor sources adds nothing, so the set can be empty.
storageSet rootsOf(checker& c, qv::Expr* x, bool calls) {
  walk w{c, {}};
  // Expressions looked at while following calls' return sources.
  constexpr std::size_t maxSources = 64;
  std::vector<qv::Expr*> level{x};
  std::size_t seen = 0;
  for (int depth = 0; !level.empty() && !w.full; ++depth) {
    if (depth > maxHops) {
      w.unknown();
      break;
    }
    std::vector<qv::Expr*> next;
    for (qv::Expr* e : level) {
      if (e == nullptr) continue;
      if (++seen > maxSources) {
        w.unknown();
        break;
      }
      if (std::string r = rootName(e); !r.empty()) {
        w.rootOf(e, r);
        continue;
      }
      if (!calls) continue;
      // A field of a call's result lives where the result does.
      if (const baseAt b = addrBase(e); b.crossed && b.base != nullptr) {
        for (qv::Expr* s : returnedSrcs(c, b.base)) next.push_back(fieldExpr(c.arena, s, b.path));
        continue;
      }
      for (qv::Expr* s : returnedSrcs(c, e)) next.push_back(s);
    }
    level = std::move(next);
  }
  return std::move(w.out);
}

// ptr tells whether path starts in what x points at or in x itself. It matters only for paths
// without elements.
storageSet storageBelow(checker& c, qv::Expr* x, const std::string& path, bool ptr) {
  walk w{c, {}};
  const std::size_t at = path.find("[]");
  if (at == std::string::npos) {
    if (ptr) {
      w.pointeeExpr(x, path, 0, true);
    } else {
      w.place(x, path, 0);
    }
    return std::move(w.out);
  }
  // Into the elements of the container at the fields before "[]": its
  // slot, as an element store names it.
  const std::string fields = path.substr(0, at);
  qv::Expr* base = x;
  if (auto* a = qv::dyn<qv::Addr>(x)) base = a->X;
  // A window's elements are those of what it windows.
  if (fields.empty()) {
    while (auto* w = qv::dyn<qv::SliceExpr>(base)) base = w->X;
  }
  const slot s = ptrSlot(base);
  if (!s.ok) {
    w.unknown();
    return std::move(w.out);
  }
  w.pointee(joined(s.path, fields), "[]", 0, true);
  return std::move(w.out);
}

// For a slot already spelled as a path; storageOf does the same from an expression.
storageSet storageOfSlot(checker& c, const std::string& path) {
  walk w{c, {}};
  w.slotPath(path, 0);
  return std::move(w.out);
}

}  // namespace check
