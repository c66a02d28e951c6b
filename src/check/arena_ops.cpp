/*
 * Types the operations that allocate in an arena and works out where their results live. A value's
 * place is its life, aref and more, plus a local mark for storage of the call. make and append
 * give their result the receiver's place, and append first checks that the added value may be held
 * there. The byte conversion has no receiver and uses the innermost open arena instead. Bad input
 * is reported and answered with an empty value, usually after the remaining arguments are checked
 * so that their own errors show too.
 */
#include "check/arena_ops.h"

#include "check/args.h"
#include "check/escape.h"
#include "check/generics.h"
#include "check/ptr_binds.h"
#include "check/own/ownership.h"
#include "check/own/port_walk.h"
#include "check/preds.h"
#include "check/sinks.h"

namespace check {

namespace {

val withType(typ t) {
  val v;
  v.t = std::move(t);
  v.ok = true;
  return v;
}

}  // namespace

val element(const checker& c, const val& container, const typ& elem) {
  val v = withType(elem);
  v.lvalue = true;
  v.aref = -1;
  // A pointer element lives as long as the container that holds it.
  if (refers(c, elem) || elem.ptr) {
    v.life = container.life;
    v.aref = container.aref;
    v.more = container.more;
    // A nonzero life already names the storage; the local mark is needed only without one.
    if (container.life == 0) v.local = container.local;
    return v;
  }
  if (elem.key || elem.elem || elem.iface) v.local = container.local;
  return v;
}

val arenaMeth(checker& c, qv::MethCall* x, const val& recv) {
  x->TypeName = "arena";
  if (x->Name == "make") return arenaMake(c, x, recv);
  if (x->Name == "append") return arenaAppend(c, x, recv);
  c.error(x->Pos, "%s n'est pas une méthode de arena", x->Name);
  checkEach(c, x->Args);
  return {};
}

val arenaMake(checker& c, qv::MethCall* x, const val& recv) {
  if (x->Args.size() != 2) {
    c.error(x->Pos, "make : %d arguments, attendu 2", x->Args.size());
    checkEach(c, x->Args);
    return {};
  }
  const std::vector<qv::Expr*> args = x->Args;
  auto* z = qv::dyn<qv::Zero>(args[0]);
  // The first argument stands for a type and is never evaluated: it must be a zero node with an
  // element type and no key, which rules out maps.
  if (z == nullptr || z->Type == nullptr || z->Type->Elem == nullptr || z->Type->Key != nullptr) {
    c.error(x->Pos, "make attend une tranche");
    exprOrNone(c, args[1]);
    return {};
  }
  if (auto e = checkValueType(c, z->Type)) {
    c.report(std::move(*e));
    exprOrNone(c, args[1]);
    return {};
  }
  const val n = expr(c, args[1]);
  if (!n.ok) return {};
  if (!isInt(n.t)) {
    c.error(qv::exprPos(args[1]), "make : attendu int");
    return {};
  }
  x->Type = z->Type;
  val v = withType(typOf(z->Type));
  v.life = recv.life;
  v.aref = recv.aref;
  return v;
}

val arenaAppend(checker& c, qv::MethCall* x, const val& recv) {
  if (x->Args.size() != 2) {
    c.error(x->Pos, "append : %d arguments, attendu 2", x->Args.size());
    checkEach(c, x->Args);
    return {};
  }
  // A copy, because checking an argument can lead to this call being checked again and its
  // argument list replaced; the size is tested again before the write below for the same reason.
  const std::vector<qv::Expr*> args = x->Args;
  const val s = expr(c, args[0]);
  if (!s.ok) {
    exprOrNone(c, args[1]);
    return {};
  }
  if (!s.t.elem || s.t.key) {
    c.error(x->Pos, "append attend une tranche");
    exprOrNone(c, args[1]);
    return {};
  }
  const typ elem = *s.t.elem;
  const qv::Pos pos = qv::exprPos(args[1]);
  const val v = expr(c, args[1]);
  if (!v.ok) return {};
  adapted a = adapt(c, args[1], v, elem);
  if (x->Args.size() > 1) x->Args[1] = a.x;
  // An address inserted by adapt keeps the place adapt gave it; otherwise the value's own place
  // wins. A struct with life 3 boxed into an interface thus gets life 3 back, while one turned
  // into a pointer does not.
  if (v.life != 0 && (!a.v.t.ptr || v.t.ptr)) {
    a.v.life = v.life;
    a.v.aref = v.aref;
    a.v.more = v.more;
  }
  if (!a.v.ok) return {};
  if (!a.fits) {
    c.error(pos, "append : %s, attendu %s", String(a.v.t), String(elem));
    return {};
  }
  // The new element lives in the receiver's storage.
  const int L = recv.life;
  qv::Expr* value = args[1];
  // The arena's allocation is the storage the arena's lifetime names.
  if (((v.local && ptrStruct(c, v.t)) || (a.v.t.ptr && a.v.local && a.v.life == 0)) &&
      holdBelow(c, pos, slotOfLife(c, L), value)) {
    return {};
  }
  if (!v.local) {
    noteStructSink(c, x->X, value, v);
    noteValueSink(c, x->X, v);
  }
  if (diesBefore(c, L, a.v)) {
    escape(c, pos, a.v);
    return {};
  }
  // The slot of the new element, as an index node over the slice; its
  // index is a placeholder that is walked, never checked.
  auto* at = qv::node<qv::IntLit>(c.arena);
  at->Val = "0";
  at->Pos = x->Pos;
  auto* slotAt = qv::node<qv::Index>(c.arena);
  slotAt->X = args[0];
  slotAt->I = at;
  slotAt->Pos = x->Pos;
  own::carryPorts(c, pos, slotAt, value, a.v.t);
  qv::Type* t = c.arena.make<qv::Type>();
  t->Elem = ast(c.arena, elem);
  t->Pos = x->Pos;
  x->Type = t;
  // The result has the slice's type but the receiver's place, wherever the slice passed in was
  // stored.
  val r = withType(s.t);
  r.life = L;
  r.aref = recv.aref;
  return r;
}

val convert(checker& c, qv::Convert* x) {
  const qv::Type* t = x->Type;
  const qv::Type* e = t != nullptr && t->Key == nullptr ? t->Elem : nullptr;
  if (e == nullptr || e->Ptr || e->Elem != nullptr || e->Key != nullptr || e->Name != "u8") {
    c.error(x->Pos, "conversion : pas dans cette version");
    exprOrNone(c, x->X);
    return {};
  }
  const val v = expr(c, x->X);
  if (!v.ok) return {};
  if (v.t.key || v.t.elem || v.t.ptr || v.t.name != "string") {
    c.error(x->Pos, "[]u8 attend une chaîne");
    return {};
  }
  typ u8;
  u8.name = "u8";
  typ bytes;
  bytes.elem = part(u8);
  val r = withType(std::move(bytes));
  r.aref = -1;
  // Without an open arena the bytes are local to the call. With arenas a and then b open, b is
  // recorded on the node and gives its life.
  if (c.st.arenaFrames.empty()) {
    r.local = true;
    return r;
  }
  x->Arena = c.arena.intern(c.st.arenaFrames.back().name);
  r.life = c.st.arenaFrames.back().life;
  return r;
}

}  // namespace check
