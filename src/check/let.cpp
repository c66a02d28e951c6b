/*
 * Checks the declaration of a local and records what later statements need to know about it. let
 * rules on the name first, hands a value that names a type to typeForm, and otherwise checks the
 * value as an expression, types the variable, puts it in a storage group and passes it to
 * noteLetFlow. Aliasing is kept by number: storageOf maps a variable or field path to a group id
 * and frozenStorage marks ids, so one freeze reaches every holder of the id. The call helpers read
 * callee summaries to follow frozen storage through arguments and results, and leave refuses
 * call-local values on their way out.
 */
#include "check/let.h"

#include <set>

#include "check/body.h"
#include "check/decls.h"
#include "check/errors.h"
#include "check/field_owners.h"
#include "check/iface_impls.h"
#include "check/names.h"
#include "check/ptr_binds.h"
#include "check/resolve.h"
#include "check/let_types.h"
#include "check/lit_hold.h"
#include "check/lit_whole.h"
#include "check/own/empty.h"
#include "check/own/guards.h"
#include "check/own/aggregates.h"
#include "check/own/ownership.h"
#include "check/own/literals.h"
#include "check/own/nil_values.h"
#include "check/own/port_events.h"
#include "check/own/port_walk.h"
#include "check/own/retarget.h"
#include "check/own/slots.h"
#include "check/preds.h"
#include "check/sinks.h"
#include "check/ptr_binds.h"

namespace check {

namespace {

// The storage group of a root, made when it has none.
int groupOf(checker& c, const std::string& root) {
  // The counter is raised before use: with nextStorage at 4 a new root gets 5. Two paths therefore
  // share an id only when one was given the other's.
  if (auto it = c.st.storageOf.find(root); it != c.st.storageOf.end()) return it->second;
  const int id = ++c.st.nextStorage;
  c.st.storageOf.set(root, id);
  return id;
}

bool genericStruct(const checker& c, const std::string& name) {
  auto it = c.pkg.structs.find(name);
  return it != c.pkg.structs.end() && !it->second->Params.empty();
}

}  // namespace

qv::Name* nameNode(checker& c, qv::Text name, qv::Pos pos) {
  auto* n = qv::node<qv::Name>(c.arena);
  n->Name = name;
  n->Pos = pos;
  return n;
}

namespace {

// The forms whose value names a type; true when one of them took the
// declaration.
bool typeForm(checker& c, qv::Let* l, qv::Expr* v, bool refused, bool freezes) {
  // True means the declaration is dealt with, even if an error was reported or the name was
  // refused, and let stops there. False leaves v to be checked as an ordinary expression, so
  // nothing may be recorded for n before a false return.
  const std::string& n = l->Name;
  if (auto* a = qv::dyn<qv::TypeApp>(v)) {
    letGeneric(c, l, refused, a->Name, a->Args, a->Pos);
    return true;
  }
  if (auto* u = qv::dyn<qv::TypeUse>(v)) {
    letType(c, l, refused, u->Type, u->Pos);
    return true;
  }
  // G[T] with one argument has the shape of an index expression. It is read as a type only when G
  // is a generic struct and no variable hides that name.
  if (auto* i = qv::dyn<qv::Index>(v)) {
    auto* g = qv::dyn<qv::Name>(i->X);
    if (g != nullptr && !c.st.vars.contains(g->Name) && genericStruct(c, g->Name)) {
      if (qv::Type* arg = exprAsType(c, i)) {
        // exprAsType gives back the whole type G[T], while letGeneric wants the arguments alone,
        // so the single one is taken out of it.
        letGeneric(c, l, refused, g->Name, std::span<qv::Type* const>(&arg->Args[0], 1), g->Pos);
        return true;
      }
      // A bare name that exprAsType does not know, and that is no variable, function or method
      // either, is still handed on as a type argument. The instantiation then judges it, not the
      // check of index expressions.
      auto* k = qv::dyn<qv::Name>(i->I);
      if (k != nullptr && !c.st.vars.contains(k->Name) && !c.pkg.funcs.contains(k->Name) &&
          !c.pkg.methodNames.contains(k->Name)) {
        qv::Type* arg = c.arena.make<qv::Type>();
        arg->Name = k->Name;
        arg->Pos = k->Pos;
        letGeneric(c, l, refused, g->Name, std::span<qv::Type* const>(&arg, 1), g->Pos);
        return true;
      }
    }
    return false;
  }
  if (auto* d = qv::dyn<qv::Deref>(v)) {
    qv::Type* t = exprAsType(c, d->X);
    // Null means that the operand is not a type, so this is a real dereference and goes to the
    // expression check.
    if (t == nullptr) return false;
    if (t->Name == "entree" || t->Name == "sortie") {
      c.error(d->Pos, "pointeur : pas dans cette version");
      return true;
    }
    if (!pointerZero(c, t)) return false;
    letPointer(c, l, refused, t);
    return true;
  }
  auto* g = qv::dyn<qv::Name>(v);
  if (g == nullptr || c.st.vars.contains(g->Name)) return false;
  const std::string& name = g->Name;
  if (genericStruct(c, name)) {
    // genericStruct has just found the entry, so at cannot throw here.
    c.error(g->Pos, "%s", attendMsg(name, c.pkg.structs.at(name)->Params.size()));
    return true;
  }
  const bool param = c.paramBounds && c.paramBounds->contains(name);
  const bool iface = c.pkg.ifaces.contains(name);
  const bool zeroable = name == "int" || name == "bool" || name == "u8" || name == "string" || name == "error" ||
                        c.pkg.structs.contains(name) || iface;
  if (!param && !zeroable) return false;
  // A refused name stops before the tree and the variables are touched; the variable that already
  // has this name keeps its type.
  if (refused) return true;
  qv::Type* t = c.arena.make<qv::Type>();
  t->Name = c.arena.intern(name);
  // A type parameter hides an interface of the same name, so the type is then not marked as an
  // interface.
  t->Iface = iface && !param;
  t->Pos = g->Pos;
  l->Type = t;
  auto* z = qv::node<qv::Zero>(c.arena);
  z->Type = t;
  z->Pos = g->Pos;
  l->X = z;
  const typ vt = typOf(t);
  c.st.vars[n] = vt;
  note(c, n);
  if (!param && !iface && isStruct(c, vt)) c.st.zeroHeld[n] = true;
  if (!param) {
    own::bindGuard(c, n);
    own::markChanEmpty(c, n, vt);
  }
  // Set last, so that neither bindGuard nor markChanEmpty can replace the frozen state.
  if (freezes) own::setGuard(c, n, stateFrozen);
  return true;
}

// The effects on the flow state of a declared value; what they record is
// read by the ownership checks of later statements.
void noteLetFlow(checker& c, qv::Let* l, qv::Expr* v, const val& x) {
  // Runs once n is in vars and in its storage group. The blocks below are chosen by type and do
  // not exclude each other, so one value may pass through several of them.
  const std::string n = l->Name;
  const typ t = x.t;
  // The value half of a value-and-error call is its call's result.
  qv::Expr* r = underOrReturn(v);
  if (t.ptr) {
    notePtrGiven(c, n, r, false);
    trackPtr(c, l->Pos, n, r, x);
    bindRecvPtr(c, n, r);
    // As a store of the pointer would: the channel it holds now, whatever
    // its source is re-pointed to later.
    if (t.name == "chan") own::rememberChanAt(c, n, r);
  }
  if (isStruct(c, t)) {
    // What is known about a struct is kept by path. If the value has a slot, or failing that a
    // path it was copied from, the facts under that path are repeated under n; with neither, they
    // are taken from the call result in the else branch.
    slot src = own::slotPath(c, r);
    if (!src.ok) src = own::valueCopyRootDepth(c, r, 0);
    if (src.ok) {
      copyStructBinds(c, n, src.path);
      copyFieldNotes(c, n, src.path, t);
      own::copyResultCands(c, n, r);
      own::retargetStruct(c, n, src.path, t);
      own::noteCopiedZero(c, n, src.path, t);
      own::noteValueFrom(c, n, src.path, t);
      own::dropNilReseat(c, n, src.path, t);
    } else {
      bindRetFields(c, n, r, l->Pos);
      noteResultShares(c, n, r);
    }
    takeOwnedCall(c, n, r);
    noteFlow(c, n, v, t);
    // The path is compared with n because publishing a variable's fields to itself would say
    // nothing new.
    if (slot g = own::guardPath(c, v); g.ok && g.path != n) {
      own::publishFields(c, n, g.path, t);
    }
  }
  if (t.iface && t.named() && !t.ptr) noteIfaceHold(c, nameNode(c, l->Name, l->Pos), v);
  if (copiedGuard(c, t)) {
    const slot g = own::guardPath(c, v);
    std::vector<own::chanUseAt> uses;
    // The uses are read before moveLinked and consume, which act on the source; they are written
    // back under n at the end of this block.
    if (g.ok) uses = own::snapshotUses(c, g.path, t);
    own::moveLinked(c, l->Pos, v, c.st.blockDepth, false, n);
    // The three consume fields are shared state, so they are saved, pointed at n for this one call
    // and put back. A declaration checked in the middle of another consume must not leave its own
    // name behind.
    const bool consuming = c.st.consuming;
    const int depth = c.st.consumeDepth;
    const std::string name = c.st.consumeName;
    c.st.consuming = true;
    c.st.consumeDepth = c.st.blockDepth;
    c.st.consumeName = n;
    own::consume(c, v);
    c.st.consuming = consuming;
    c.st.consumeDepth = depth;
    c.st.consumeName = name;
    own::bindGuard(c, n);
    std::vector<chanOrigin> from = own::chanOrigins(c, v);
    if (from.empty()) {
      // Erasing matters as much as setting: an entry left under the same name would otherwise give
      // this variable an origin it does not have.
      c.st.chanFrom.erase(n);
    } else {
      c.st.chanFrom[n] = std::move(from);
    }
    if (g.ok && g.path != n) {
      own::publishFields(c, n, g.path, t);
    }
    // A call known to yield an empty channel decides the state by itself; only otherwise are the
    // states of the source's fields carried over.
    if (own::callYieldEmpty(c, v)) {
      own::setGuard(c, n, stateEmpty);
    } else if (g.ok) {
      own::carryChanFields(c, n, g.path, t);
    }
    for (const own::chanUseAt& u : uses) {
      if (u.origin.empty()) continue;
      // rel is appended to the new name as it stands: with n "b" and rel ".c" the key is "b.c".
      // Uses without an origin are passed over.
      c.st.incomingFrom[n + u.rel] = u.origin;
      c.st.incoming[n + u.rel] = true;
    }
  }
  if (t.elem && !t.ptr) {
    if (t.elem->iface && t.elem->named() && !t.elem->ptr) noteIfaceElems(c, nameNode(c, l->Name, l->Pos), v);
    own::keepCopiedElems(c, n);
    own::aliasAggregate(c, n, v, t);
    own::bindLitElems(c, n, v);
    bindLitPtrs(c, l->Pos, n, v, t);
    notePtrElems(c, n, v, t);
    noteLitTargets(c, n, v);
    noteLitWhole(c, n, v);
    noteFreshHeld(c, n, v);
    noteShares(c, n, v);
    own::bindLitZeros(c, n, v);
    // A path holding "[]" goes through an element slot, so the value was read out of an aggregate
    // and takes over what is noted there.
    if (slot g = own::guardPath(c, v); g.ok && g.path.find("[]") != std::string::npos) {
      own::noteValueFrom(c, n, g.path, t);
    }
  }
  // Most values hold no port: their declaration needs no name node.
  if (own::portish(c, t)) own::carryPorts(c, l->Pos, nameNode(c, l->Name, l->Pos), v, t);
}

}  // namespace

// A refused name does not end the check: the value is still checked, so its own errors are
// reported too, but nothing is recorded under the name.
void let(checker& c, qv::Let* l) {
  const std::string n = l->Name;
  bool refused = false;
  if (c.st.vars.contains(n)) {
    auto d = c.st.declDepth.find(n);
    // The depth picks the message. A name declared at block depth 2 and met again at depth 2 is
    // declared twice; met at depth 3 it would shadow the outer one, which is refused as well.
    const bool here = d != c.st.declDepth.end() && d->second == c.st.blockDepth;
    c.error(l->Pos, here ? "%s est déjà déclaré" : "%s : surcharge de nom", n);
    refused = true;
  } else if (outer(c, n)) {
    c.error(l->Pos, "%s : surcharge de nom", n);
    refused = true;
  }
  // The check may rewrite the value (a freeze wrapper removed, a type made
  // a zero value); a later check of the body starts again from the value
  // as written, so it checks the same declaration.
  if (l->Written == nullptr) l->Written = l->X;
  qv::Expr* v = l->Written;
  l->X = v;
  if (!refused) noteFailedErr(c, n, v);
  bool freezes = false;
  // The wrapper is taken off the tree here, so every later step sees the inner value and the
  // freeze lives on only in this flag.
  if (auto* f = qv::dyn<qv::Freezed>(v)) {
    freezes = true;
    v = f->X;
    l->X = v;
  }
  if (typeForm(c, l, v, refused, freezes)) return;

  // A receive declared here may take a channel that ports are linked to.
  const qv::Expr* recvNode = c.st.recvNode;
  const std::string recvName = c.st.recvName;
  if (const auto* o = qv::dyn<qv::OrReturn>(v); o != nullptr && qv::isa<qv::MethCall>(o->X)) {
    c.st.recvNode = o->X;
    c.st.recvName = n;
  }
  // The new variable holds a literal written here, in its own block.
  holdLit(c, v, c.st.blockDepth);
  // A copy or window of a local only reads it; what the copy does later
  // counts for both.
  val x = copiedFrom(v).empty() ? exprOrNone(c, v) : readWhole(c, v, true);
  // The receive mark covers the check of this value only, so what was there before is put back
  // ahead of the returns below.
  c.st.recvNode = recvNode;
  c.st.recvName = recvName;
  if (!x.ok || refused) return;
  if (x.noval) {
    c.error(l->Pos, "or return ne rend pas de valeur");
    return;
  }
  // A value-and-error pair cannot be held by one variable; it has to be opened with "or return"
  // first.
  if (x.pair) {
    c.error(l->Pos, "or return attendu");
    return;
  }
  noteHeld(c, n, v, x.t);
  const bool holds = refers(c, x.t) || isGuardTyp(c, x.t);
  // This has to come before n joins a storage group. Once n is in vars and shares the id of v,
  // freezeStorage would take n itself for a second holder and report "alias".
  if (freezes && holds && !freezeStorage(c, v, l->Pos)) return;
  x = own::looseTemp(c, l->Pos, x).v;
  if (x.t.none() && !x.t.ptr) {
    c.error(l->Pos, "pointeur : pas dans cette version");
    return;
  }
  l->Type = ast(c.arena, x.t);
  l->Type->Pos = l->Pos;
  // The name enters vars only after its value was checked, so the value cannot refer to the
  // variable being declared.
  c.st.vars[n] = x.t;
  note(c, n);

  if (holds) {
    const std::string root = storageKeyOf(c, v);
    if (!root.empty() && root != n) {
      // For b := a, where a has no group yet, groupOf gives a the id 1 and b is set to 1 as well;
      // a later freeze of either then finds the other.
      const int group = groupOf(c, root);
      c.st.storageOf.set(n, group);
      // A guard moves instead of being shared, so its source gives up the entry and n is left as
      // the holder.
      if (isGuardTyp(c, x.t)) c.st.storageOf.erase(root);
    } else if (root.empty() && !c.st.storageOf.contains(n)) {
      // A value without a root, such as a fresh literal, shares with nobody and gets a new id.
      c.st.storageOf.set(n, ++c.st.nextStorage);
    }
  }
  // Three ways to be frozen: the declaration says so, the variable under the value is frozen, or
  // the call returns frozen storage. The group is marked too, so other paths with the same id
  // count as frozen.
  if (freezes || own::frozenChain(c, exprRoot(v)) || callResultFrozen(c, v)) {
    own::setGuard(c, n, stateFrozen);
    if (auto it = c.st.storageOf.find(n); it != c.st.storageOf.end()) c.st.frozenStorage[it->second] = true;
  }
  if (x.life != 0) tag(c, n, x.life, x.aref, x.more);
  if (x.local) c.st.localVars[n] = true;
  noteLetFlow(c, l, v, x);
}

bool freezeStorage(checker& c, const qv::Expr* v, qv::Pos pos) {
  const std::string root = storageKeyOf(c, v);
  // Without a root there is no shared storage that anyone else could write, so there is nothing to
  // mark and the freeze succeeds.
  if (root.empty()) return true;
  const int group = groupOf(c, root);
  // Another variable, or a field of one, holding the same storage.
  for (const auto& [path, id] : c.st.storageOf) {
    // The part before the first dot must still be a variable: for "p.items" that is "p". Entries
    // whose variable is gone do not count as aliases. After b := a, freezing a meets b with the
    // same id and is refused.
    if (path == root || id != group || !c.st.vars.contains(path.substr(0, path.find('.')))) continue;
    c.error(pos, "alias");
    return false;
  }
  c.st.frozenStorage[group] = true;
  return true;
}

std::string storageKeyOf(checker& c, const qv::Expr* x) {
  // With no group recorded no field path can match, so the walk is skipped and the root variable
  // answers.
  if (c.st.storageOf.begin() != c.st.storageOf.end()) {
    if (const slot g = own::guardPath(c, x); g.ok) {
      std::string p = own::chase(c, g.path);
      if (const std::size_t br = p.find('['); br != std::string::npos) p.resize(br);
      // Tries the longest path first. "p.a.b[2]" is cut to "p.a.b", then "p.a" is tried; at "p" no
      // dot is left and the lookup of the root variable below takes over.
      for (std::size_t dot = p.rfind('.'); dot != std::string::npos && dot != 0; dot = p.rfind('.')) {
        if (c.st.storageOf.contains(p)) return p;
        p.resize(dot);
      }
    }
  }
  std::string root = letStorageRoot(c, x);
  // Storage an arena made is no alias of the arena: nothing is written
  // through the arena variable.
  if (auto v = c.st.vars.find(root); v != c.st.vars.end() && v->second.named() && !v->second.ptr &&
                                      v->second.name == "arena") {
    root.clear();
  }
  return root;
}

void shareFieldStorage(checker& c, const std::string& key, const qv::Expr* src) {
  const std::size_t dot = key.find('.');
  // "p.items" passes; "items" has no field and "p.rows[0]" goes through an element, so both are
  // left alone.
  if (dot == std::string::npos || dot == 0 || key.find('[') != std::string::npos) return;
  const std::string owner = key.substr(0, dot);
  if (!c.st.vars.contains(owner)) return;
  const std::string root = storageKeyOf(c, src);
  // A source rooted in the owner or in the key itself adds no alias from another variable, so it
  // is handled like a value without a root.
  if (!root.empty() && root != owner && root != key) {
    c.st.storageOf.set(key, groupOf(c, root));
  } else if (c.st.storageOf.contains(key)) {
    // A fresh id cuts the field loose from the storage it held before, which may then be frozen
    // without meeting this field. A key without an entry stays without one.
    c.st.storageOf.set(key, ++c.st.nextStorage);
  }
}

std::string letStorageRoot(checker& c, const qv::Expr* x) {
  if (slot g = own::guardPath(c, x); g.ok) {
    // Pointer bindings are followed before the cut, so the answer is the variable reached and not
    // the one written. "p.a[1]" is then cut to "p".
    std::string p = own::chase(c, g.path);
    const std::size_t cut = p.find_first_of(".[");
    if (cut != std::string::npos && cut != 0) p.resize(cut);
    if (!p.empty()) return p;
  }
  return exprRoot(x);
}

std::string exprRoot(const qv::Expr* x) {
  // Goes by the shape of the expression alone and reads no flow state: (*p).a[i] gives "p", while
  // a call or a literal gives "".
  while (x != nullptr) {
    switch (x->kind) {
      case qv::EK::Name: return qv::as<qv::Name>(x)->Name;
      case qv::EK::Select: x = qv::as<qv::Select>(x)->X; break;
      case qv::EK::Freezed: x = qv::as<qv::Freezed>(x)->X; break;
      case qv::EK::Index: x = qv::as<qv::Index>(x)->X; break;
      case qv::EK::Addr: x = qv::as<qv::Addr>(x)->X; break;
      case qv::EK::Deref: x = qv::as<qv::Deref>(x)->X; break;
      default: return {};
    }
  }
  return {};
}

qv::Fn* resultFn(const checker& c, const qv::Expr* x) {
  if (const auto* k = qv::dyn<const qv::Call>(x)) {
    auto it = c.pkg.funcs.find(k->Name);
    return it == c.pkg.funcs.end() ? nullptr : it->second;
  }
  if (const auto* m = qv::dyn<const qv::MethCall>(x)) {
    // pkg.F(...) has the shape of a method call, so imported functions are tried before the method
    // tables.
    if (qv::Fn* fn = importedFn(c, m)) return fn;
    auto t = c.pkg.methods.find(m->TypeName);
    if (t == c.pkg.methods.end()) return nullptr;
    auto it = t->second.find(m->Name);
    return it == t->second.end() ? nullptr : it->second;
  }
  return nullptr;
}

qv::Fn* importedFn(const checker& c, const qv::MethCall* m) {
  // A variable of the same name would have made it a method call.
  const auto* n = qv::dyn<const qv::Name>(m->X);
  // An empty TypeName and Iface mean that the call was not resolved to a method. A generic
  // imported function gives null as well, by the test on TParams below.
  if (n == nullptr || !m->TypeName.empty() || !m->Iface.empty() || c.st.vars.contains(n->Name)) return nullptr;
  auto p = c.pkg.pkgFuncs.find(n->Name);
  if (p == c.pkg.pkgFuncs.end()) return nullptr;
  auto f = p->second.find(m->Name);
  if (f == p->second.end() || f->second == nullptr || !f->second->TParams.empty()) return nullptr;
  return f->second;
}

void frozenCall(checker& c, qv::Pos pos, const qv::Fn* fn, const qv::Expr* call) {
  if (fn == nullptr || fn->Extern) return;
  const std::vector<qv::Expr*>* args = nullptr;
  if (const auto* m = qv::dyn<const qv::MethCall>(call)) {
    // The callee's summary tells what it writes; a frozen source counts only where the summary
    // says so. The first hit ends the check, so one call gives one error.
    if (fn->sum().WroteRecv && m->X != nullptr && own::sourceFrozen(c, m->X)) {
      c.error(pos, "freeze");
      return;
    }
    args = &m->Args;
  } else if (const auto* k = qv::dyn<const qv::Call>(call)) {
    args = &k->Args;
  }
  if (args == nullptr) return;
  for (std::size_t i = 0; i < args->size(); ++i) {
    // The summary may list fewer parameters than the call has arguments; those past its end count
    // as not written.
    if (i >= fn->sum().WroteParams.size() || !fn->sum().WroteParams[i]) continue;
    if (!own::sourceFrozen(c, (*args)[i])) continue;
    c.error(pos, "freeze");
    return;
  }
}

bool callResultFrozen(checker& c, const qv::Expr* x) {
  const qv::Fn* fn = resultFn(c, x);
  if (fn == nullptr || fn->Extern) return false;
  if (fn->sum().ReturnsFrozen) return true;
  const auto* m = qv::dyn<const qv::MethCall>(x);
  // resultFn answers only for a Call or a MethCall, so what is not a MethCall here must be a Call.
  const std::vector<qv::Expr*>& args = m != nullptr ? m->Args : qv::as<qv::Call>(x)->Args;
  for (int k : fn->sum().RetFrozenFrom) {
    const qv::Expr* arg = nullptr;
    // -1 stands for the receiver, other values for the position of an argument. In pkg.F(...) the
    // operand is a package name and no value, so it is not looked at.
    if (m != nullptr && k == -1 && importedFn(c, m) == nullptr) {
      arg = m->X;
    } else if (k >= 0 && static_cast<std::size_t>(k) < args.size()) {
      arg = args[k];
    }
    if (arg != nullptr && own::sourceFrozen(c, arg)) return true;
  }
  return false;
}

void noteFrozenReturn(checker& c, const qv::Expr* x) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr || x == nullptr) return;
  const std::string root = letStorageRoot(c, x);
  if (root.empty()) return;
  // The receiver and the parameters are noted by position, not by their state here, because only
  // the caller knows whether its argument is frozen. Returning b from f(a, b) pushes 1, which
  // callResultFrozen looks up in the call.
  if (f->Recv != nullptr && f->Recv->Name == root) {
    c.st.retFrozenFrom.push_back(-1);
    return;
  }
  for (std::size_t i = 0; i < f->Params.size(); ++i) {
    if (f->Params[i].Name != root) continue;
    c.st.retFrozenFrom.push_back(static_cast<int>(i));
    return;
  }
  // A local cannot be judged by the caller, so its frozen state is settled here, once for the
  // whole function.
  if (own::guardAt(c, root) == stateFrozen || own::frozenViaStorage(c, root) || own::sourceFrozen(c, x)) {
    c.st.returnsFrozen = true;
  }
}

namespace {

// The first map ('m') or slice ('s') a struct holds by value, in its
// by-value struct fields too; 0 for none.
char heldAggregate(const checker& c, const std::string& name, strSet& seen) {
  // Each struct name is entered once, which ends the walk when structs reach each other in a
  // circle.
  if (!seen.insert(name).second) return 0;
  auto s = c.pkg.structs.find(name);
  if (s == c.pkg.structs.end()) return 0;
  for (const qv::Field& f : s->second->Fields) {
    // A pointer field does not hold its target by value, so nothing under it counts.
    if (f.Type == nullptr || f.Type->Ptr) continue;
    const typ ft = typOf(f.Type);
    // The key is tested first, so a type with both a key and an element counts as a map.
    if (ft.key) return 'm';
    if (ft.elem) return 's';
    if (ft.iface) continue;
    if (const char k = heldAggregate(c, ft.name, seen)) return k;
  }
  return 0;
}

}  // namespace

bool leave(checker& c, qv::Pos pos, const val& v) {
  // Only values marked as local to the call are held back; everything else may leave.
  if (!v.local) return false;
  const bool iface = v.t.named() && v.t.iface && !v.t.ptr;
  if (!iface && !aggregate(v.t)) {
    // A struct holding a call-local map or slice by value leaves with it.
    if (v.t.ptr || !isStruct(c, v.t)) return false;
    strSet seen;
    const char k = heldAggregate(c, v.t.name, seen);
    if (k == 0) return false;
    c.error(pos, k == 'm' ? "la map ne sort pas de l'appel" : "la tranche ne sort pas de l'appel");
    return true;
  }
  if (iface) {
    c.error(pos, "l'interface ne sort pas de l'appel");
  } else if (v.t.key) {
    c.error(pos, "la map ne sort pas de l'appel");
  } else {
    c.error(pos, "la tranche ne sort pas de l'appel");
  }
  return true;
}

}  // namespace check
