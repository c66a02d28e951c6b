/*
 * Fits a checked value to a wanted type and compares a struct's methods with an interface's
 * signatures. adapt returns the expression to use from then on: the same one when the types match,
 * an address node around it for a wanted pointer, or a box node for a wanted interface once
 * satisfies accepts the struct. satisfies looks each signature up in the struct's method table and
 * leaves the comparison to sigText, whose text becomes the report. Callers of adapt must read two
 * flags: a failure it has reported comes back with a value that is not ok, while a plain mismatch
 * keeps the value and only clears the fit, leaving the report to them.
 */
#include "check/adapt.h"

#include "check/expr.h"
#include "check/field_owners.h"
#include "check/names.h"
#include "check/point.h"
#include "msg/msg.h"

namespace check {

bool satisfies(checker& c, const std::string& structName, const std::string& ifaceName, qv::Pos pos) {
  auto it = c.pkg.ifaces.find(ifaceName);
  if (it == c.pkg.ifaces.end()) {
    c.error(pos, "type %s inconnu", std::string(bareName(ifaceName)));
    return false;
  }
  // Stays null for a struct without a method table, so that each signature of the interface is
  // then reported as missing.
  const strMap<qv::Fn*>* table = nullptr;
  if (auto m = c.pkg.methods.find(structName); m != c.pkg.methods.end()) table = &m->second;
  bool ok = true;
  for (const qv::Sig& sig : it->second->Methods) {
    const qv::Fn* meth = nullptr;
    if (table != nullptr) {
      if (auto f = table->find(sig.Name); f != table->end()) meth = f->second;
    }
    if (meth == nullptr) {
      c.error(pos, "%s n'a pas %s", structName, sig.Name);
      ok = false;
      continue;
    }
    std::string diff = sigText(sig.Name, meth->Params, meth->Result, meth->Err, sig);
    if (diff.empty()) continue;
    c.error(pos, "%s", diff);
    ok = false;
  }
  return ok;
}

namespace {

// Types compared by their shape and names alone: the interface mark is set
// by the declaration checks, which may not have reached either type yet.
bool sameUnmarked(const typ& a, const typ& b) {
  if (static_cast<bool>(a.key) != static_cast<bool>(b.key)) return false;
  if (static_cast<bool>(a.elem) != static_cast<bool>(b.elem)) return false;
  // A key implies an element: elem is dereferenced here untested, the line above having shown only
  // that both sides agree on having one.
  if (a.key) return sameUnmarked(*a.key, *b.key) && sameUnmarked(*a.elem, *b.elem);
  if (a.elem) return sameUnmarked(*a.elem, *b.elem);
  if (a.ptr != b.ptr || a.name != b.name || a.args.size() != b.args.size()) return false;
  for (std::size_t i = 0; i < a.args.size(); ++i) {
    if (!sameUnmarked(a.args[i], b.args[i])) return false;
  }
  return true;
}

}  // namespace

std::string sigText(const std::string& name, const std::vector<qv::Param>& params, const qv::Type* result,
                    bool err, const qv::Sig& sig) {
  // Must come first: the loop below indexes sig.Params by the positions of params.
  if (params.size() != sig.Params.size()) {
    return msg::Fmt("%s : %d paramètres, attendu %d", name, params.size(), sig.Params.size());
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (!sameUnmarked(typOf(params[i].Type), typOf(sig.Params[i].Type))) return msg::Fmt("%s : paramètre %d", name, i + 1);
  }
  // Past this test both results are null or both are set, so sig.Result can be read below.
  if ((result == nullptr) != (sig.Result == nullptr)) return msg::Fmt("%s : résultat", name);
  if (result != nullptr) {
    const typ a = typOf(result), b = typOf(sig.Result);
    if (!sameUnmarked(a, b)) return msg::Fmt("%s : résultat %s, attendu %s", name, String(a), String(b));
  }
  if (err != sig.Err) return msg::Fmt("%s : résultat", name);
  return {};
}

}  // namespace check

namespace check {

namespace {

// want, a pointer, points to a value of type t (the interface mark aside).
bool pointeeOf(const typ& t, const typ& want) {
  if (!want.named()) return false;
  typ pointee = want;
  pointee.ptr = false;
  // Taking over t's own mark makes same blind to it; with ptr cleared, a wanted *T is compared as
  // T.
  pointee.iface = t.iface;
  return same(t, pointee);
}

}  // namespace

adapted adapt(checker& c, qv::Expr* x, const val& v, const typ& want) {
  if (!v.ok) return {x, v, false};
  if (same(v.t, want)) return {x, v, true};
  const qv::Pos pos = qv::exprPos(x);

  // A pointer to T wanted for a T: its address, when it has one.
  if (want.ptr && !v.t.ptr && v.t.named() && !v.t.iface && pointeeOf(v.t, want)) {
    // Both tests count: the value must be an lvalue and the expression one of these four forms, so
    // the address of a call's result is refused.
    const bool slotted = qv::isa<qv::Name>(x) || qv::isa<qv::Select>(x) || qv::isa<qv::Deref>(x) ||
                         qv::isa<qv::Index>(x);
    if (!v.lvalue || !slotted) {
      c.error(pos, "pas d'adresse");
      return {x, val{}, false};
    }
    // The pointer's place is that of the storage x designates, not the place carried by the value
    // read from x.
    const pointTo at = pointAtFollow(c, x, 0, v);
    auto* a = qv::node<qv::Addr>(c.arena);
    a->X = x;
    a->Pos = pos;
    noteAddressed(c, x);
    val w;
    w.t = want;
    w.life = at.life;
    w.aref = at.aref;
    w.more = at.more;
    w.local = at.local;
    w.ok = true;
    return {a, w, true};
  }

  // An interface wanted for a struct value: boxed, when it satisfies it.
  if (want.iface && !v.t.iface && !v.t.ptr && v.t.named()) {
    auto s = c.pkg.structs.find(v.t.name);
    if (s != c.pkg.structs.end()) {
      if (s->second->Guard) {
        c.error(pos, "la garde ne se copie pas");
        return {x, val{}, false};
      }
      // satisfies has already reported each mismatch, so the empty value only tells the caller to
      // stop.
      if (!satisfies(c, v.t.name, want.name, pos)) return {x, val{}, false};
      auto* b = qv::node<qv::Box>(c.arena);
      b->X = x;
      b->Iface = c.arena.intern(want.name);
      b->Concrete = c.arena.intern(v.t.name);
      b->Pos = pos;
      val w;
      w.t = want;
      w.local = true;  // the box is storage of this call
      w.ok = true;
      return {b, w, true};
    }
  }
  return {x, v, false};
}

// Recurses to the root name and appends each step on the way back, so a[i].b gives "a[].b". The
// index is dropped, which makes the elements of one container share a slot. A chain that starts at
// or passes through another kind of node, such as a call, has no slot and returns ok false.
slot ptrSlot(const qv::Expr* x) {
  if (const auto* n = qv::dyn<const qv::Name>(x)) return {n->Name, true};
  if (const auto* s = qv::dyn<const qv::Select>(x)) {
    slot base = ptrSlot(s->X);
    if (!base.ok) return {};
    base.path += '.';  // the base's own string grows: a chain costs its length once
    base.path += s->Name;
    return base;
  }
  if (const auto* i = qv::dyn<const qv::Index>(x)) {
    slot base = ptrSlot(i->X);
    if (!base.ok) return {};
    base.path += "[]";
    return base;
  }
  return {};
}

}  // namespace check
