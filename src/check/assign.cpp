#include "check/assign.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "check/arena_stmt.h"
#include "check/errors.h"
#include "check/escape.h"
#include "check/iface_impls.h"
#include "check/inline_lits.h"
#include "check/names.h"
#include "check/ptr_binds.h"
#include "check/resolve.h"
#include "check/let.h"
#include "check/lit_hold.h"
#include "check/lit_whole.h"
#include "check/own/aggregates.h"
#include "check/own/cands.h"
#include "check/own/empty.h"
#include "check/own/ownership.h"
#include "check/own/literals.h"
#include "check/own/nil_values.h"
#include "check/own/port_events.h"
#include "check/own/port_owner.h"
#include "check/own/port_walk.h"
#include "check/own/releases.h"
#include "check/own/retarget.h"
#include "check/own/slots.h"
#include "check/point.h"
#include "check/preds.h"
#include "check/field_owners.h"
#include "check/field_sinks.h"
#include "check/sinks.h"
#include "check/write_marks.h"

namespace check {

namespace {

// What one assignment statement works with.
struct store {
  qv::Assign* a;
  qv::Expr* target;
  qv::Expr* src;     // the value as written, without a freeze wrapper
  qv::Expr* stored;  // the value after adaptation
  val t;             // the target
  val raw;           // the value as checked
  val v;             // the value after adaptation, with the place of raw
  bool frozenSrc = false;
};

void shareStorage(checker& c, const std::string& name, const std::string& root) {
  if (name.empty() || root.empty() || name == root) return;
  int group = 0;
  if (auto it = c.st.storageOf.find(root); it != c.st.storageOf.end()) {
    group = it->second;
  } else {
    group = ++c.st.nextStorage;
    c.st.storageOf.set(root, group);
  }
  c.st.storageOf.set(name, group);
}

void markFrozen(checker& c, const std::string& name) {
  own::setGuard(c, name, stateFrozen);
  if (auto it = c.st.storageOf.find(name); it != c.st.storageOf.end()) c.st.frozenStorage[it->second] = true;
}

void markYieldEmpty(checker& c, const std::string& path) {
  if (!path.empty()) own::setGuard(c, path, stateEmpty);
}

void applyUses(checker& c, const std::string& target, const std::vector<own::chanUseAt>& uses) {
  for (const own::chanUseAt& u : uses) {
    if (u.origin.empty()) continue;
    const std::string path = target + u.rel;
    c.st.incomingFrom[path] = u.origin;
    if (!path.empty()) c.st.incoming[path] = true;
  }
}

void publishChanFields(checker& c, const std::string& dst, const std::string& src, const typ& t) {
  if (dst.empty() || src.empty() || dst == src) return;
  own::publishFields(c, dst, src, t);
}

bool hasPort(checker& c, const typ& t) { return own::holdsPort(c, t); }

// A guard or a channel held by value moves from the value into the target.
void guardMove(checker& c, store& s) {
  const typ& type = s.t.t;
  const qv::Pos pos = s.a->Pos;
  own::carryPorts(c, pos, s.target, s.src, type);
  const slot from = own::guardPath(c, s.src);
  std::vector<own::chanUseAt> uses;
  if (from.ok) {
    uses = own::snapshotUses(c, from.path, type);
    if (slot to = own::slotPath(c, s.target); to.ok) own::retargetStruct(c, to.path, from.path, type);
  }
  const own::portAt port = own::portKey(c, s.target);
  int depth = port.ok ? port.depth : 0;
  bool indirect = port.ok ? port.indirect : true;
  const auto* name = qv::dyn<qv::Name>(s.target);
  std::string tname = name != nullptr ? name->Name : std::string();
  if (name != nullptr) {
    if (auto d = c.st.declDepth.find(tname); d != c.st.declDepth.end()) depth = d->second;
  }
  if (qv::isa<qv::Deref>(s.target)) {
    // Through a pointer bound to a named slot: that slot is the new home,
    // as if it were assigned directly.
    own::linkHome(c, s.target, depth, indirect, tname);
  }
  own::moveLinked(c, pos, s.src, depth, indirect, tname);
  if (name != nullptr && ((from.ok && own::frozenChain(c, from.path)) || s.frozenSrc)) {
    own::setGuard(c, tname, stateFrozen);
  }
  if (const own::moveTo dest = own::moveDest(c, s.target); dest.ok) {
    const bool consuming = c.st.consuming;
    const int cdepth = c.st.consumeDepth;
    const std::string cname = c.st.consumeName;
    c.st.consuming = true;
    c.st.consumeDepth = dest.depth;
    c.st.consumeName = dest.path;
    own::consume(c, s.stored);
    c.st.consuming = consuming;
    c.st.consumeDepth = cdepth;
    c.st.consumeName = cname;
  } else {
    own::consume(c, s.stored);
  }
  slot to = own::guardPath(c, s.target);
  if (!to.ok) to = ptrSlot(s.target);
  if (to.ok && own::callYieldEmpty(c, s.src)) {
    markYieldEmpty(c, to.path);
    if (const std::string ch = own::chase(c, to.path); ch != to.path) markYieldEmpty(c, ch);
    own::rememberChan(c, s.target, s.src);
    own::clearIncomingExpr(c, s.target);
    return;
  }
  if (to.ok) {
    if (from.ok) {
      own::carryChanFields(c, to.path, from.path, type);
    } else {
      own::eachChanField(c, to.path, type, [&c](const std::string& p) { own::forgetSlot(c, p); });
    }
    own::replaceFieldStates(c, to.path, from.ok ? from.path : std::string());
    own::refillCands(c, to.path);
    own::reopenSlot(c, to.path);
    if (const std::string ch = own::chase(c, to.path); ch != to.path) own::reopenSlot(c, ch);
    if (const slot plain = ptrSlot(s.target); plain.ok) {
      own::reopenSlot(c, plain.path);
      if (const std::string ch = own::chase(c, plain.path); ch != plain.path) own::reopenSlot(c, ch);
    }
  }
  // A fresh value stored through a pointer refills what a move through it
  // spent.
  if (const auto* d = qv::dyn<qv::Deref>(s.target)) {
    if (const slot p = ptrSlot(d->X); p.ok) own::forgetSlot(c, p.path + "*");
  }
  own::clearChanEmpty(c, s.target);
  own::clearIncomingExpr(c, s.target);
  own::noteReplaced(c, s.target, from.path, from.ok, type);
  own::rememberChan(c, s.target, s.src);
  if (const slot g = own::guardPath(c, s.target); from.ok && g.ok) publishChanFields(c, g.path, from.path, type);
  if (to.ok) applyUses(c, to.path, uses);
  if (name == nullptr) return;
  const std::string root = letStorageRoot(c, s.src);
  if (!root.empty() && root != tname) {
    shareStorage(c, tname, root);
    c.st.storageOf.erase(root);
  }
  if (own::guardAt(c, tname) == stateFrozen) {
    if (auto it = c.st.storageOf.find(tname); it != c.st.storageOf.end()) c.st.frozenStorage[it->second] = true;
  }
}

// The fields a store through a pointer writes, as slot paths of the
// locals the pointer may point at (hp.p for hp = h is h.p), and whether it
// is the one storage the pointer points at; none when it may point at
// other storage the locals' tables do not record.
struct targetFields {
  std::vector<std::string> paths;
  bool one = false;
};

targetFields fieldsThrough(checker& c, qv::Expr* target) {
  auto* sel = qv::dyn<qv::Select>(target);
  if (sel == nullptr || !sel->Ptr) return {};
  const slot p = ptrSlot(sel->X);
  if (!p.ok || own::slotsOf(c, p.path).any()) return {};
  // A local of this call held by value, at a path without elements.
  auto local = [&c](const std::string& to) {
    const auto [root, below] = own::splitHead(to);
    auto v = c.st.vars.find(root);
    return v != c.st.vars.end() && !v->second.ptr && !paramOrRecv(c, root) && below.find('[') == std::string::npos;
  };
  targetFields out;
  auto add = [&out, sel](const std::string& root) {
    std::string f = own::joinSlot(root, std::string(sel->Name));
    if (std::find(out.paths.begin(), out.paths.end(), f) == out.paths.end()) out.paths.push_back(std::move(f));
  };
  if (auto b = c.st.binds.find(p.path); b != c.st.binds.end()) {
    if (b->second.chanBorrow || b->second.slot.empty() || b->second.slot == p.path) return {};
    if (local(b->second.slot)) {
      out.paths.push_back(own::joinSlot(b->second.slot, std::string(sel->Name)));
      out.one = true;
      return out;
    }
  }
  // A pointer parameter itself points at the caller's storage, never at
  // a local of this call.
  if (!p.path.empty() && p.path.find_first_of(".[") == std::string::npos && pointerParam(c, p.path)) return {};
  // A pointer can point at a local held by value only once the local's
  // address was taken.
  if (c.st.addressed.empty()) return {};
  // Otherwise (an element of a literal, a map value, a copy of one) every
  // local the resolver says it may point at. A local pointer whose target
  // it does not know may point at any local of its pointee's type whose
  // address was taken.
  const storageSet at = pointeeOf(c, sel->X);
  bool unknown = at.items.empty() || at.unknown();
  for (const storage& it : at.items) {
    if (it.kind != storeKind::local) continue;
    // The elements of a local slice or map: what its literal and element
    // stores put in, when they are known.
    if (it.path == "[]") {
      auto l = c.st.litTargets.find(it.root);
      if (l == c.st.litTargets.end()) {
        unknown = true;
        continue;
      }
      for (const std::string& t : l->second) {
        if (local(t)) add(t);
      }
      continue;
    }
    if (!it.path.empty()) continue;
    if (local(it.root)) {
      add(it.root);
    } else if (auto v = c.st.vars.find(it.root); v != c.st.vars.end() && v->second.ptr && !paramOrRecv(c, it.root)) {
      unknown = true;
    }
  }
  if (unknown) {
    const std::optional<typ> t = valueType(c, sel->X, true);
    if (!t || !t->ptr || !t->named()) return {};
    for (const auto& [name, on] : c.st.addressed) {
      if (!on || paramOrRecv(c, name)) continue;
      auto v = c.st.vars.find(name);
      if (v != c.st.vars.end() && !v->second.ptr && v->second.named() && v->second.name == t->name) add(name);
    }
    std::sort(out.paths.begin(), out.paths.end());
    return out;
  }
  out.one = out.paths.size() == 1 && at.items.size() == 1;
  return out;
}

// A store into the elements of a window or a copy of a slice writes the
// elements it shares: each element slot the resolver names for the store
// under another local takes the new pointer beside those it may hold
// already, as a store into its own elements would.
void sharedElemStore(checker& c, qv::Expr* target, const std::string& key) {
  if (key.find("[]") == std::string::npos || c.st.aggShares.empty()) return;
  auto b = c.st.binds.find(key);
  if (b == c.st.binds.end()) return;
  const ptrBind same = b->second;
  const std::string keyRoot = own::splitHead(key).first;
  for (const storage& t : storageOf(c, target).items) {
    if (t.kind != storeKind::local || t.root == keyRoot || t.path.find("[]") == std::string::npos) continue;
    const std::string at = own::joinSlot(t.root, t.path);
    std::vector<heldPtr> also = c.st.binds.heldAt(at);
    c.st.binds[at] = same;
    c.st.binds.setAlso(at, std::move(also));
  }
}

void pointerStore(checker& c, store& s) {
  const qv::Pos pos = s.a->Pos;
  holdPtr(c, pos, s.target, s.stored, s.v);
  noteFieldHeld(c, s.target, s.stored, s.v);
  noteFieldSink(c, s.target, s.stored);
  notePtrElem(c, s.target, s.stored);
  noteLitStore(c, s.target, s.stored);
  if (!s.raw.local) noteValueSink(c, s.target, s.raw);
  noteOwnSink(c, s.target, s.stored, s.v);
  slot to = ptrSlot(s.target);
  if (!to.ok) to = own::guardPath(c, s.target);
  if (to.ok) {
    const std::string key = own::canonIndex(c, to.path);
    storeElem(c, s.target);
    // The value half of a value-and-error call is its call's result.
    notePtrGiven(c, key, underOrReturn(s.stored), true);
    trackPtr(c, pos, key, underOrReturn(s.stored), s.v);
    c.st.storeIndex = -1;
    // Through a pointer with one known target, the target's field is
    // re-pointed too: it takes the same binding, one pointer under two
    // names, or none when the store bound none. Through one that may
    // point at several, each may hold the old pointer or the new one:
    // what any of them held is known no more.
    // The field table learns the store as one written on the target.
    const targetFields through = fieldsThrough(c, s.target);
    for (const std::string& at : through.paths) {
      if (at == key) continue;
      // The one target's field is re-pointed: what was recorded under it
      // was of the target it had.
      if (through.one) ++c.st.reseats[at];
      const auto [root, field] = own::splitHead(at);
      noteFieldHeld(c, fieldExpr(c.arena, nameNode(c, c.arena.text(root), pos), field), s.stored, s.v, !through.one);
      auto b = c.st.binds.find(key);
      if (b == c.st.binds.end()) {
        if (through.one) c.st.binds.erase(at);
        continue;
      }
      // One of several targets may still hold the pointer it held: the
      // rule keeps it beside the new one, and the new one judges.
      std::vector<heldPtr> also;
      if (!through.one) also = c.st.binds.heldAt(at);
      const ptrBind same = b->second;
      c.st.binds[at] = same;
      if (!through.one) c.st.binds.setAlso(at, std::move(also));
    }
    sharedElemStore(c, s.target, key);
    bindRecvPtr(c, key, underOrReturn(s.src));
    // A value given by address has no slot path: it records no retarget,
    // but the pointer is re-pointed all the same, and what was recorded
    // under its path was of the target it had.
    if (const slot from = own::slotPath(c, s.stored); !from.ok) {
      if (!key.empty()) ++c.st.reseats[key];
    } else {
      const std::string d = own::notePtrFrom(c, key, from.path);
      const bool other = !d.empty() && d != key;
      own::publishPointee(c, key, from.path, s.v.t);
      if (other) own::publishPointee(c, d, from.path, s.v.t);
      own::noteNilPointeeValue(c, key, from.path, s.v.t);
      if (other) own::noteNilPointeeValue(c, d, from.path, s.v.t);
    }
    own::reseatListed(c, to.path, key);
  }
  if (const slot g = own::guardPath(c, s.target); g.ok) {
    own::clearStoredIncoming(c, g.path);
  } else if (to.ok) {
    own::clearStoredIncoming(c, to.path);
  }
  // A pointer to a channel carries the channel's origin as the channel
  // itself would.
  if (s.v.t.name == "chan") own::rememberChan(c, s.target, s.src);
}

void valueStore(checker& c, store& s) {
  const qv::Pos pos = s.a->Pos;
  if (holdStruct(c, pos, s.target, s.src, s.raw)) return;
  // A struct, map or slice stored from one parameter's field into
  // another's, as a pointer would be.
  if (isStruct(c, s.raw.t) || aggregate(s.raw.t)) noteFieldSink(c, s.target, s.stored);
  if (holdIface(c, pos, s.target, s.raw)) return;
  if (!s.raw.local) {
    noteStructSink(c, s.target, s.src, s.raw);
    noteValueSink(c, s.target, s.raw);
    noteOwnSink(c, s.target, s.src, s.raw);
  }
  // A struct value holding nothing of the call replaces the whole variable.
  if (const auto* n = qv::dyn<qv::Name>(s.target); n != nullptr && !s.raw.local && isStruct(c, s.raw.t)) {
    clearLocal(c, n->Name);
  }
  // Judged before the store tags the target with the caller's storage the
  // value also refers to: that names what the target holds from now on,
  // not where the target was.
  const bool iface = s.v.t.named() && s.v.t.iface && !s.v.t.ptr;
  // A call-local map or slice stored below a local of this call (a field
  // of a local struct) stays in the call as an interface does; an element
  // store keeps the element's own rule.
  const bool stays = s.v.local &&
                     (iface || (aggregate(s.v.t) && indexBase(s.target) == nullptr)) && ifaceStays(c, s.target);
  // As an element of a local's own storage, all of it this call's, it
  // stays in the call with that local.
  const bool inElem = s.v.local && aggregate(s.v.t) && !freshHolder(c, s.target).empty() &&
                      !storageOf(c, s.target).caller();
  if (s.v.life > 0 && refers(c, s.v.t)) {
    keepArena(c, pos, s.target, s.v);
  } else if (s.v.life == -1 && refers(c, s.v.t)) {
    keepEscape(c, pos, s.target, s.v);
  }
  // A struct holding call-local maps or slices goes where they could go.
  if (s.raw.local && !qv::isa<qv::Name>(s.target) && isStruct(c, s.raw.t) && !ifaceStays(c, s.target) &&
      leave(c, pos, s.raw)) {
    return;
  }
  if (s.v.local && (aggregate(s.v.t) || iface)) {
    if (stays || inElem) {
      ifaceKept(c, s.target);
    } else if (const auto* n = qv::dyn<qv::Name>(s.target)) {
      c.st.localVars[n->Name] = true;
    } else {
      leave(c, pos, s.v);
      return;
    }
  }
  const typ& rt = s.raw.t;
  if (isStruct(c, rt)) {
    if (const slot to = own::slotPath(c, s.target); to.ok) {
      slot from = own::slotPath(c, s.src);
      if (!from.ok) from = own::valueCopyRootDepth(c, s.src, 0);
      // What the fields were known to hold goes with them, unless the copy
      // of a known source says it.
      if (!from.ok || from.path == to.path) eraseFieldHeld(c, to.path);
      if (from.ok) {
        copyStructBinds(c, to.path, from.path);
        copyFieldNotes(c, to.path, from.path, rt);
        own::copyResultCands(c, to.path, s.src);
        own::retargetStruct(c, to.path, from.path, rt);
        publishChanFields(c, to.path, from.path, rt);
        own::noteCopiedZero(c, to.path, from.path, rt);
        own::noteValueFrom(c, to.path, from.path, rt);
        own::dropNilReseat(c, to.path, from.path, rt);
      } else {
        bindRetFields(c, to.path, underOrReturn(s.src), pos);
      }
      noteFlow(c, to.path, s.src, rt);
    }
    own::carryPorts(c, pos, s.target, s.src, rt);
  }
  if ((rt.elem || rt.key) && hasPort(c, rt)) own::carryPorts(c, pos, s.target, s.src, rt);
  if (s.t.t.iface && s.t.t.named()) {
    noteIfaceHold(c, s.target, s.stored);
    noteIfaceSink(c, s.target, s.stored);
  }
  if (s.t.t.elem && !s.t.t.ptr && s.t.t.elem->iface && s.t.t.elem->named() && !s.t.t.elem->ptr) {
    noteIfaceElems(c, s.target, s.stored);
  }
  const auto* n = qv::dyn<qv::Name>(s.target);
  if (!s.t.t.elem || s.t.t.ptr) return;
  if (n == nullptr) {
    noteFieldLitTargets(c, s.target, s.stored, s.t.t);
    // The addresses in a literal stored into a field the local holds are
    // pointers of their own, as in a literal given to a variable.
    if (const std::string f = ownField(c, s.target); !f.empty()) bindLitPtrs(c, s.a->Pos, f, s.stored, s.t.t);
    noteFieldShares(c, s.target, s.stored, s.t.t);
    if (const slot to = own::guardPath(c, s.target); to.ok) shareFieldStorage(c, own::chase(c, to.path), s.src);
    // A field or element shares the stored elements as a variable does,
    // under the slot the target designates.
    if (!own::ptrElemCarrier(c, s.t.t)) return;
    if (const slot to = own::guardPath(c, s.target); to.ok && !to.path.empty()) {
      const std::string at = own::chase(c, to.path);
      own::keepCopiedElems(c, at);
      own::aliasAggregate(c, at, s.stored, s.t.t, true);
      own::bindLitElemsAt(c, at, s.stored, s.t.t);
    }
    return;
  }
  const std::string name = n->Name;
  own::keepCopiedElems(c, name);
  own::aliasAggregate(c, name, s.stored, s.t.t);
  own::bindLitElems(c, name, s.stored);
  bindLitPtrs(c, s.a->Pos, name, s.stored, s.t.t);
  notePtrElems(c, name, s.stored, s.t.t);
  noteLitTargets(c, name, s.stored);
  c.st.litWhole.erase(name);
  c.st.freshHeld.erase(name);
  noteShares(c, name, s.stored);
  own::bindLitZeros(c, name, s.stored);
  if (const slot g = own::guardPath(c, s.stored); g.ok && g.path.find("[]") != std::string::npos) {
    own::noteValueFrom(c, name, g.path, s.t.t);
  }
  const std::string root = storageKeyOf(c, s.src);
  if (!root.empty() && root != name) {
    shareStorage(c, name, root);
  } else if (root.empty() && !c.st.storageOf.contains(name)) {
    c.st.storageOf.set(name, ++c.st.nextStorage);
  }
  if (s.frozenSrc || (!root.empty() && own::frozenViaStorage(c, root))) markFrozen(c, name);
}

}  // namespace

bool isTarget(const qv::Expr* x) {
  return qv::isa<qv::Name>(x) || qv::isa<qv::Select>(x) || qv::isa<qv::Deref>(x) || qv::isa<qv::Index>(x);
}

void assign(checker& c, qv::Assign* a) {
  // A store through an element of a literal written in place.
  litTemps temps(c);
  if (!qv::isa<qv::Name>(a->Target)) temps.add(&a->Target, true);
  store s{a, a->Target, a->X, a->X, {}, {}, {}};
  const qv::Pos pos = a->Pos;
  if (const auto* n = qv::dyn<qv::Name>(a->Target)) noteFailedErr(c, n->Name, a->X);

  // While the target is checked, a spent slot may be named: it is being
  // filled again.
  const bool inTarget = c.st.inAssignTarget;
  c.st.inAssignTarget = true;
  s.t = exprOrPair(c, s.target);
  c.st.inAssignTarget = inTarget;
  if (s.t.ok) own::ownerWrite(c, s.target);
  // A literal stored into a variable is held in that variable's block.
  if (const auto* n = qv::dyn<qv::Name>(s.target); n != nullptr && c.st.vars.contains(n->Name)) {
    auto d = c.st.declDepth.find(n->Name);
    holdLit(c, s.src, d != c.st.declDepth.end() ? d->second : 0);
  } else if (s.t.ok && qv::isa<qv::Select>(s.target) && isLit(s.src)) {
    // Into a field: held in the shallowest block of every storage the
    // store writes, its holder's among them; by nothing known when any of
    // it is the caller's.
    const std::string root = rootName(s.target);
    if (const storageSet to = withHolder(c, storageOf(c, s.target), root, false); !root.empty() && !to.caller()) {
      if (const int d = to.shallowest(); d >= 0) holdLit(c, s.src, d);
    }
  }
  s.raw = exprOrPair(c, s.src);
  c.st.litHolder = -1;
  if (!s.t.ok || !s.raw.ok) return;

  if (!s.t.lvalue || !isTarget(s.target)) {
    c.error(pos, qv::isa<qv::Index>(s.target) && !s.t.lvalue ? "chaîne immuable" : "affectation impossible");
    return;
  }
  if (const slot g = own::guardPath(c, s.target); g.ok && own::frozenPath(c, own::chase(c, g.path))) {
    c.error(pos, "freeze");
    return;
  }
  noteStore(c, s.target);
  // The wrapper leaves the tree; the node remembers it for a later check
  // of the same body.
  if (auto* f = qv::dyn<qv::Freezed>(s.src)) {
    s.src = f->X;
    a->X = s.src;
    a->Frozen = true;
  }
  s.frozenSrc = a->Frozen;
  adapted fit = adapt(c, s.src, s.raw, s.t.t);
  a->X = fit.x;
  s.stored = fit.x;
  s.v = fit.v;
  if (!s.v.ok) return;
  if (s.raw.life != 0 && (!s.v.t.ptr || s.raw.t.ptr)) {
    s.v.life = s.raw.life;
    s.v.aref = s.raw.aref;
  }
  if (s.raw.pair || s.v.pair) {
    c.error(pos, "or return attendu");
    return;
  }
  if (own::assignPort(c, a, s.src, s.t.t, s.v.t)) return;
  if (!fit.fits) {
    c.error(pos, "affectation : %s, attendu %s", String(s.v.t), String(s.t.t));
    return;
  }
  if (qv::isa<qv::Index>(s.target) && copiedGuard(c, s.t.t)) {
    c.error(pos, "la garde ne se copie pas");
    return;
  }
  if (own::dropsChan(c, s.t.t)) own::releaseTarget(c, s.target, pos);
  markWrite(c, s.target, pos);
  const std::size_t reported = c.errors.size();
  // A guard taken from a frozen slot is frozen wherever it goes.
  bool frozenFrom = s.frozenSrc;
  if (!frozenFrom && qv::isa<qv::Select>(s.target) && copiedGuard(c, s.v.t) && !c.st.guardState.empty()) {
    const slot from = own::guardPath(c, s.src);
    frozenFrom = from.ok && own::frozenChain(c, own::chase(c, from.path));
  }
  if (copiedGuard(c, s.v.t) && copiedGuard(c, s.t.t)) {
    guardMove(c, s);
  } else if (s.v.t.ptr) {
    pointerStore(c, s);
  } else {
    valueStore(c, s);
  }
  // A freeze stored into a field freezes the field, as the declaration
  // freezes the variable; so does a guard taken from a frozen slot.
  if (frozenFrom && qv::isa<qv::Select>(s.target) && c.errors.size() == reported) {
    if (const slot g = own::guardPath(c, s.target); g.ok && g.path.find('[') == std::string::npos) {
      own::setGuard(c, own::chase(c, g.path), stateFrozen);
    }
  }
  // What a literal held in an inner block keeps alive goes where its
  // value goes, unless the store was refused already.
  if (c.errors.size() == reported) heldStore(c, pos, s.target, s.stored, s.v.t);
  noteFieldOwner(c, s.target, s.v);
  if (const auto* n = qv::dyn<qv::Name>(s.target); n != nullptr && isStruct(c, s.v.t)) {
    takeOwnedCall(c, n->Name, underOrReturn(s.stored));
    noteResultShares(c, n->Name, underOrReturn(s.stored));
  }
}

namespace {

// The slots the stored pointer x designates, into u; false when one of
// them is not known.
bool storedSlots(const checker& c, const qv::Expr* x, ptrCands& u) {
  if (const auto* a = qv::dyn<const qv::Addr>(x)) {
    const slot s = ptrSlot(a->X);
    if (!s.ok) return false;
    own::addCand(u, s.path);
    return true;
  }
  const slot s = ptrSlot(x);
  if (!s.ok) return false;
  if (auto b = c.st.binds.find(s.path); b != c.st.binds.end() && !b->second.chanBorrow && !b->second.slot.empty()) {
    own::addCand(u, b->second.slot);
    return true;
  }
  const ptrCands* cs = c.st.cands.get(s.path);
  if (cs == nullptr || cs->wide || cs->slots.empty()) return false;
  own::addCands(u, *cs);
  return true;
}

}  // namespace

void noteStoreThrough(checker& c, qv::Expr* ptr, const std::string& field, qv::Expr* x, const val& v) {
  if (ptr == nullptr || x == nullptr || field.empty()) return;
  ptrCands stored;
  const bool known = storedSlots(c, x, stored);
  auto* sel = qv::node<qv::Select>(c.arena);
  sel->X = ptr;
  sel->Name = c.arena.text(field);
  sel->Ptr = true;
  sel->Pos = qv::exprPos(ptr);
  for (const std::string& at : fieldsThrough(c, sel).paths) {
    const auto [root, f] = own::splitHead(at);
    noteFieldHeld(c, fieldExpr(c.arena, nameNode(c, c.arena.text(root), sel->Pos), f), x, v, true);
    // What the field held is no longer its one binding, but the rule
    // still counts it among the pointers the field may hold.
    std::vector<heldPtr> held = c.st.binds.heldAt(at);
    // The resolver's answer: what it designated, or the stored pointer's
    // targets, each known.
    ptrCands may = stored;
    bool keep = known;
    if (auto b = c.st.binds.find(at); b != c.st.binds.end() && !b->second.chanBorrow && !b->second.slot.empty()) {
      own::addCand(may, b->second.slot);
    } else if (const ptrCands* cs = c.st.cands.get(at); cs != nullptr && !cs->wide && !cs->slots.empty()) {
      own::addCands(may, *cs);
    } else {
      keep = false;
    }
    c.st.binds.erase(at);
    c.st.binds.setAlso(at, std::move(held));
    if (keep) {
      c.st.cands.insert_or_assign(at, std::move(may));
    } else {
      own::dropCands(c, at);
    }
  }
}

}  // namespace check
