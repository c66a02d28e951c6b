#include "check/threads.h"

#include "check/arena_ops.h"
#include "check/escape.h"
#include "check/foreign.h"
#include "check/let.h"
#include "check/call.h"
#include "check/names.h"
#include "check/ptr_binds.h"
#include "check/own/aggregates.h"
#include "check/own/ownership.h"
#include "check/own/slots.h"
#include "check/resolve.h"

namespace check {

namespace {

// Where the pointers each operand holds as elements point, taken before
// the operands are checked (naming a literal's variable there leaves its
// elements no longer known): the literal targets of a slice or map of
// pointers, frozen or windowed; unknown for anything else.
std::vector<storageSet> lentElems(checker& c, const std::vector<qv::Expr*>& args) {
  std::vector<storageSet> out;
  out.reserve(args.size());
  for (const qv::Expr* x : args) {
    while (x != nullptr && (qv::isa<qv::Freezed>(x) || qv::isa<qv::SliceExpr>(x))) {
      x = qv::isa<qv::Freezed>(x) ? qv::as<qv::Freezed>(x)->X : qv::as<qv::SliceExpr>(x)->X;
    }
    out.push_back(litSeqElems(c, x));
  }
  return out;
}

// The operands handed to a thread, each against the type it is passed as.
void threadArgs(checker& c, const std::vector<qv::Expr*>& args, const std::vector<qv::Param>& params,
                const std::vector<storageSet>& elems) {
  for (std::size_t i = 0; i < args.size() && i < params.size(); ++i) {
    threadArg(c, args[i], params[i].Type, i < elems.size() ? &elems[i] : nullptr);
  }
}

qv::Expr* throughAddr(qv::Expr* x) {
  if (auto* a = qv::dyn<qv::Addr>(x)) return a->X;
  return x;
}

// *chan[T]: a channel lent to the thread, borrowed by checkArgs.
bool chanPtr(const qv::Type* t) {
  return t->Ptr && t->Elem == nullptr && t->Key == nullptr && !t->Iface && t->Name == "chan" && t->Args.size() == 1;
}

bool arenaType(const qv::Type* t) {
  return !t->Ptr && t->Elem == nullptr && t->Key == nullptr && t->Name == "arena";
}

bool ifaceType(const checker& c, const qv::Type* t) {
  return t->Elem == nullptr && t->Key == nullptr && (t->Iface || c.pkg.ifaces.contains(t->Name));
}

// The arena variable x names belongs to a shared arena.
bool sharedArenaVar(const checker& c, const qv::Expr* x) {
  const auto* n = qv::isa<qv::Name>(x) ? qv::as<qv::Name>(x) : nullptr;
  if (n == nullptr) return false;
  auto v = c.st.vars.find(n->Name);
  if (v == c.st.vars.end() || !v->second.named() || v->second.ptr || v->second.name != "arena") return false;
  auto p = c.st.places.find(n->Name);
  if (p == c.st.places.end() || p->second.life <= 0) return false;
  auto s = c.sharedLife.find(p->second.life);
  return s != c.sharedLife.end() && s->second;
}

// The slot s chased, up to its first field or element step.
std::string slotRoot(const std::string& s) { return s.substr(0, s.find_first_of(".[")); }

int declAt(const checker& c, const std::string& name) {
  auto it = c.st.declDepth.find(name);
  return it == c.st.declDepth.end() ? 0 : it->second;
}

}  // namespace

void threadCall(checker& c, qv::ThreadStmt* s, qv::Call* k) {
  const std::vector<storageSet> elems = lentElems(c, k->Args);
  if (!call(c, k, false).ok) return;
  // After instantiation the name is the instance's.
  auto it = c.pkg.funcs.find(k->Name);
  if (it == c.pkg.funcs.end() || it->second->Extern) {
    c.error(s->Pos, "pas dans cette version");
    return;
  }
  threadArgs(c, k->Args, it->second->Params, elems);
}

// Only methods of the package's structs run in a thread: channels, ports,
// interfaces and other packages have no entry in the methods table.
void threadMeth(checker& c, qv::ThreadStmt* s, qv::MethCall* m) {
  const std::vector<storageSet> elems = lentElems(c, m->Args);
  if (!meth(c, m, false).ok) return;
  qv::Fn* fn = nullptr;
  if (auto t = c.pkg.methods.find(m->TypeName); t != c.pkg.methods.end()) {
    if (auto f = t->second.find(m->Name); f != t->second.end()) fn = f->second;
  }
  if (fn == nullptr || fn->Extern || fn->Recv == nullptr || fn->Recv->Type == nullptr) {
    c.error(s->Pos, "pas dans cette version");
    return;
  }
  threadArg(c, m->Recv, fn->Recv->Type);
  threadArgs(c, m->Args, fn->Params, elems);
}

namespace {

// Whether a struct value shares storage with the thread that gives it: a
// pointer, slice, map, interface or arena field, directly or in a by-value
// struct field. A string is a value the thread may read freely.
bool holdsStorage(const checker& c, const std::string& name, strSet& seen) {
  if (!seen.insert(name).second) return false;
  auto s = c.pkg.structs.find(name);
  if (s == c.pkg.structs.end()) return false;
  for (const qv::Field& f : s->second->Fields) {
    if (f.Type == nullptr) continue;
    const typ ft = typOf(f.Type);
    if (ft.name == "string" && !ft.ptr && ft.elem == nullptr && ft.key == nullptr) continue;
    if (ft.ptr || ft.key || ft.elem || ft.iface || ft.name == "arena") return true;
    if (foreignStruct(ft)) {
      if (foreignHolds(c.pkg, ft.name).Refers) return true;
      continue;
    }
    if (holdsStorage(c, ft.name, seen)) return true;
  }
  return false;
}

}  // namespace

void threadArg(checker& c, qv::Expr* x, const qv::Type* t, const storageSet* elems) {
  if (t == nullptr || x == nullptr) return;
  const qv::Pos pos = qv::exprPos(x);
  if (arenaType(t)) {
    c.error(pos, sharedArenaVar(c, x) ? "arène partagée" : "l'arène ne sort pas");
    return;
  }
  if (chanPtr(t)) return;
  if (t->Ptr || t->Elem != nullptr || t->Key != nullptr || ifaceType(c, t)) {
    if (!freezeInSharedOpen(c, x, elems)) {
      c.error(pos, "le pointeur ne sort pas");
      return;
    }
    // Frozen in place for the thread, the storage is frozen as a
    // declared freeze(...) freezes it: no holder may write it afterwards.
    const qv::Expr* w = x;
    while (const auto* sl = qv::dyn<const qv::SliceExpr>(w)) w = sl->X;
    if (const auto* f = qv::dyn<const qv::Freezed>(w)) freezeStorage(c, f->X, f->Pos);
    return;
  }
  // A struct of the package travels by value when it holds no storage:
  // a guard struct holding a channel by value is moved by checkArgs.
  if (c.pkg.structs.contains(t->Name)) {
    strSet seen;
    if (holdsStorage(c, t->Name, seen)) c.error(pos, "le pointeur ne sort pas");
    return;
  }
  // The built-in names, a channel by value (moved by checkArgs) and every
  // other named type (ports are checked with the call) pass.
}

namespace {

// x with every window it reads through replaced by what it windows: an
// element of xs[i:j] is an element of xs.
const qv::Expr* unwindowed(checker& c, const qv::Expr* x) {
  while (x != nullptr && qv::isa<qv::SliceExpr>(x)) x = qv::as<qv::SliceExpr>(x)->X;
  const auto* i = qv::dyn<const qv::Index>(x);
  if (i == nullptr) return x;
  const qv::Expr* inner = unwindowed(c, i->X);
  if (inner == i->X) return x;
  auto* copy = qv::node<qv::Index>(c.arena);
  copy->X = const_cast<qv::Expr*>(inner);
  copy->I = i->I;
  copy->Type = i->Type;
  copy->Key = i->Key;
  copy->Slot = i->Slot;
  copy->Pos = i->Pos;
  return copy;
}

// life is that of a shared arena whose statement is open now.
bool openShared(const checker& c, int life) {
  if (life <= 0) return false;
  auto s = c.sharedLife.find(life);
  if (s == c.sharedLife.end() || !s->second) return false;
  for (const arenaFrame& f : c.st.arenaFrames) {
    if (f.life == life) return true;
  }
  return false;
}

// Every storage of to lives in an open shared arena.
bool allShared(const checker& c, const storageSet& to) {
  for (const storage& s : to.items) {
    if (s.kind == storeKind::arena && openShared(c, s.life)) continue;
    // A local made in the arena is the arena's storage.
    if (s.kind == storeKind::local) {
      if (auto p = c.st.places.find(s.root); p != c.st.places.end() && openShared(c, p->second.life)) continue;
    }
    return false;
  }
  return true;
}

}  // namespace

// Every storage the value may reach when it is lent lives in an open
// shared arena: a pointer re-pointed at a block's local since it took the
// arena's place does not, nor the caller's storage, nor storage a callee
// made or the resolver could not follow.
bool freezeInSharedOpen(checker& c, const qv::Expr* x, const storageSet* elems) {
  // A window is the storage it windows: frozen when that is, and so is an
  // element read through it.
  x = unwindowed(c, x);
  if (!own::sourceFrozen(c, x)) return false;
  while (x != nullptr && (qv::isa<qv::Freezed>(x) || qv::isa<qv::SliceExpr>(x))) {
    x = qv::isa<qv::Freezed>(x) ? qv::as<qv::Freezed>(x)->X : qv::as<qv::SliceExpr>(x)->X;
  }
  const storageSet to = pointeeOf(c, const_cast<qv::Expr*>(x));
  if (to.items.empty() || !allShared(c, to)) return false;
  // The pointers a slice or map of them holds are lent with it: where they
  // are known, each must point into the shared arena too.
  return elems == nullptr || elems->items.empty() || elems->unknown() || allShared(c, *elems);
}

void borrowChan(checker& c, qv::Expr* x, qv::Pos pos) {
  x = throughAddr(x);
  if (own::spent(c, x)) {
    c.error(pos, "garde déplacée");
    return;
  }
  const slot g = own::guardPath(c, x);
  const int d = c.st.branchDepths.empty() ? 0 : c.st.branchDepths.back();
  if (g.ok && !g.path.empty()) {
    const std::string s = own::chase(c, g.path);
    const std::string root = rootName(x);
    if (declAt(c, slotRoot(s)) <= d && (root.empty() || declAt(c, root) <= d)) {
      // A pin only ever moves out to an enclosing block.
      auto pin = [&c, d](const std::string& p) {
        auto [it, fresh] = c.st.pins.try_emplace(p, d);
        if (!fresh && it->second > d) it->second = d;
      };
      pin(s);
      // An element of several pointers lends whichever one it holds: each
      // of them is pinned, as a callee's move through it spends each.
      for (const std::string& a : own::elemTargets(c, g.path)) pin(own::chase(c, a));
      if (const slot ps = ptrSlot(x); ps.ok && ps.path != g.path) {
        for (const std::string& a : own::elemTargets(c, ps.path)) pin(own::chase(c, a));
      }
      return;
    }
  }
  c.error(pos, "le pointeur ne sort pas");
}

bool keyLive(const checker& c, const strMap<int>& m, const std::string& s,
             const std::string& prefix) {
  for (const auto& [key, n] : m) {
    if (n <= 0) continue;
    const std::string k = own::chase(c, key);
    if (k == s || k.starts_with(prefix) || own::candKeyAt(c, key, s)) return true;
  }
  return false;
}

bool borrowLive(const checker& c, const std::string& path) {
  if (c.st.pins.empty() && c.st.holds.empty()) return false;
  const std::string s = own::chase(c, path);
  if (auto h = c.st.holds.find(s); h != c.st.holds.end() && h->second > 0) return true;
  if (c.st.pins.contains(s)) return true;
  const std::string prefix = s + ".";
  if (keyLive(c, c.st.holds, s, prefix)) return true;
  // Only field steps count: a pin on an element slot s[] leaves s free.
  for (const auto& [key, depth] : c.st.pins) {
    const std::string k = own::chase(c, key);
    if (k == s || k.starts_with(prefix) || own::candKeyAt(c, key, s)) return true;
  }
  return false;
}

std::string hold(checker& c, qv::Expr* x) {
  const slot g = own::guardPath(c, throughAddr(x));
  if (!g.ok || g.path.empty()) return {};
  std::string s = own::chase(c, g.path);
  if (s.empty()) return {};
  ++c.st.holds[s];
  return s;
}

}  // namespace check
