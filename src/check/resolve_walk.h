// The storage resolver's walk: the state one question builds up (the
// storages found, the paths followed) and the steps that follow a place
// through variables, bindings, literals and shares. Internal to the
// resolver (resolve.cpp for places and expressions, resolve_walk.cpp for
// slot paths and pointees); resolve.h is its interface.
#pragma once

#include <string>
#include <vector>

#include "check/own/paths.h"
#include "check/resolve.h"

namespace check::detail {

inline std::string joined(const std::string& base, const std::string& rest) {
  if (rest.empty()) return base;
  return own::joinSlot(base, rest);
}

struct walk {
  checker& c;
  storageSet out;
  bool full = false;
  // The locals whose copies were followed already.
  strSet sharersSeen;
  // The slot paths followed already, with how: a container whose elements
  // were copied from its own elements leads back to itself.
  strSet slotsSeen;

  void add(storage s) {
    if (full) return;
    if (s.kind == storeKind::unknown) {
      out.items.clear();
      out.items.push_back(std::move(s));
      full = true;
      return;
    }
    if (holds(s.kind, s.root, s.path, s.depth, s.life)) return;
    if (out.items.size() >= maxItems) {
      add(storage{});
      return;
    }
    out.items.push_back(std::move(s));
  }
  void unknown() { add(storage{}); }
  // Whether the answer holds that storage already: a repeat is neither
  // added nor built again.
  bool holds(storeKind kind, const std::string& root, const std::string& path, int depth, int life) const {
    for (const storage& t : out.items) {
      if (t.kind == kind && t.depth == depth && t.life == life && t.root == root && t.path == path) return true;
    }
    return false;
  }
  bool isPtrVar(const std::string& name) const {
    auto v = c.st.vars.find(name);
    return v != c.st.vars.end() && v->second.ptr;
  }
  void caller(const std::string& root, const std::string& path) {
    if (full || holds(storeKind::caller, root, path, 0, 0)) return;
    storage s;
    s.kind = storeKind::caller;
    s.root = root;
    s.path = path;
    s.param = paramNo(c, root);
    add(std::move(s));
  }
  void local(const std::string& root, const std::string& path) {
    if (full) return;
    const int depth = declDepthOf(c, root);
    if (holds(storeKind::local, root, path, depth, 0)) return;
    storage s;
    s.kind = storeKind::local;
    s.root = root;
    s.path = path;
    s.depth = depth;
    add(std::move(s));
  }

  // What a variable's own place says of the storage it refers to: the
  // caller's once it held the caller's, an arena's lifetime.
  void placeOf(const std::string& name, const std::string& path) {
    auto p = c.st.places.find(name);
    if (p == c.st.places.end()) return;
    if (p->second.life == -1) {
      if (full || holds(storeKind::caller, name, path, 0, 0)) return;
      storage s;
      s.kind = storeKind::caller;
      s.root = name;
      s.path = path;
      s.param = p->second.aref >= 0 ? p->second.aref : (p->second.aref == -2 ? -1 : -3);
      add(std::move(s));
    } else if (p->second.life > 0) {
      storage s;
      s.kind = storeKind::arena;
      s.root = name;
      s.path = path;
      s.life = p->second.life;
      s.aref = p->second.aref;
      s.depth = lifeDepthOf(c, s.life);
      add(std::move(s));
    }
  }

  // The storage a slot path designates, the way bindings write them: a
  // path under a pointer goes through its pointee, and a path that is a
  // pointer stands for what it points at, unless own asks for the slot
  // itself (a store into a pointer field writes the field, not its
  // target). Without split, a pointer field inside the path is not
  // followed: the path is judged by its variable, as a pointer nothing
  // traces is.
  void slotPath(const std::string& path, int hops, bool own = false, bool split = true);

  // Below the element slots (after) of the field of a local: what its
  // literal's pointer elements point at.
  void fieldLits(const std::string& field, const std::string& after, int hops, bool own);

  // The end, within rest, of the first field step from head that holds a
  // pointer, before any element step; npos when there is none.
  std::size_t firstPtrStep(const std::string& head, const std::string& rest) const;

  // The storage the pointer at path (a variable or a bound path) points
  // into, with rest below it.
  void pointee(const std::string& path, const std::string& rest, int hops, bool own = false);

  // A slice or map local copied from other storage shares its elements:
  // a path below them is the same path below each source, and below each
  // local since copied from it. The lists are copied: following a source
  // may grow the table.
  template <class Each>
  void eachShare(const std::string& head, Each each);
  void sharedSlots(const std::string& head, const std::string& rest, int hops, bool own);
  void sharedPointees(const std::string& head, const std::string& rest, int hops, bool own);

  void ofCall(qv::Expr* x, const std::string& rest, int hops, bool own);

  // The storage the pointer value x points into, with rest below it;
  // own as for slotPath.
  void pointeeExpr(qv::Expr* x, const std::string& rest, int hops, bool own = false);

  void place(qv::Expr* x, const std::string& rest, int hops);

  // The variable a store names as its holder: its own block; the
  // caller's storage for a pointer parameter, for a store naming no
  // variable and, with once, for a variable that once held the caller's.
  void holder(const std::string& name, bool once);

  // The variable root a value x is rooted at. A pointer read from a field
  // a local holds by value, or through the pointer fields it holds, points
  // where it was given to point, while no pointer to the local may have
  // given it another; when that is not known, it is judged by the local's
  // own block.
  void rootOf(const qv::Expr* x, const std::string& root);

  // The pointer fields of the struct type t held at path, by-value struct
  // fields walked through, into out; false when one of its fields shares
  // storage otherwise (a slice, a map, an interface) or the walk is too
  // deep, where only the holder's block tells.
  bool ptrFields(const typ& t, const std::string& path, std::vector<std::string>& out, int depth) const;

  // The pointer variable name is bound to a slot, or has candidates.
  bool traced(const std::string& name) const;

  // A variable's own storage, with rest below it held by value.
  void slotOfVar(const std::string& n, const std::string& rest, int hops);
};

}  // namespace check::detail
