#include "check/sinks.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "check/arena_ops.h"
#include "check/ptr_binds.h"
#include "check/let.h"
#include "check/lit_hold.h"
#include "check/body.h"
#include "check/escape.h"
#include "check/foreign.h"
#include "check/own/ownership.h"
#include "check/own/slots.h"
#include "check/places.h"
#include "check/point.h"
#include "check/preds.h"
#include "check/resolve.h"
#include "check/sink_paths.h"

namespace check {

bool arenaTyp(const typ& t) { return t.named() && !t.ptr && t.name == "arena"; }

bool containerTyp(const typ& t) { return !t.ptr && (aggregate(t) || arenaTyp(t)); }

bool ptrStruct(const checker& c, const typ& t) {
  // A built-in scalar names no struct, here or imported.
  if (t.ptr || t.elem || t.key || t.iface || scalar(t)) return false;
  return (c.pkg.structs.contains(t.name) || foreignStruct(t)) && hasPtrSeen(c, t.name);
}

const char* escapeKey(const typ& t) {
  if (t.ptr) return "le pointeur ne sort pas";
  if (t.named() && t.iface) return "l'interface ne sort pas";
  if (t.key) return "la map ne sort pas";
  return "la tranche ne sort pas";
}

bool callerStorage(const checker& c, const std::string& name) {
  auto p = c.st.places.find(name);
  return p != c.st.places.end() && p->second.life == -1;
}

bool ptrValued(checker& c, const qv::Expr* x) {
  const std::optional<typ> t = valueType(c, x);
  const auto* ix = qv::dyn<const qv::Index>(x);
  return t ? t->ptr : ix != nullptr && ix->Type != nullptr && ix->Type->Ptr;
}

namespace {

bool hasSink(const std::vector<qv::Sink>& list, int ptr, int from) {
  for (const qv::Sink& s : list) {
    if (s.Ptr == ptr && s.From == from) return true;
  }
  return false;
}


// rootName, remembered per node: the field selection check asks at every
// link of a chain, and each link's operand was asked just before.
const std::string& rootOf(checker& c, const qv::Expr* x) {
  std::vector<const qv::Expr*> walked;
  std::optional<std::string_view> found;
  std::string none;
  const qv::Expr* at = x;
  while (at != nullptr && !found) {
    if (auto it = c.flowRoots.find(at); it != c.flowRoots.end()) {
      found = it->second;
      break;
    }
    walked.push_back(at);
    switch (at->kind) {
      case qv::EK::Name: found = qv::as<qv::Name>(at)->Name; break;
      case qv::EK::Select: at = qv::as<qv::Select>(at)->X; break;
      case qv::EK::Index: at = qv::as<qv::Index>(at)->X; break;
      case qv::EK::Addr: at = qv::as<qv::Addr>(at)->X; break;
      case qv::EK::SliceExpr: at = qv::as<qv::SliceExpr>(at)->X; break;
      case qv::EK::Deref: at = qv::as<qv::Deref>(at)->X; break;
      default: at = nullptr; break;
    }
  }
  const std::string root = found ? std::string(*found) : none;
  for (const qv::Expr* w : walked) c.flowRoots[w] = root;
  return c.flowRoots[x];
}

int ownRecvOf(const checker& c, const qv::Expr* x);


// A value that shares storage with where it came from: a pointer, a
// slice, a map, an interface, or a struct holding one.
bool sharedValue(const checker& c, const typ& t) {
  return t.ptr || aggregate(t) || (t.named() && t.iface) || sharesRefs(c, t);
}

// Whether a store into target crosses a pointer, an element or a
// dereference on its way down from the root.
bool crossesShared(const qv::Expr* x) {
  for (int steps = 0; x != nullptr && steps < 64; ++steps) {
    switch (x->kind) {
      case qv::EK::Select: {
        const auto* s = qv::as<qv::Select>(x);
        if (s->Ptr) return true;
        x = s->X;
        break;
      }
      case qv::EK::Index:
      case qv::EK::Deref:
      case qv::EK::SliceExpr: return true;
      default: return false;
    }
  }
  return true;
}

}  // namespace

void noteSink(checker& c, const std::string& name, int from) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr) return;
  int ptr = -1;
  if (f->Recv == nullptr || f->Recv->Name != name) {
    ptr = paramIndex(c, name);
    if (ptr < 0) return;
  }
  noteSinkAt(c, ptr, from);
}

void noteSinkAt(checker& c, int ptr, int from, bool shallow, const std::string& path) {
  qv::Fn* f = c.st.curFn;
  if (f == nullptr || ptr < -1) return;
  if (!hasSink(f->sum().Sinks, ptr, from)) {
    qv::Sink s{ptr, from, false, shallow};
    if (!path.empty()) s.Paths.push_back(path);
    f->sum(c.arena).Sinks.push_back(std::move(s));
    return;
  }
  for (qv::Sink& s : f->sum(c.arena).Sinks) {
    if (s.Ptr != ptr || s.From != from) continue;
    if (!shallow) s.Shallow = false;
    widenPaths(s, path);
  }
}

bool shallowStore(checker& c, const qv::Expr* target) {
  const qv::Index* i = elemBase(target);
  const auto* n = i != nullptr ? qv::dyn<const qv::Name>(i->X) : nullptr;
  if (n == nullptr) return false;
  if (sinkRoot(c, n->Name)) return true;
  // A local sharing a parameter's elements (ys := xs): its element slots
  // are the parameter's.
  const std::string name(n->Name);
  if (!c.st.aggShares.contains(name)) return false;
  for (const storage& s : elemsOfName(c, name).items) {
    if (s.kind == storeKind::caller && s.path == "[]" && sinkRoot(c, s.root)) return true;
  }
  return false;
}

void noteSinks(checker& c, const std::string& name, const val& v) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr) return;
  noteSink(c, name, v.aref);
  if (v.more == 0) return;
  eachOwner(v.more, static_cast<int>(f->Params.size()), f->Recv != nullptr,
            [&c, &name](int k) { noteSink(c, name, k); });
}

void noteSinksAt(checker& c, const std::vector<int>& dests, const val& v, bool shallow, const qv::Expr* target) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr) return;
  for (const int ptr : dests) {
    const std::string path = sinkPath(c, target, ptr);
    noteSinkAt(c, ptr, v.aref, shallow, path);
    if (v.more == 0) continue;
    eachOwner(v.more, static_cast<int>(f->Params.size()), f->Recv != nullptr,
              [&c, ptr, shallow, &path](int k) { noteSinkAt(c, ptr, k, shallow, path); });
  }
}

void noteStoreSinks(checker& c, const qv::Expr* target, const val& v, bool owners) {
  const std::vector<int> dests = sinkDests(c, target);
  if (dests.empty()) return;
  // Through a local, only a value that shares storage with its source
  // makes a sink: a struct copied out by value (strings are immutable)
  // leaves the parameter's storage behind.
  const std::string root = rootName(target);
  if (!sinkRoot(c, root) && !sharedValue(c, v.t)) return;
  const bool shallow = shallowStore(c, target);
  if (owners) {
    noteSinksAt(c, dests, v, shallow, target);
    return;
  }
  for (const int ptr : dests) noteSinkAt(c, ptr, v.aref, shallow, sinkPath(c, target, ptr));
}

std::vector<int> sinkDests(checker& c, const qv::Expr* target) {
  std::vector<int> out;
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr || target == nullptr) return out;
  const std::string root = rootName(target);
  if (root.empty() || intoOwnFields(target)) return out;
  const int n = static_cast<int>(f->Params.size());
  const bool recv = f->Recv != nullptr;
  auto add = [&out, n, recv](int k) {
    const int ptr = k == -2 ? -1 : k;
    if ((k == -2 && !recv) || ptr < -1 || ptr >= n) return;
    if (std::find(out.begin(), out.end(), ptr) == out.end()) out.push_back(ptr);
  };
  auto addPlace = [&add, n, recv](const place& p) {
    add(p.aref);
    if (p.more != 0) eachOwner(p.more, n, recv, add);
  };
  auto known = [](const place& p) { return p.life == -1 && (p.aref >= 0 || p.aref == -2); };
  auto pl = c.st.places.find(root);
  if (sinkRoot(c, root)) {
    // A parameter re-pointed at another's storage (xs = ys) is stored
    // into as that storage; a plain re-pointing of the parameter itself
    // stays its own sink.
    if (!qv::isa<qv::Name>(target) && pl != c.st.places.end() && known(pl->second)) {
      addPlace(pl->second);
    } else {
      add(recv && f->Recv->Name == root ? -2 : paramIndex(c, root));
    }
    return out;
  }
  // A copy of an arena parameter is that arena: what it takes is stored
  // in the parameter's storage.
  if (qv::isa<qv::Name>(target)) {
    const auto vt = c.st.vars.find(root);
    if (vt != c.st.vars.end() && arenaTyp(vt->second) && pl != c.st.places.end() && known(pl->second)) {
      addPlace(pl->second);
    }
    return out;
  }
  // A local reaches the caller's storage only through a pointer, an
  // element or a dereference; a by-value field of it is its own.
  if (!crossesShared(target)) return out;
  // The resolver follows the local to the storage it refers to: a
  // parameter it is bound to (o := pw, h := hs[0], n := l.next, a call's
  // result tied to an argument, a copy of the receiver), or the place of
  // a local held by value. The place of a local pointer also took what was
  // stored through it: it names what the pointee holds, not whose storage
  // the pointee is. Storage it cannot follow names no parameter.
  const storageSet to = storageOf(c, const_cast<qv::Expr*>(target));
  for (const storage& s : to.items) {
    if (s.kind != storeKind::caller || s.param < -1 || s.root.empty()) continue;
    const auto vt = c.st.vars.find(s.root);
    if (!sinkRoot(c, s.root) && (vt == c.st.vars.end() || vt->second.ptr)) continue;
    add(s.param == -1 ? -2 : s.param);
  }
  return out;
}

bool sinkRoot(const checker& c, const std::string& name) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr) return false;
  if (pointerParam(c, name) || copyParam(c, name)) return true;
  const int i = paramIndex(c, name);
  if (i < 0) return false;
  return containerTyp(typOf(f->Params[i].Type));
}

void noteValueSink(checker& c, qv::Expr* target, const val& v) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr || v.life != -1) return;
  const int n = static_cast<int>(f->Params.size());
  const std::vector<int> dests = sinkDests(c, target);
  if (dests.empty()) return;
  // Into storage (not a re-pointing of the variable), every value that
  // refers to storage makes a sink; the arena's own storage is its own.
  const auto vt = c.st.vars.find(rootName(target));
  const bool into = !qv::isa<qv::Name>(target) || (vt != c.st.vars.end() && arenaTyp(vt->second));
  const bool refs = into && sharedValue(c, v.t);
  const bool shallow = shallowStore(c, target);
  auto one = [&c, f, n, refs, shallow, &dests, target](int k) {
    if (k < 0 || k >= n) return;
    const typ pt = typOf(f->Params[k].Type);
    if (!pt.ptr && !(pt.named() && pt.iface) && !(refs && !arenaTyp(pt))) return;
    for (const int ptr : dests) noteSinkAt(c, ptr, k, shallow, sinkPath(c, target, ptr));
  };
  one(v.aref);
  if (v.more != 0) eachOwner(v.more, n, false, one);
}

void noteStructSink(checker& c, qv::Expr* target, qv::Expr* x, const val& v) {
  // A struct holding slices, maps or interfaces of a parameter carries
  // them as a struct holding its pointers does.
  if (!ptrStruct(c, v.t) && !sharesRefs(c, v.t)) return;
  const std::vector<int> dests = sinkDests(c, target);
  if (dests.empty()) return;
  if (std::optional<int> n = flowOf(c, x)) {
    for (const int ptr : dests) noteSinkAt(c, ptr, *n, false, sinkPath(c, target, ptr));
  }
  // A struct whose pointers came from several parameters: one sink each.
  if (v.life == -1 && v.more != 0) noteSinksAt(c, dests, v, false, target);
}

void noteFlow(checker& c, const std::string& name, qv::Expr* x, const typ& t) {
  if (name.empty() || !ptrStruct(c, t)) return;
  if (std::optional<int> n = flowOf(c, x)) c.st.flows[name] = *n;
}

std::optional<int> flowOf(checker& c, const qv::Expr* x) {
  if (x == nullptr) return std::nullopt;
  if (const std::string root = rootOf(c, x); !root.empty()) {
    if (const int i = paramIndex(c, root); i >= 0) return i;
    if (auto it = c.st.flows.find(root); it != c.st.flows.end()) return it->second;
  }
  if (c.st.flows.empty()) return std::nullopt;
  const slot s = ptrSlot(x);
  if (!s.ok) return std::nullopt;
  for (std::optional<std::string> p = s.path; p; p = own::parentSlot(*p)) {
    if (auto it = c.st.flows.find(*p); it != c.st.flows.end()) return it->second;
  }
  return std::nullopt;
}

const qv::Index* indexBase(const qv::Expr* x) {
  while (x != nullptr) {
    switch (x->kind) {
      case qv::EK::Index: return qv::as<qv::Index>(x);
      case qv::EK::Select: x = qv::as<qv::Select>(x)->X; break;
      case qv::EK::Deref: x = qv::as<qv::Deref>(x)->X; break;
      case qv::EK::Addr: x = qv::as<qv::Addr>(x)->X; break;
      default: return nullptr;
    }
  }
  return nullptr;
}

const qv::Index* elemBase(const qv::Expr* x) {
  while (x != nullptr) {
    switch (x->kind) {
      case qv::EK::Index: return qv::as<qv::Index>(x);
      case qv::EK::Select:
        if (qv::as<qv::Select>(x)->Ptr) return nullptr;
        x = qv::as<qv::Select>(x)->X;
        break;
      default: return nullptr;
    }
  }
  return nullptr;
}

std::optional<place> bindEscape(checker& c, const std::string& path) {
  auto b = c.st.binds.find(path);
  if (b == c.st.binds.end() || b->second.stack) return std::nullopt;
  if (b->second.life != 0) return place{b->second.life, b->second.aref};
  if (!pointerParam(c, b->second.root)) return std::nullopt;
  // The pointee of that parameter: its sinks name the parameter, so a
  // caller's local passed for it is judged at the call.
  if (auto p = c.st.places.find(b->second.root); p != c.st.places.end() && p->second.life == -1) {
    return place{-1, p->second.aref};
  }
  return place{-1, -1};
}

namespace {

// The argument x is the pointer parameter slot (-1 the receiver) itself,
// or its pointee, as written: a place below the callee's parameter is the
// same place below it.
bool isParamItself(const checker& c, const qv::Expr* x, int slot) {
  const qv::Fn* f = c.st.curFn;
  if (slot < -1 || x == nullptr || f == nullptr) return false;
  if (const auto* a = qv::dyn<const qv::Addr>(x)) x = a->X;
  if (const auto* d = qv::dyn<const qv::Deref>(x)) x = d->X;
  const auto* n = qv::dyn<const qv::Name>(x);
  if (n == nullptr) return false;
  const qv::Param* p = slot == -1 ? f->Recv : static_cast<std::size_t>(slot) < f->Params.size() ? &f->Params[slot] : nullptr;
  if (p == nullptr || p->Type == nullptr || !p->Type->Ptr || p->Name != n->Name) return false;
  return !paramHidden(c, n->Name);
}

}  // namespace

int callerSlot(const checker& c, const qv::Expr* x) {
  if (x == nullptr) return -3;
  const std::string_view root = rootView(x);
  if (root.empty()) return -3;
  auto p = c.st.places.find(root);
  if (p == c.st.places.end()) return -3;
  if (p->second.aref >= 0) return p->second.aref;
  return p->second.aref == -2 ? -1 : -3;
}

std::vector<int> sinkUseMap(const checker& c, const qv::Fn* callee, const qv::Expr* recv,
                            const std::vector<qv::Expr*>& args) {
  std::vector<int> m;
  m.reserve(args.size() + 1);
  if (callee->Recv != nullptr) m.push_back(callerSlot(c, recv));
  for (const qv::Expr* a : args) m.push_back(callerSlot(c, a));
  return m;
}

void recordSinkUse(checker& c, qv::Fn* callee, const qv::Expr* recv, const std::vector<qv::Expr*>& args) {
  qv::Fn* f = c.st.curFn;
  if (f == nullptr || callee == nullptr || callee->Extern || callee->Template) return;
  std::vector<int> m = sinkUseMap(c, callee, recv, args);
  // A pointer argument with no place of its own (an element, a for-in
  // variable, a call's result) stands for the one parameter whose storage
  // the resolver says it points into.
  const std::size_t lead = callee->Recv != nullptr ? 1 : 0;
  for (std::size_t i = 0; i < args.size() && lead + i < m.size(); ++i) {
    if (m[lead + i] != -3 || args[i] == nullptr) continue;
    if (!ptrValued(c, args[i])) continue;
    int only = -3;
    bool one = true;
    for (const storage& s : pointeeOf(c, args[i]).items) {
      if (s.kind != storeKind::caller || !paramOrRecv(c, s.root) || s.param < -1) continue;
      if (only != -3 && only != s.param) one = false;
      only = s.param;
    }
    if (one) m[lead + i] = only;
  }
  std::vector<char> own;
  own.reserve(m.size());
  if (callee->Recv != nullptr) own.push_back(recv != nullptr && ownRecvOf(c, recv) != -3);
  for (const qv::Expr* a : args) own.push_back(ownOf(c, a) != -3);
  // Only a callee whose sinks name places below a parameter (or one still
  // being checked) has places to hand on.
  std::vector<char> exact;
  const qv::Summary* running = c.pkg.runningSummary(callee);
  const std::vector<qv::Sink>& sinks = running != nullptr ? running->Sinks : callee->sum().Sinks;
  if (running != nullptr ||
      std::any_of(sinks.begin(), sinks.end(), [](const qv::Sink& s) { return !s.Paths.empty(); })) {
    exact.reserve(m.size());
    if (callee->Recv != nullptr) exact.push_back(isParamItself(c, recv, m[0]));
    for (std::size_t i = 0; i < args.size(); ++i) exact.push_back(isParamItself(c, args[i], m[lead + i]));
  }
  for (const qv::SinkUse& u : f->sum().SinkUses) {
    if (u.Callee == callee && u.Map == m && u.Own == own && u.Exact == exact) return;
  }
  f->sum(c.arena).SinkUses.push_back(qv::SinkUse{callee, std::move(m), std::move(own), std::move(exact)});
}

namespace {

// x is the root's own storage; addr: x is taken by address.
int ownWalk(const checker& c, const qv::Expr* x, bool addr) {
  // Down the fields held by value to the root; only the root's own
  // pointer may be crossed.
  for (int steps = 0; x != nullptr && x->kind != qv::EK::Name && steps < 64; ++steps) {
    if (!addr) return -3;
    if (x->kind == qv::EK::Select) {
      const auto* s = qv::as<qv::Select>(x);
      if (s->Ptr && (s->X == nullptr || s->X->kind != qv::EK::Name)) return -3;
      x = s->X;
    } else if (x->kind == qv::EK::Deref) {
      x = qv::as<qv::Deref>(x)->X;
      if (x == nullptr || x->kind != qv::EK::Name) return -3;
    } else {
      return -3;
    }
  }
  if (x == nullptr || x->kind != qv::EK::Name) return -3;
  return pointerParamSlot(c, qv::as<qv::Name>(x)->Name);
}

// A receiver as written: a value the call takes by address is its own
// storage as the address would be.
int ownRecvOf(const checker& c, const qv::Expr* x) {
  if (const auto* s = qv::dyn<const qv::Select>(x); s != nullptr && s->Type != nullptr && !s->Type->Ptr) {
    return ownWalk(c, x, true);
  }
  if (x != nullptr && x->kind == qv::EK::Deref) return ownWalk(c, x, true);
  return ownOf(c, x);
}

}  // namespace

int ownOf(const checker& c, const qv::Expr* x) {
  if (x == nullptr) return -3;
  if (x->kind == qv::EK::Box) x = qv::as<qv::Box>(x)->X;
  const bool addr = x != nullptr && x->kind == qv::EK::Addr;
  if (addr) x = qv::as<qv::Addr>(x)->X;
  return ownWalk(c, x, addr);
}

void noteOwnSink(checker& c, qv::Expr* target, const qv::Expr* x, const val& v) {
  qv::Fn* f = c.st.curFn;
  if (f == nullptr || v.life != -1) return;
  const int k = ownOf(c, x);
  if (k == -3 || k != v.aref) return;
  std::vector<int> dests = sinkDests(c, target);
  // A store into a by-value copy marks what the parameter's own sink is.
  if (const std::string root = rootName(target); !root.empty() && sinkRoot(c, root)) {
    const int self = f->Recv != nullptr && f->Recv->Name == root ? -1 : paramIndex(c, root);
    if (std::find(dests.begin(), dests.end(), self) == dests.end()) dests.push_back(self);
  }
  for (qv::Sink& s : f->sum(c.arena).Sinks) {
    if (s.From == k && std::find(dests.begin(), dests.end(), s.Ptr) != dests.end()) s.Own = true;
  }
}

bool composeSinkUse(qv::Arena& a, qv::Fn* caller, const qv::Fn* callee, const std::vector<int>& slots,
                    const std::vector<char>& own, const std::vector<char>& exact) {
  if (caller == nullptr || callee == nullptr || callee->sum().Sinks.empty()) return false;
  // A recursive function composes into the list it walks: walk it as it
  // stood when the composition started.
  const std::vector<qv::Sink> sinks = callee->sum().Sinks;
  const bool recv = callee->Recv != nullptr;
  const int n = static_cast<int>(slots.size());
  bool added = false;
  for (const qv::Sink& s : sinks) {
    int i = 0;
    if (s.From == -2) {
      if (!recv) continue;
      i = 0;
    } else if (s.From < 0) {
      continue;
    } else {
      i = recv ? s.From + 1 : s.From;
    }
    const int j = s.Ptr == -1 ? 0 : (recv ? s.Ptr + 1 : s.Ptr);
    if (i < 0 || j < 0 || i >= n || j >= n) continue;
    int from = slots[i];
    const int ptr = slots[j];
    if (from < -1 || ptr < -1) continue;
    if (from == -1) from = -2;
    // Own storage stays own only when the argument is its parameter's own.
    const bool mine = s.Own && static_cast<std::size_t>(i) < own.size() && own[i] != 0;
    // Given the parameter itself, the callee's places below it are the
    // caller's; otherwise the call map names no field of the argument, and
    // what the callee stores lands anywhere in it.
    const bool same = static_cast<std::size_t>(j) < exact.size() && exact[j] != 0 && !s.Paths.empty();
    if (hasSink(caller->sum().Sinks, ptr, from)) {
      for (qv::Sink& t : caller->sum(a).Sinks) {
        if (t.Ptr != ptr || t.From != from) continue;
        if (!same) {
          if (widenPaths(t, {})) added = true;
          continue;
        }
        for (const std::string& p : s.Paths) {
          if (widenPaths(t, p)) added = true;
        }
      }
      if (!mine && s.Shallow) continue;
      for (qv::Sink& t : caller->sum(a).Sinks) {
        if (t.Ptr != ptr || t.From != from) continue;
        if (mine && !t.Own) {
          t.Own = true;
          added = true;
        }
        if (!s.Shallow && t.Shallow) {
          t.Shallow = false;
          added = true;
        }
      }
      continue;
    }
    qv::Sink made{ptr, from, mine, s.Shallow};
    if (same) made.Paths = s.Paths;
    caller->sum(a).Sinks.push_back(std::move(made));
    added = true;
  }
  return added;
}

}  // namespace check
