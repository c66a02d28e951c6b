#include "check/escape.h"

#include <algorithm>
#include <set>

#include "check/body.h"
#include "check/foreign.h"
#include "check/names.h"
#include "check/ptr_binds.h"
#include "check/let.h"
#include "check/lit_hold.h"
#include "check/lit_whole.h"
#include "check/own/ownership.h"
#include "check/own/slots.h"
#include "check/paths.h"
#include "check/places.h"
#include "check/point.h"
#include "check/preds.h"
#include "check/resolve.h"
#include "check/sinks.h"
#include "check/struct_facts.h"

namespace check {

namespace {

bool ptrSeen(const checker& c, const std::string& name, strSet& visited) {
  if (!visited.insert(name).second) return false;
  auto s = c.pkg.structs.find(name);
  if (s == c.pkg.structs.end()) return false;
  for (const qv::Field& f : s->second->Fields) {
    const qv::Type* t = f.Type;
    if (t == nullptr) continue;
    if (t->Ptr) return true;
    // Slices and maps of pointers do not count: their storage is judged
    // as a slice or map.
    if (t->Elem == nullptr && t->Key == nullptr && ptrSeen(c, t->Name, visited)) return true;
  }
  return false;
}

bool isIface(const typ& t) { return t.named() && t.iface && !t.ptr; }

bool ifaceSeen(const checker& c, const std::string& name, strSet& visited) {
  if (!visited.insert(name).second) return false;
  auto s = c.pkg.structs.find(name);
  if (s == c.pkg.structs.end()) return false;
  for (const qv::Field& f : s->second->Fields) {
    if (f.Type == nullptr) continue;
    const typ t = typOf(f.Type);
    if (isIface(t)) return true;
    if (!t.elem && !t.key && !t.ptr && ifaceSeen(c, t.name, visited)) return true;
  }
  return false;
}

// A struct value (not a pointer to one) whose fields hold pointers.
bool ptrStruct(const checker& c, const val& v) { return anyStruct(c, v.t) && hasPtrSeen(c, v.t.name); }

// The block depth of a declared name; parameters, the receiver and
// undeclared names count as the function level.
int depthOf(const checker& c, const std::string& name) {
  auto it = c.st.declDepth.find(name);
  return it != c.st.declDepth.end() ? it->second : 0;
}

// The storage a store into target writes, as the resolver names it; none
// for a store into a whole variable, which replaces it.
storageSet written(checker& c, qv::Expr* target) {
  if (qv::isa<qv::Name>(target)) return {};
  return storageOf(c, target);
}

// The storage a pointer stored into target writes; a slice or map
// variable named as a callee's destination is written in its elements.
storageSet writtenPtr(checker& c, qv::Expr* target) {
  // A window is written in the elements of what it windows.
  while (auto* w = qv::dyn<qv::SliceExpr>(target)) target = w->X;
  if (const auto* n = qv::dyn<qv::Name>(target)) {
    if (auto v = c.st.vars.find(n->Name); v != c.st.vars.end() && !v->second.ptr && aggregate(v->second)) {
      return elemsOfName(c, n->Name);
    }
  }
  return written(c, target);
}

// The containers root and the locals of to hold what src points at.
void raiseHeld(checker& c, const std::string& root, const storageSet& to, qv::Expr* src) {
  const int d = rootsOf(c, src, true).deepest();
  if (d <= 0) return;
  auto raise = [&](const std::string& r) {
    if (r.empty() || !c.st.vars.contains(r)) return;
    int& e = c.st.heldDepth[r];
    e = std::max(e, d);
  };
  raise(root);
  for (const std::string& r : to.localRoots()) raise(r);
}

// What an element store puts in is held by every container the store
// writes: a copy, a window or a literal of one carries it, as it carries
// a literal's elements.
void noteElemHeld(checker& c, qv::Expr* target, const storageSet& to, qv::Expr* src) {
  const auto* n = qv::dyn<qv::Name>(target);
  if (n == nullptr && indexBase(target) == nullptr) return;
  if (n != nullptr) {
    auto v = c.st.vars.find(n->Name);
    if (v == c.st.vars.end() || v->second.ptr || !aggregate(v->second)) return;
  }
  raiseHeld(c, rootName(target), to, src);
}

// The pointee rooted at src dies before some storage of to.
bool diesInside(checker& c, const storageSet& to, qv::Expr* src) {
  const int d = to.shallowest();
  if (d < 0) return false;
  const int from = rootsOf(c, src, true).deepest();
  return from >= 0 && d < from;
}

}  // namespace

void markHolders(checker& c, const storageSet& to) {
  for (const std::string& r : to.localRoots()) {
    if (c.st.vars.contains(r)) c.st.localVars[r] = true;
  }
}

bool hasPtrSeen(const checker& c, const std::string& name) {
  if (foreignName(name)) return foreignHolds(c.pkg, name).Ptrs;
  return knownFact(c, name, pkgTables::holdsPtr, [&c, &name] {
    strSet visited;
    return ptrSeen(c, name, visited);
  });
}

bool hasIfaceSeen(const checker& c, const std::string& name) {
  if (foreignName(name)) return foreignHolds(c.pkg, name).Ifaces;
  return knownFact(c, name, pkgTables::holdsIface, [&c, &name] {
    strSet visited;
    return ifaceSeen(c, name, visited);
  });
}

bool diesBefore(const checker& c, int L, const val& v) {
  if (!refers(c, v.t) && !v.t.ptr) return false;
  if (v.life == -1) return false;
  if (v.local && v.life == 0) return L == -1;
  if (v.life == 0) return false;
  if (L == -1 || L == 0) return true;
  return lifeDepthOf(c, L) < lifeDepthOf(c, v.life);
}

void escape(checker& c, qv::Pos pos, const val& v) {
  if (v.t.ptr) {
    c.error(pos, v.life < 1 ? "le pointeur ne sort pas de l'appel" : "le pointeur ne sort pas");
    return;
  }
  if (arenaTyp(v.t)) {
    c.error(pos, "l'arène ne sort pas");
    return;
  }
  if (v.life < 1) {
    if (leave(c, pos, v) || !v.local) return;
    // A call-local struct leaves the call with what it holds; the value is
    // refused either way, so it is never refused without a report.
    if (anyStruct(c, v.t) && hasIfaceSeen(c, v.t.name)) {
      c.error(pos, "l'interface ne sort pas de l'appel");
    } else if (ptrStruct(c, v)) {
      c.error(pos, "le pointeur ne sort pas de l'appel");
    } else {
      c.error(pos, "la tranche ne sort pas de l'appel");
    }
    return;
  }
  if (isIface(v.t)) {
    c.error(pos, "l'interface ne sort pas");
  } else if (v.t.key) {
    c.error(pos, "la map ne sort pas");
  } else {
    c.error(pos, "la tranche ne sort pas");
  }
}

void keepArena(checker& c, qv::Pos pos, qv::Expr* target, const val& v) {
  if (own::sameGuard(c, target, v.life)) return;
  if (c.st.lifeName.contains(v.life)) {
    escape(c, pos, v);
    return;
  }
  const int keep = lifeDepthOf(c, v.life);
  switch (target->kind) {
    case qv::EK::Name: {
      // The variable is replaced: its own block alone judges.
      const std::string name = qv::as<qv::Name>(target)->Name;
      if (withHolder(c, {}, name, false).shallowest() >= keep) {
        tag(c, name, v.life, v.aref);
      } else {
        escape(c, pos, v);
      }
      return;
    }
    case qv::EK::Index: {
      // An element of a local's own storage lives as long as the block
      // that local dies with, which then keeps the lifetime.
      if (const std::string h = freshHolder(c, target); !h.empty()) {
        const storageSet to = storageOf(c, target);
        const int shallow = to.shallowest();
        if (to.caller() || (shallow >= 0 && shallow < keep)) {
          escape(c, pos, v);
        } else {
          tag(c, h, v.life, v.aref);
        }
        return;
      }
      // The element slot lives where the indexed container does.
      const storageSet to = storageOf(c, target);
      if (to.caller() || to.shallowest() < keep) escape(c, pos, v);
      return;
    }
    case qv::EK::Select: {
      // Every storage the store may write, its holder's block among them.
      const std::string root = rootName(qv::as<qv::Select>(target)->X);
      const storageSet to = withHolder(c, written(c, target), root, false);
      const int shallow = to.shallowest();
      if (to.caller() || (shallow >= 0 && shallow < keep)) {
        escape(c, pos, v);
        return;
      }
      tag(c, root, v.life, v.aref);
      for (const std::string& r : to.localRoots()) {
        if (r != root && c.st.vars.contains(r)) tag(c, r, v.life, v.aref);
      }
      return;
    }
    default: escape(c, pos, v); return;
  }
}

namespace {

// The caller's storage stored through an alias goes where the alias
// points: a sink of each parameter the resolver names, a part of each
// local.
void intoResolved(checker& c, qv::Expr* target, const std::string& root, const val& v) {
  const storageSet to = written(c, target);
  for (const storage& s : to.items) {
    if (s.root.empty() || s.root == root) continue;
    if (s.kind == storeKind::caller && s.param != -3 && sinkRoot(c, s.root)) {
      noteSinks(c, s.root, v);
    } else if (s.kind == storeKind::local && c.st.vars.contains(s.root)) {
      tagPart(c, s.root, -1, v.aref, v.more);
    }
  }
}

}  // namespace

void keepEscape(checker& c, qv::Pos, qv::Expr* target, const val& v) {
  switch (target->kind) {
    case qv::EK::Name: {
      // In a block deeper than the variable's own the store replaces it on
      // this path only: a lifetime or an owner it took on another path
      // stays.
      const std::string& name = qv::as<qv::Name>(target)->Name;
      if (withHolder(c, {}, name, false).shallowest() < c.st.blockDepth) {
        tagPart(c, name, -1, v.aref, v.more);
      } else {
        tag(c, name, -1, v.aref, v.more);
      }
      return;
    }
    case qv::EK::Index: noteStoreSinks(c, target, v); return;
    case qv::EK::Select: {
      const std::string root = rootName(qv::as<qv::Select>(target)->X);
      if (root.empty()) return;
      // A local holding a parameter's storage takes the caller's place as
      // before, and the store is the parameter's sink all the same.
      noteStoreSinks(c, target, v);
      if (!sinkRoot(c, root) || intoOwnFields(target)) tagPart(c, root, -1, v.aref, v.more);
      if (!intoOwnFields(target)) intoResolved(c, target, root, v);
      return;
    }
    default: {
      // A whole store through a sink root is its field store.
      if (qv::isa<qv::Deref>(target)) noteStoreSinks(c, target, v, false);
      intoResolved(c, target, rootName(target), v);
      return;
    }
  }
}

void holdPtr(checker& c, qv::Pos pos, qv::Expr* target, qv::Expr* src, const val& v) {
  if (v.life > 0) {
    keepArena(c, pos, target, v);
    return;
  }
  if (v.life == -1 && !v.local) {
    // The caller's pointer replaces the variable: what it pointed to
    // before is gone, on this path.
    if (const auto* n = qv::dyn<qv::Name>(target)) clearLocal(c, n->Name);
    keepEscape(c, pos, target, v);
    return;
  }
  if (!v.local) return;
  // Judged by every storage the resolver names for the store: what it
  // writes through aliases and bindings, and its holder, where a local
  // pointer variable that once held the caller's storage stays caller
  // storage, so a later local address stored into it is refused too (a
  // field it holds by value is its own, whatever it held before). A
  // pointer that is call-local on one path and the caller's on another is
  // judged as call-local, and its holder keeps both.
  const std::string root = rootName(target);
  const storageSet to = withHolder(c, writtenPtr(c, target), root, !intoOwnFields(target));
  if (to.caller()) {
    c.error(pos, "le pointeur ne sort pas de l'appel");
  } else if (diesInside(c, to, src)) {
    c.error(pos, "le pointeur ne sort pas");
  } else {
    markHolders(c, to);
    noteElemHeld(c, target, to, src);
    if (v.life == -1) keepEscape(c, pos, target, v);
  }
}

void clearLocal(checker& c, const std::string& name) {
  auto l = c.st.localVars.find(name);
  if (l == c.st.localVars.end()) return;
  const bool was = l->second;
  c.st.localVars.erase(l);
  const int depth = c.st.blockDepth;
  if (!was || depthOf(c, name) >= depth) return;
  std::vector<std::string>& names = c.st.clearedMarks[depth];
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

void restoreMarks(checker& c, int depth) {
  auto it = c.st.clearedMarks.find(depth);
  if (it == c.st.clearedMarks.end()) return;
  for (const std::string& name : it->second) {
    if (auto d = c.st.declDepth.find(name); d != c.st.declDepth.end() && d->second < depth) c.st.localVars[name] = true;
  }
  c.st.clearedMarks.erase(it);
}

bool holdStruct(checker& c, qv::Pos pos, qv::Expr* target, qv::Expr* src, const val& v) {
  if (!v.local || !ptrStruct(c, v)) return false;
  if (const qv::Index* i = elemBase(target)) {
    // An element lives where the resolver says its container's elements
    // do; one of a local's own storage dies with that local's block.
    const storageSet to = storageOf(c, target);
    if (freshHolder(c, i).empty()) return holdBelow(c, pos, to, src);
    if (holdBelow(c, pos, to, src)) return true;
    markHolders(c, to);
    noteElemHeld(c, target, to, src);
    return false;
  }
  // Below a pointer element: the element's slot judges as before, then
  // the storage it points at.
  if (qv::Index* i = const_cast<qv::Index*>(indexBase(target)); i != nullptr && holdBelow(c, pos, storageOf(c, i), src)) {
    return true;
  }
  // Unlike a pointer store, a struct store is not judged by what its
  // holder once held: the holder's place is left out.
  const std::string root = rootName(target);
  const storageSet to = withHolder(c, written(c, target), root, false);
  if (to.caller()) {
    c.error(pos, "le pointeur ne sort pas de l'appel");
    return true;
  }
  if (diesInside(c, to, src)) {
    c.error(pos, "le pointeur ne sort pas");
    return true;
  }
  markHolders(c, to);
  return false;
}

namespace {

// A call-local pointer rooted at src stored into the storage to.
}  // namespace

bool holdBelow(checker& c, qv::Pos pos, const storageSet& to, qv::Expr* src) {
  if (to.caller()) {
    c.error(pos, "le pointeur ne sort pas de l'appel");
    return true;
  }
  if (diesInside(c, to, src)) {
    c.error(pos, "le pointeur ne sort pas");
    return true;
  }
  return false;
}

bool holdInElems(checker& c, qv::Pos pos, qv::Expr* dst, qv::Expr* src) {
  const slot s = ptrSlot(dst);
  const std::optional<typ> t = valueType(c, dst);
  if (!s.ok || !t || t->ptr) return false;
  // Down to the first element of pointers, through one slice or map of
  // them held by value (pss [][]*T).
  std::string path = s.path + "[]";
  const typ* e = t->elem;
  if (e != nullptr && !e->ptr && e->elem != nullptr) {
    path += "[]";
    e = e->elem;
  }
  if (e == nullptr) return false;
  if (e->ptr) return holdBelow(c, pos, pointeeOfName(c, path), src);
  // Structs held by value: below each of their pointer fields.
  for (const std::string& p : elemPtrFields(c, path, *e)) {
    if (holdBelow(c, pos, pointeeOfName(c, p), src)) return true;
  }
  return false;
}

std::vector<std::string> elemPtrFields(const checker& c, const std::string& path, const typ& e) {
  std::vector<std::string> out;
  if (e.ptr || e.elem || e.key || e.iface || !e.named()) return out;
  auto s = c.pkg.structs.find(e.name);
  if (s == c.pkg.structs.end()) return out;
  for (const qv::Field& f : s->second->Fields) {
    if (f.Type != nullptr && f.Type->Ptr) out.push_back(path + "." + std::string(f.Name));
  }
  return out;
}

bool holdInPointee(checker& c, qv::Pos pos, qv::Expr* dst, qv::Expr* src) {
  return holdBelow(c, pos, pointeeOf(c, dst), src);
}

bool holdPtrInto(checker& c, qv::Pos pos, const std::string& root, storageSet to, qv::Expr* src, bool elems,
                 bool inCopy) {
  // Inside a local struct's own fields, what the struct held before is
  // not what is written.
  to = withHolder(c, std::move(to), root, !inCopy);
  if (holdBelow(c, pos, to, src)) return true;
  markHolders(c, to);
  if (elems) raiseHeld(c, root, to, src);
  return false;
}

bool ifaceStays(checker& c, qv::Expr* target) {
  // An element stays where the resolver says its container's elements
  // live.
  if (elemBase(target) != nullptr) return !storageOf(c, target).caller();
  if (qv::Index* i = const_cast<qv::Index*>(indexBase(target)); i != nullptr && storageOf(c, i).caller()) return false;
  if (qv::isa<qv::Name>(target)) return true;
  const std::string root = rootName(target);
  if (root.empty()) return false;
  // Every storage the resolver names for the store: a local pointer that
  // may hold the caller's storage writes there, as the parameter it was
  // copied from would; so does any alias tied to a parameter (an element
  // pointing at the caller's). A pointer variable's own place is where it
  // points, so it counts; a by-value local's place names what was stored
  // into it, not whose storage it is.
  for (const storage& t : written(c, target).items) {
    if (t.kind == storeKind::unknown) return false;
    if (t.kind != storeKind::caller) continue;
    if (paramOrRecv(c, t.root)) return false;
    if (auto v = c.st.vars.find(t.root); v != c.st.vars.end() && v->second.ptr) return false;
  }
  return true;
}

void ifaceKept(checker& c, qv::Expr* target) {
  // What the store writes and the variable it names hold the interface.
  storageSet to = written(c, target);
  if (const std::string root = rootName(target); !root.empty()) to = withHolder(c, std::move(to), root, false);
  markHolders(c, to);
}

bool holdIface(checker& c, qv::Pos pos, qv::Expr* target, const val& v) {
  if (!v.local || !anyStruct(c, v.t) || !hasIfaceSeen(c, v.t.name)) return false;
  if (!ifaceStays(c, target)) {
    c.error(pos, "l'interface ne sort pas de l'appel");
    return true;
  }
  ifaceKept(c, target);
  return false;
}

bool ptrLeave(checker& c, qv::Pos pos, const val& v) {
  // A pointer call-local on some path is refused whatever its life.
  if (v.t.ptr && (v.life > 0 || v.local)) {
    c.error(pos, v.life > 0 ? "le pointeur ne sort pas" : "le pointeur ne sort pas de l'appel");
    return true;
  }
  if (v.local && ptrStruct(c, v)) {
    c.error(pos, "le pointeur ne sort pas de l'appel");
    return true;
  }
  return false;
}

bool ifaceLeave(checker& c, qv::Pos pos, const val& v) {
  if (!v.local || !anyStruct(c, v.t) || !hasIfaceSeen(c, v.t.name)) return false;
  c.error(pos, "l'interface ne sort pas de l'appel");
  return true;
}

void litElem(checker& c, qv::Pos pos, qv::Expr* x, const val& v, const val& fitted, int holder, int& held) {
  int L = 0;
  if (!c.st.arenaFrames.empty() && c.st.arenaFrames.back().life > 0) L = c.st.arenaFrames.back().life;
  // The literal's storage alone lives for the call or its arena's block;
  // held by a variable or a call, the literal is reached only through that
  // holder, and the deeper block of the two decides. What only the holder
  // vouches for is kept in held, for the values read from it.
  const int keep = L == 0 ? 0 : lifeDepthOf(c, L);
  const int bound = std::max(keep, holder);
  auto judge = [&](int d) {
    if (d < 0 || d > bound) {
      c.error(pos, "le pointeur ne sort pas");
      return true;
    }
    if (d > keep) held = std::max(held, d);
    return false;
  };
  // A struct element holding pointers is judged by the block of what it
  // holds, as a store of the struct is: its own root's, or through a call
  // the arguments its result's fields come from.
  if (v.local && ptrStruct(c, v) && judge(rootsOf(c, x, true).deepest())) return;
  // A pointer to call-local storage, by its pointee's block.
  if (fitted.t.ptr && fitted.local && fitted.life == 0) {
    if (const int d = rootsOf(c, x, true).deepest(); d >= 0 && judge(d)) return;
  }
  // An element that itself keeps an inner block's locals alive: a nested
  // literal was judged against the same holder already.
  if (const int d = heldBy(c, x); d > 0) {
    if (d > bound) {
      c.error(pos, "le pointeur ne sort pas");
      return;
    }
    held = std::max(held, d);
  }
  if (diesBefore(c, L, fitted)) escape(c, pos, fitted);
}

}  // namespace check
