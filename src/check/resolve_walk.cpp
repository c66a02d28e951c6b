#include "check/resolve_walk.h"

#include <algorithm>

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

namespace check::detail {

void walk::slotPath(const std::string& path, int hops, bool own, bool split) {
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

void walk::fieldLits(const std::string& field, const std::string& after, int hops, bool own) {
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

std::size_t walk::firstPtrStep(const std::string& head, const std::string& rest) const {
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

void walk::pointee(const std::string& path, const std::string& rest, int hops, bool own) {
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

template <class Each>
void walk::eachShare(const std::string& head, Each each) {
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

void walk::sharedSlots(const std::string& head, const std::string& rest, int hops, bool own) {
  eachShare(head, [&](const std::string& s) { slotPath(joined(s, rest), hops + 1, own && !rest.empty()); });
}

void walk::sharedPointees(const std::string& head, const std::string& rest, int hops, bool own) {
  eachShare(head, [&](const std::string& s) { pointee(s, rest, hops + 1, own); });
}

void walk::ofCall(qv::Expr* x, const std::string& rest, int hops, bool own) {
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

}  // namespace check::detail
