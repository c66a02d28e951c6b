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

namespace check {

int declDepthOf(const checker& c, const std::string& name) {
  auto it = c.st.declDepth.find(name);
  return it != c.st.declDepth.end() ? it->second : 0;
}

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

bool fieldHeldKnown(const checker& c, const std::string& root) {
  if (c.st.addressed.contains(root)) return false;
  return c.st.loopNotes.empty() || c.st.loopNotes.back().contains(root);
}

bool paramHidden(const checker& c, const std::string& name) {
  // Only once a local took a parameter's name may declDepth hide one.
  if (!c.st.paramShadowed) return false;
  auto d = c.st.declDepth.find(name);
  return d != c.st.declDepth.end() && d->second != 0;
}

namespace {

std::string joined(const std::string& base, const std::string& rest) {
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
  void slotPath(const std::string& path, int hops, bool own = false, bool split = true) {
    if (full) return;
    // Only a path reached through the tables can lead back to itself.
    if (hops >= 2 && !slotsSeen.insert(path + (own ? "\x01o" : "\x01") + (split ? "s" : "")).second) return;
    if (hops > maxHops) {
      unknown();
      return;
    }
    const auto [head, rest] = own::splitHead(path);
    if (head.empty() || !c.st.vars.contains(head)) {
      unknown();
      return;
    }
    if (paramOrRecv(c, head)) {
      if (pointerParam(c, head)) {
        caller(head, rest);
        return;
      }
      // A by-value parameter is the call's own copy, up to the first
      // pointer or element step: past it, the caller's storage is shared.
      const std::size_t ptrAt = firstPtrStep(head, rest);
      if (rest.find('[') != std::string::npos || (ptrAt != std::string::npos && !(own && ptrAt == rest.size()))) {
        caller(head, rest);
        // A parameter given call-local storage since holds that too.
        if (auto l = c.st.localVars.find(head); l != c.st.localVars.end() && l->second) local(head, rest);
        return;
      }
      local(head, rest);
      return;
    }
    const typ& t = c.st.vars.find(head)->second;
    // The path is a pointer field of the local, and the slot itself is
    // asked for: it is the local's own storage.
    const std::size_t ptrAt = t.ptr ? std::string::npos : firstPtrStep(head, rest);
    const bool ownPtr = own && ptrAt != std::string::npos && ptrAt == rest.size();
    const bool shared = t.ptr || rest.find('[') != std::string::npos || aggregate(t) ||
                        (!ownPtr && own::pathCrossesPtr(c, head, rest));
    // A local that once held the caller's storage is judged as holding it
    // past a pointer or element step; its fields held by value are its own.
    if (shared) placeOf(head, rest);
    if (t.ptr) {
      // Through a local pointer: its pointee, with the rest below it.
      pointee(head, rest, hops + 1, own);
      return;
    }
    // Below a pointer field of the local: what that field points at.
    if (split && ptrAt != std::string::npos && ptrAt < rest.size() && rest[ptrAt] == '.') {
      pointee(head + "." + rest.substr(0, ptrAt), rest.substr(ptrAt + 1), hops + 1, own);
      return;
    }
    if (shared) {
      // Past a pointer or into elements: what the local refers to.
      // Below a pointer element listed with the locals it may point at: the
      // same path below each of them, beside the element's own storage.
      if (const std::size_t at = path.find("[]");
          at != std::string::npos && at + 2 < path.size() && path[at + 2] == '.') {
        if (const std::vector<std::string>* to = ptrElemsOf(c, path.substr(0, at + 2))) {
          const std::vector<std::string> list = *to;
          for (const std::string& s : list) slotPath(joined(s, path.substr(at + 3)), hops + 1, own);
        }
      }
      // The elements of the literal the local was given, and those of
      // the literals it holds.
      // The element slot itself is the local's own storage.
      if (auto l = c.st.litTargets.find(head); l != c.st.litTargets.end() && rest.starts_with("[]") &&
                                                 !(own && rest.size() == 2)) {
        const std::string below = rest.size() > 2 && rest[2] == '.' ? rest.substr(3) : rest.substr(2);
        const std::vector<std::string> list = l->second;
        for (const std::string& s : list) slotPath(joined(s, below), hops + 1, own && !below.empty());
      }
      if (auto l = c.st.litTargets.find(head + "[]"); l != c.st.litTargets.end() && rest.starts_with("[][]") &&
                                                        !(own && rest.size() == 4)) {
        const std::string below = rest.size() > 4 && rest[4] == '.' ? rest.substr(5) : rest.substr(4);
        const std::vector<std::string> list = l->second;
        for (const std::string& s : list) slotPath(joined(s, below), hops + 1, own && !below.empty());
      }
      // The same for a field of the local held by value, by what it was
      // given (cl.dsts = []*H{hp}, cl.items = list).
      if (const std::size_t at = path.find("[]");
          at != std::string::npos && at > head.size() &&
          !own::pathCrossesPtr(c, head, path.substr(head.size() + 1, at - head.size() - 1))) {
        // The element slot itself is the field's own storage; only below
        // it is what the elements point at or share.
        const std::string field = path.substr(0, at);
        const std::string after = path.substr(at);
        fieldLits(field, after, hops, own);
        // Elements the field shares with what it was given.
        sharedSlots(field, after, hops, own);
      }
      // Elements shared with what the local was copied from are those
      // storages' elements too.
      if (rest.starts_with("[")) sharedSlots(head, rest, hops, own);
      // An element standing for several slots stands for each.
      if (auto e = c.st.elemAliases.find(path); e != c.st.elemAliases.end() && !e->second.empty()) {
        for (const std::string& s : e->second) slotPath(s, hops + 1, own);
        return;
      }
      if (auto b = c.st.binds.find(path); !ownPtr && b != c.st.binds.end() && !b->second.chanBorrow &&
                                          !b->second.slot.empty() && b->second.slot != path) {
        slotPath(b->second.slot, hops + 1);
        return;
      }
    }
    local(head, rest);
  }

  // Below the element slots (after) of the field of a local: what its
  // literal's pointer elements point at.
  void fieldLits(const std::string& field, const std::string& after, int hops, bool own) {
    if (auto l = c.st.litTargets.find(field); l != c.st.litTargets.end() && after.size() > 2) {
      const std::string below = after[2] == '.' ? after.substr(3) : after.substr(2);
      const std::vector<std::string> list = l->second;
      for (const std::string& s : list) slotPath(joined(s, below), hops + 1, own && !below.empty());
    }
    if (auto l = c.st.litTargets.find(field + "[]");
        l != c.st.litTargets.end() && after.starts_with("[][]") && after.size() > 4) {
      const std::string below = after[4] == '.' ? after.substr(5) : after.substr(4);
      const std::vector<std::string> list = l->second;
      for (const std::string& s : list) slotPath(joined(s, below), hops + 1, own && !below.empty());
    }
  }

  // The end, within rest, of the first field step from head that holds a
  // pointer, before any element step; npos when there is none.
  std::size_t firstPtrStep(const std::string& head, const std::string& rest) const {
    auto v = c.st.vars.find(head);
    if (v == c.st.vars.end() || rest.empty()) return std::string::npos;
    typ cur = v->second;
    std::size_t at = 0;
    while (at < rest.size()) {
      const std::size_t end = std::min(rest.find('.', at), rest.size());
      const std::string_view step = std::string_view(rest).substr(at, end - at);
      if (step.find('[') != std::string_view::npos || cur.ptr || cur.iface || cur.elem || cur.key) break;
      const qv::Struct* s = own::structOf(c, own::structKey(cur));
      if (s == nullptr) break;
      const qv::Field* field = nullptr;
      for (const qv::Field& f : s->Fields) {
        if (f.Name == step) {
          field = &f;
          break;
        }
      }
      if (field == nullptr || field->Type == nullptr) break;
      if (field->Type->Ptr) return end;
      cur = typOf(field->Type);
      at = end + 1;
    }
    return std::string::npos;
  }

  // The storage the pointer at path (a variable or a bound path) points
  // into, with rest below it.
  void pointee(const std::string& path, const std::string& rest, int hops, bool own = false) {
    // What the pointer points at is asked for through rest: own applies to
    // rest's end, and to nothing when rest is empty.
    const bool below = own && !rest.empty();
    if (full) return;
    if (hops > maxHops) {
      unknown();
      return;
    }
    const auto split = own::splitHead(path);
    const std::string& head = split.first;
    // The variable's own place is always an answer: once the caller's,
    // judged as the caller's.
    placeOf(head, joined(split.second, rest));
    // Where the untraced pointers it was given point.
    if (auto g = c.st.ptrGiven.empty() ? c.st.ptrGiven.end() : c.st.ptrGiven.find(path); g != c.st.ptrGiven.end()) {
      const std::vector<std::string> list = g->second;
      for (const std::string& s : list) {
        if (s != path && slotsSeen.insert(s + "\x01g").second) pointee(s, rest, hops + 1, own);
      }
    }
    bool traced = false;
    if (const own::candSlots cs = own::slotsOf(c, path); cs.any()) {
      if (cs.wide) {
        unknown();
        return;
      }
      for (const std::string& s : cs.paths) slotPath(joined(s, rest), hops + 1, below);
      traced = true;
    }
    if (auto b = c.st.binds.find(path); b != c.st.binds.end() && !b->second.chanBorrow && !b->second.slot.empty()) {
      if (b->second.slot != path) {
        slotPath(joined(b->second.slot, rest), hops + 1, below);
        traced = true;
        // A pointer variable bound to a local reaches that local, whatever
        // its elements stand for: the local holds what is stored there.
        if (const auto [to, below] = own::splitHead(b->second.slot);
            path == head && to != head && isPtrVar(head) && c.st.vars.contains(to) && !paramOrRecv(c, to)) {
          local(to, joined(below, rest));
        }
      }
    }
    // An element listed with the locals it may point at points into each.
    if (path.size() > 2 && path.ends_with("[]")) {
      if (const std::vector<std::string>* to = ptrElemsOf(c, path)) {
        const std::vector<std::string> list = *to;
        for (const std::string& s : list) slotPath(joined(s, rest), hops + 1, below);
      }
    }
    if (traced) return;
    const bool param = path == head && paramOrRecv(c, head);
    if (path == head && !param) {
      if (auto v = c.st.vars.find(head); v != c.st.vars.end() && !v->second.ptr && aggregate(v->second)) {
        sharedPointees(head, rest, hops, own);
      }
    }
    if (param) {
      if (pointerParam(c, head)) {
        caller(head, rest);
        return;
      }
      slotPath(joined(path, rest), hops + 1, below);
      return;
    }
    if (path != head) {
      // A pointer read out of storage that no binding traces points where
      // that storage's pointers do: the caller's for the caller's storage.
      // A pointer field above it is followed; this pointer is not again.
      const std::size_t inner = firstPtrStep(head, split.second);
      slotPath(joined(path, rest), hops + 1, below, inner != std::string::npos && inner < split.second.size());
      return;
    }
    // A local pointer nothing traces: judged by its own block, as the
    // fresh storage it was given would be, and a field of that storage by
    // what it was given through the pointer, and the elements it shares.
    if (const std::size_t at = rest.find("[]"); at != std::string::npos && at > 0) {
      fieldLits(joined(head, rest.substr(0, at)), rest.substr(at), hops, own);
      sharedSlots(joined(head, rest.substr(0, at)), rest.substr(at), hops, own);
    }
    local(head, rest);
  }

  // A slice or map local copied from other storage shares its elements:
  // a path below them is the same path below each source, and below each
  // local since copied from it. The lists are copied: following a source
  // may grow the table.
  template <class Each>
  void eachShare(const std::string& head, Each each) {
    if (auto sh = c.st.aggShares.find(head); sh != c.st.aggShares.end()) {
      const std::vector<std::string> list = sh->second;
      for (const std::string& s : list) {
        if (s.empty()) {
          unknown();
          return;
        }
        each(s);
      }
    }
    // The copies, each followed once: a copy's own sources lead back here.
    sharersSeen.insert(head);
    std::vector<std::string> copies;
    for (const auto& [n, list] : c.st.aggShares) {
      if (!sharersSeen.contains(n) && std::find(list.begin(), list.end(), head) != list.end()) copies.push_back(n);
    }
    for (const std::string& n : copies) {
      if (sharersSeen.insert(n).second) each(n);
    }
  }
  void sharedSlots(const std::string& head, const std::string& rest, int hops, bool own) {
    eachShare(head, [&](const std::string& s) { slotPath(joined(s, rest), hops + 1, own && !rest.empty()); });
  }
  void sharedPointees(const std::string& head, const std::string& rest, int hops, bool own) {
    eachShare(head, [&](const std::string& s) { pointee(s, rest, hops + 1, own); });
  }

  void ofCall(qv::Expr* x, const std::string& rest, int hops, bool own) {
    if (hops > maxHops) {
      unknown();
      return;
    }
    const std::vector<qv::Expr*> srcs = returnedSrcs(c, x);
    if (srcs.empty()) {
      if (!qv::isa<qv::Call>(x) && !qv::isa<qv::MethCall>(x)) {
        unknown();
        return;
      }
      storage s;
      s.kind = storeKind::fresh;
      s.path = rest;
      add(std::move(s));
      return;
    }
    for (qv::Expr* s : srcs) {
      const std::optional<typ> t = valueType(c, s);
      if (t && !t->ptr && !aggregate(*t)) {
        place(s, rest, hops + 1);
      } else {
        pointeeExpr(s, rest, hops + 1, own);
      }
    }
  }

  // The storage the pointer value x points into, with rest below it;
  // own as for slotPath.
  void pointeeExpr(qv::Expr* x, const std::string& rest, int hops, bool own = false) {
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
    // A window points into the elements of what it windows.
    if (auto* w = qv::dyn<qv::SliceExpr>(x)) {
      pointeeExpr(w->X, rest, hops, own);
      return;
    }
    if (const slot s = ptrSlot(x); s.ok) {
      pointee(s.path, rest, hops, own);
      return;
    }
    unknown();
  }

  void place(qv::Expr* x, const std::string& rest, int hops) {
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
        if (s->Ptr) {
          pointeeExpr(s->X, field, hops, true);
        } else {
          place(s->X, field, hops);
        }
        return;
      }
      case qv::EK::Deref: pointeeExpr(qv::as<qv::Deref>(x)->X, rest, hops, true); return;
      case qv::EK::Index: pointeeExpr(qv::as<qv::Index>(x)->X, joined("[]", rest), hops, true); return;
      case qv::EK::Addr: place(qv::as<qv::Addr>(x)->X, rest, hops); return;
      default: unknown(); return;
    }
  }

  // The variable a store names as its holder: its own block; the
  // caller's storage for a pointer parameter, for a store naming no
  // variable and, with once, for a variable that once held the caller's.
  void holder(const std::string& name, bool once) {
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

  // The variable root a value x is rooted at. A pointer read from a field
  // a local holds by value, or through the pointer fields it holds, points
  // where it was given to point, while no pointer to the local may have
  // given it another; when that is not known, it is judged by the local's
  // own block.
  void rootOf(const qv::Expr* x, const std::string& root) {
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
        !paramOrRecv(c, root) && !c.st.addressed.contains(root)) {
      const std::string rest = s.path.substr(root.size() + 1);
      // A pointer field whose every store is known: the deepest block of
      // what they pointed at.
      if (auto f = c.st.fieldHeld.empty() || !fieldHeldKnown(c, root) ? c.st.fieldHeld.end()
                                                                       : c.st.fieldHeld.find(s.path);
          f != c.st.fieldHeld.end()) {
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

  // The pointer fields of the struct type t held at path, by-value struct
  // fields walked through, into out; false when one of its fields shares
  // storage otherwise (a slice, a map, an interface) or the walk is too
  // deep, where only the holder's block tells.
  bool ptrFields(const typ& t, const std::string& path, std::vector<std::string>& out, int depth) const {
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

  // The pointer variable name is bound to a slot, or has candidates.
  bool traced(const std::string& name) const {
    if (own::slotsOf(c, name).any()) return true;
    auto b = c.st.binds.find(name);
    return b != c.st.binds.end() && !b->second.chanBorrow && !b->second.slot.empty() && b->second.slot != name;
  }

  // A variable's own storage, with rest below it held by value.
  void slotOfVar(const std::string& n, const std::string& rest, int hops) {
    if (rest.empty() || rest.find('[') == std::string::npos) {
      if (!own::pathCrossesPtr(c, n, rest)) {
        local(n, rest);
        return;
      }
    }
    slotPath(joined(n, rest), hops, true);
  }
};

}  // namespace

int paramNo(const checker& c, const std::string& name) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr) return -3;
  if (f->Recv != nullptr && f->Recv->Name == name) return -1;
  const int i = paramIndex(c, name);
  return i >= 0 ? i : -3;
}

bool storageSet::caller() const {
  return std::any_of(items.begin(), items.end(),
                     [](const storage& s) { return s.kind == storeKind::caller || s.kind == storeKind::unknown; });
}

bool storageSet::unknown() const {
  return std::any_of(items.begin(), items.end(), [](const storage& s) { return s.kind == storeKind::unknown; });
}

int storageSet::shallowest() const {
  int d = -1;
  for (const storage& s : items) {
    if (s.kind != storeKind::local && s.kind != storeKind::arena) continue;
    if (d < 0 || s.depth < d) d = s.depth;
  }
  return d;
}

int storageSet::deepest() const {
  int d = -1;
  for (const storage& s : items) {
    if (s.kind == storeKind::unknown) return std::numeric_limits<int>::max();
    if (s.kind != storeKind::local && s.kind != storeKind::arena) continue;
    d = std::max(d, s.depth);
  }
  return d;
}

std::vector<std::string> storageSet::localRoots() const {
  std::vector<std::string> out;
  for (const storage& s : items) {
    if (s.kind != storeKind::local || s.root.empty()) continue;
    if (std::find(out.begin(), out.end(), s.root) == out.end()) out.push_back(s.root);
  }
  return out;
}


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

bool callerOwners(const storageSet& to, int& aref, std::uint64_t& more) {
  aref = -1;
  more = 0;
  for (const storage& s : to.items) {
    if (s.kind != storeKind::caller || s.param < -1) return false;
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

storageSet storageOfSlot(checker& c, const std::string& path) {
  walk w{c, {}};
  w.slotPath(path, 0);
  return std::move(w.out);
}

}  // namespace check
