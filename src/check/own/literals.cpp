/*
 * Binds the pointers held in slice and map literals to the slots they may point at. Elements are
 * not told apart: an aggregate has one element slot, its path plus "[]", and each nesting level
 * adds another "[]". publishLit gives a literal a root name, then runs bindLitElems for pointer
 * elements and bindLitZeros for struct or nested ones; bindLoopElem does the like for loop
 * variables. Pointer targets end in bindElemSlot, which writes c.st.binds, while struct elements
 * go through the field-copying helpers.
 */
#include "check/own/literals.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "check/names.h"
#include "check/ptr_binds.h"
#include "check/own/alts.h"
#include "check/own/empty.h"
#include "check/own/ownership.h"
#include "check/own/nil_values.h"
#include "check/own/retarget.h"
#include "check/own/slots.h"

namespace check::own {

// The elements of a literal: a slice literal's expressions, a map
// literal's values.
std::vector<const qv::Expr*> litElems(const qv::Expr* lit) {
  std::vector<const qv::Expr*> out;
  if (const auto* s = qv::dyn<const qv::SliceLit>(lit)) {
    out.assign(s->Elts.begin(), s->Elts.end());
  } else if (const auto* m = qv::dyn<const qv::MapLit>(lit)) {
    for (const qv::MapElem& e : m->Elts) out.push_back(e.V);
  }
  return out;
}

namespace {

// Bounds the search for a free root name in publishLit; when each try is taken, the literal stays
// unpublished.
constexpr int publishTries = 4;


bool isLit(const qv::Expr* x) { return qv::isa<qv::SliceLit>(x) || qv::isa<qv::MapLit>(x); }

// Takes off one address step only, so &x and x lead to the same place.
const qv::Expr* stripAddr(const qv::Expr* x) {
  if (const auto* a = qv::dyn<const qv::Addr>(x)) return a->X;
  return x;
}

bool packageStruct(const checker& c, const typ& t) {
  return !t.ptr && t.named() && !t.iface && !t.name.empty() && c.pkg.structs.contains(t.name);
}

// A maybe-spent guard counts as vacant too, so vacancy here means "may be empty", not "is empty".
bool vacantState(int s) { return s == stateSpent || s == stateMaybeSpent || s == stateEmpty; }

// A path with no element step and no "[" at all.
bool plainPath(const slot& g) { return g.ok && !g.path.empty() && g.path.find('[') == std::string::npos; }

std::optional<typ> varType(const checker& c, const std::string& name) {
  auto v = c.st.vars.find(name);
  if (v == c.st.vars.end()) return std::nullopt;
  return v->second;
}

// The source slot of a struct element.
slot structSource(checker& c, const qv::Expr* x) {
  slot s = slotPath(c, x);
  if (!s.ok) s = valueCopyRootDepth(c, x, 0);
  return s;
}

// Copies the struct bindings of s to d, then passes on nil fields. A field counts as nil when
// nilFieldSrc says so, or when it is marked empty and nothing has pointed it elsewhere since: no
// bound slot, no retarget and no counted reseat.
void publishLitPtr(checker& c, const std::string& d, const std::string& s, const typ& t) {
  if (d.empty() || s.empty() || d == s) return;
  copyStructBinds(c, d, s);
  eachPtrField(c, d, s, t, [&c](const std::string& df, const std::string& sf) {
    bool nil = nilFieldSrc(c, sf);
    if (!nil && ptrMarkedEmpty(c, sf)) {
      auto b = c.st.binds.find(sf);
      auto r = c.st.reseats.find(sf);
      nil = (b == c.st.binds.end() || b->second.slot.empty()) && !c.st.retargets.contains(sf) &&
            (r == c.st.reseats.end() || r->second == 0);
    }
    if (nil) markNilPointee(c, df);
  });
}

// Each element is published onto the same path p, since the literal has a single element slot.
void markLitStruct(checker& c, const std::string& p, const qv::Expr* lit, const typ& t) {
  for (const qv::Expr* x : litElems(lit)) {
    if (const slot s = structSource(c, x); s.ok) publishLitPtr(c, p, s.path, t);
  }
}

// Gives the element slot of an aggregate that has a plain path: xs yields "xs[]". A path that
// already holds an element step yields nothing.
std::optional<std::string> namedAggregate(checker& c, const qv::Expr* x) {
  const slot g = guardPath(c, x);
  if (!plainPath(g)) return std::nullopt;
  return g.path + "[]";
}

void bindNestedLit(checker& c, const std::string& p, const qv::Expr* lit, const typ& t);

// Here p is the element slot of the outer literal and t the type of its elements, so q is one
// level deeper: "m[]" gives "m[][]". One named aggregate is bound directly; among several, only
// the first vacant one is, and with none vacant q stays unbound.
void bindAggregateLit(checker& c, const std::string& p, const std::vector<const qv::Expr*>& elems, const typ& t) {
  const std::string q = p + "[]";
  bool nested = false;
  std::vector<std::string> named;
  std::optional<std::string> vacant;
  for (const qv::Expr* x : elems) {
    const qv::Expr* e = stripAddr(x);
    const auto* s = qv::dyn<const qv::SliceLit>(e);
    if (qv::isa<qv::MapLit>(e) || (s != nullptr && !s->Elts.empty())) {
      if (t.elem) bindNestedLit(c, q, e, *t.elem);
      nested = true;
      continue;
    }
    std::optional<std::string> path = namedAggregate(c, e);
    if (!path) continue;
    named.push_back(*path);
    if (!vacant && aggregateVacant(c, *path, t)) vacant = *path;
  }
  // A nested literal has already been handled under q, so binding a named aggregate as well could
  // overwrite what it recorded.
  if (nested || named.empty()) return;
  if (named.size() == 1) {
    bindElemSlot(c, q, named.front());
  } else if (vacant) {
    bindElemSlot(c, q, *vacant);
  }
}

// Same choice as in bindAggregateLit, for pointers. Paths are not made distinct, so the same
// variable listed twice counts as two and is bound only if vacant.
void bindPointerLit(checker& c, const std::string& p, const std::vector<const qv::Expr*>& elems, const typ& t) {
  std::vector<std::string> paths;
  std::optional<std::string> vacant;
  for (const qv::Expr* x : elems) {
    const slot g = guardPath(c, stripAddr(x));
    if (!plainPath(g)) continue;
    paths.push_back(g.path);
    if (!vacant && pointerVacant(c, g.path, t)) vacant = g.path;
  }
  if (paths.size() == 1) {
    bindElemSlot(c, p, paths.front());
  } else if (paths.size() > 1 && vacant) {
    bindElemSlot(c, p, *vacant);
  }
}

// t is the type of the elements of lit, not of lit itself, and p is their slot. The pointer test
// comes first because t may have both a pointer flag and an element type.
void bindNestedLit(checker& c, const std::string& p, const qv::Expr* lit, const typ& t) {
  if (t.ptr) {
    bindPointerLit(c, p, litElems(lit), t);
  } else if (t.elem) {
    bindAggregateLit(c, p, litElems(lit), t);
  } else if (packageStruct(c, t)) {
    markLitStruct(c, p, lit, t);
  }
}

}  // namespace

void noteLitArg(checker& c, qv::Expr* x, const typ& t) {
  const qv::Expr* e = stripAddr(x);
  if (isLit(e)) publishLit(c, e, t);
}

std::pair<typ, bool> litTyp(const qv::Expr* x) {
  if (const auto* s = qv::dyn<const qv::SliceLit>(x); s != nullptr && s->Elem != nullptr) {
    typ t;
    t.elem = part(typOf(s->Elem));
    return {t, true};
  }
  if (const auto* m = qv::dyn<const qv::MapLit>(x); m != nullptr && m->Val != nullptr) {
    typ t;
    t.elem = part(typOf(m->Val));
    if (m->Key != nullptr) t.key = part(typOf(m->Key));
    return {t, true};
  }
  return {typ{}, false};
}

// Looks one aggregate level down at most. Elements that are package structs qualify by their type
// alone, whether or not they have pointer fields.
bool litCarriesPtr(const checker& c, const typ& t) {
  if (t.ptr || !t.elem) return false;
  const typ& e = *t.elem;
  if (e.ptr) return ptrElemCarrier(c, t);
  if (e.elem && ptrElemCarrier(c, e)) return true;
  if (e.elem || e.key || e.iface) return false;
  return packageStruct(c, e);
}

void publishLit(checker& c, const qv::Expr* lit, const typ& t) {
  if (lit == nullptr || c.st.curFn == nullptr || !litCarriesPtr(c, t)) return;
  // A literal keeps its first root; publishing it again changes nothing.
  if (c.litNames.contains(lit)) return;
  std::string root;
  for (int i = 0; i < publishTries; ++i) {
    // The counter moves on even when the name is taken, so each try differs: from 6, the tries are
    // "~lit7", "~lit8" and so on.
    std::string r = "~lit" + std::to_string(++c.litSeq);
    if (!c.st.vars.contains(r)) {
      root = std::move(r);
      break;
    }
  }
  if (root.empty()) return;
  c.litNames[lit] = root;
  // Both binders look up the type by name, so the root must be a variable while they run. It is
  // removed afterwards, but the bindings made under it stay.
  c.st.vars[root] = t;
  bindLitElems(c, root, lit);
  bindLitZeros(c, root, lit);
  c.st.vars.erase(root);
}

void bindLitElems(checker& c, const std::string& name, const qv::Expr* lit) {
  if (const std::optional<typ> t = varType(c, name)) bindLitElemsAt(c, name, lit, *t);
}

// Collects distinct targets in order of first appearance: targets a, b, a give the list a, b. The
// element slot is bound to a, the binding is marked as several, and the whole list is kept as
// aliases.
void bindLitElemsAt(checker& c, const std::string& name, const qv::Expr* lit, const typ& t) {
  if (!ptrElemCarrier(c, t) || !t.elem->ptr || !isLit(lit)) return;
  std::vector<std::string> list;
  const auto add = [&list](std::string target) {
    if (std::find(list.begin(), list.end(), target) == list.end()) list.push_back(std::move(target));
  };
  for (const qv::Expr* x : litElems(lit)) {
    const slot g = guardPath(c, stripAddr(x));
    if (!g.ok || g.path.empty()) continue;
    // An element of another aggregate, or a pointer bound to one, stands
    // for every slot that aggregate's elements point at.
    if (std::vector<std::string> all = elemTargets(c, g.path); !all.empty()) {
      for (std::string& a : all) add(std::move(a));
      continue;
    }
    std::string target = g.path;
    const bool inElem = target.find('[') != std::string::npos;
    // A pointer variable stands for what it points at, and so does an
    // element whose target is traced; an untraced element binds nothing.
    if (auto b = c.st.binds.find(target); b != c.st.binds.end() && !b->second.slot.empty() &&
                                          !b->second.chanBorrow &&
                                          (inElem || b->second.slot.find('[') == std::string::npos)) {
      // A variable bound to "a" is replaced by "a", but one bound to a slot with an element step,
      // such as "xs[]", stays under its own name.
      target = b->second.slot;
    } else if (inElem) {
      continue;
    }
    add(std::move(target));
  }
  if (list.empty()) return;
  bindElemSlot(c, name + "[]", list.front());
  // The binding names the first target only; this flag makes oneTarget in moves.cpp refuse to
  // treat it as the sole one.
  if (auto b = c.st.binds.find(name + "[]"); b != c.st.binds.end() && list.size() > 1) b->second.several = true;
  c.st.elemAliases[name + "[]"] = std::move(list);
}

void bindLitZeros(checker& c, const std::string& name, const qv::Expr* lit) {
  const std::optional<typ> t = varType(c, name);
  // Pointer elements are left to bindLitElems, so the two calls in publishLit do not overlap.
  if (!t || t->ptr || !t->elem || t->elem->ptr) return;
  const typ e = *t->elem;
  if (e.elem) {
    if (ptrElemCarrier(c, e)) bindNestedLit(c, name + "[]", lit, e);
    return;
  }
  if (!packageStruct(c, e) || !isLit(lit)) return;
  for (const qv::Expr* x : litElems(lit)) {
    if (const slot s = structSource(c, x); s.ok) {
      publishLitPtr(c, name + "[]", s.path, e);
    } else if (qv::isa<qv::Call>(x) || qv::isa<qv::MethCall>(x)) {
      // A struct a callee builds: its fields bound as a declaration of it
      // binds them.
      bindRetFields(c, name + "[]", const_cast<qv::Expr*>(x), qv::exprPos(x));
    }
  }
}

// p is already the element slot of the aggregate, not its name. For a slice of slices, the test
// goes from "xs[]" to "xs[][]" with the inner type.
bool aggregateVacant(checker& c, const std::string& p, const typ& t) {
  if (p.empty() || !t.elem) return false;
  if (ptrMarkedEmpty(c, p)) return true;
  const typ& e = *t.elem;
  if (e.ptr) return pointerVacant(c, p, e);
  if (e.elem) return aggregateVacant(c, p + "[]", e);
  if (!packageStruct(c, e)) return false;
  bool vacant = false;
  // p is passed as both sides, so the walk visits the struct's own pointer fields and the second
  // path can be ignored.
  eachPtrField(c, p, p, e, [&](const std::string& d, const std::string&) {
    if (!vacant && (ptrMarkedEmpty(c, d) || vacantState(guardAt(c, d)))) vacant = true;
  });
  return vacant;
}

bool pointerVacant(checker& c, const std::string& p, const typ& t) {
  // The walk starts from the pointed-at type, so the pointer flag is cleared on a copy. One nil
  // hop or vacant guard on the way is enough.
  typ pointee = t;
  pointee.ptr = false;
  bool vacant = false;
  strSet seen;
  walkPtrChan(c, p, seen, 0, [&](const std::string& f) {
    if (!vacant && (nilPtrHop(c, f) || vacantState(guardAt(c, f)))) vacant = true;
  }, pointee);
  return vacant;
}

// When s is itself a bound pointer, d takes over its binding: with s bound to "a", d is bound to
// "a" and not to s. Otherwise d is bound to s itself. An existing binding of d is replaced.
void bindElemSlot(checker& c, const std::string& d, const std::string& s) {
  if (d.empty() || s.empty() || d == s) return;
  if (auto b = c.st.binds.find(s); b != c.st.binds.end() && !b->second.slot.empty() && !b->second.chanBorrow) {
    ptrBind copy = b->second;
    // The binding belongs to the block being checked now, not to the one where s was bound.
    copy.depth = c.st.blockDepth;
    // With several element targets, d keeps pointing at s, so the whole set remains reachable
    // instead of one target.
    if (!elemTargets(c, s).empty()) copy.slot = s;
    c.st.binds[d] = std::move(copy);
    return;
  }
  ptrBind b;
  // The root is the part before the first "." or "[": "s.items[]" gives "s", and a bare name is
  // its own root.
  b.root = s.substr(0, s.find_first_of(".["));
  b.slot = s;
  b.depth = c.st.blockDepth;
  c.st.binds[d] = std::move(b);
}

void bindLoopElem(checker& c, const std::string& name, const qv::Expr* seq, const typ& t) {
  if (name.empty()) return;
  const slot g = guardPath(c, seq);
  if (!g.ok) return;
  // A path that already ends in "[]" is used as it is, so no second element step is added.
  const std::string src = g.path.ends_with("[]") ? g.path : g.path + "[]";
  if (packageStruct(c, t)) {
    copyStructBinds(c, name, src);
    noteCopiedZero(c, name, src, t);
    noteValueFrom(c, name, src, t);
    dropNilReseat(c, name, src, t);
    return;
  }
  if (t.ptr) {
    typ pointee = t;
    pointee.ptr = false;
    if (!pointee.name.empty() && pointee.named() && ptrReaches(c, pointee)) {
      bindElemSlot(c, name, src);
    }
    return;
  }
  // For elements that are aggregates, both sides go one level down: looping v over xs binds "v[]"
  // to "xs[][]".
  if (ptrElemCarrier(c, t)) bindElemSlot(c, name + "[]", src + "[]");
}

}  // namespace check::own
