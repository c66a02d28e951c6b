#include "check/expr.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "check/adapt.h"
#include "check/arena_ops.h"
#include "check/call.h"
#include "check/chan.h"
#include "check/errors.h"
#include "check/field_owners.h"
#include "check/foreign.h"
#include "check/lit_hold.h"
#include "check/lit_whole.h"
#include "check/escape.h"
#include "check/generics.h"
#include "check/own/cands.h"
#include "check/own/empty.h"
#include "check/own/guard_uses.h"
#include "check/own/ownership.h"
#include "check/own/paths.h"
#include "check/own/slots.h"
#include "check/point.h"
#include "check/ptr_binds.h"
#include "check/let.h"
#include "check/let_types.h"
#include "check/preds.h"
#include "check/resolve.h"
#include "check/short_circuit.h"
#include "check/sinks.h"
#include "check/subst.h"
#include "msg/msg.h"

namespace check {

namespace {

val typed(const typ& t) {
  val v;
  v.t = t;
  v.ok = true;
  return v;
}

// A value of a named type, built where it is returned.
val namedVal(qv::Text name) {
  val v;
  v.t.name = name;
  v.ok = true;
  return v;
}

typ named(qv::Text name) {
  typ t;
  t.name = name;
  return t;
}

// Storage of the current call: no arena place, no owner.
void callLocal(val& v) {
  v.life = 0;
  v.aref = -1;
  v.local = true;
}

// A written type that is a guard held by value: a channel of one element
// or a guard struct.
bool typeIsGuard(const checker& c, const qv::Type* t) {
  if (t == nullptr || t->Ptr || t->Elem != nullptr || t->Key != nullptr || t->Iface) return false;
  if (t->Name == "chan" && t->Args.size() == 1) return true;
  return guardMark(c.pkg, t->Name).has_value();
}

// Where a literal made now lives: the innermost arena with a life of its
// own, else the current call.
void litLife(const checker& c, val& v) {
  if (!c.st.arenaFrames.empty() && c.st.arenaFrames.back().life > 0) {
    v.life = c.st.arenaFrames.back().life;
    return;
  }
  v.local = true;
}

val intLit(checker& c, const qv::IntLit* x) {
  int64_t n = 0;
  const char* end = x->Val.data() + x->Val.size();
  auto [ptr, ec] = std::from_chars(x->Val.data(), end, n);
  if (x->Val.empty() || ec != std::errc{} || ptr != end) {
    c.error(x->Pos, "entier trop grand");
    return {};
  }
  return namedVal("int");
}

val zero(checker& c, qv::Zero* x) {
  if (x->Type == nullptr) return {};
  if (auto e = checkValueType(c, x->Type)) {
    c.report(std::move(*e));
    return {};
  }
  val v = typed(typOf(x->Type));
  v.aref = -1;
  return v;
}

val unary(checker& c, qv::Unary* x) {
  const bool spine = x->Op == qv::Kind::Not && onSpine(c, x);
  if (spine) markSpine(c, x->X);
  val v = exprOrPair(c, x->X);
  if (spine) spineNot(c, x);
  if (!v.ok) return {};
  if (v.pair) {
    c.error(x->Pos, "or return attendu");
    return {};
  }
  if (isParam(c, v.t)) {
    c.error(x->Pos, "pas une méthode");
    return {};
  }
  if (x->Op == qv::Kind::Not) {
    if (!isBool(v.t)) {
      c.error(x->Pos, "! attend un booléen");
      return {};
    }
    return namedVal("bool");
  }
  if (!isInt(v.t)) {
    c.error(x->Pos, "attendu int");
    return {};
  }
  return namedVal("int");
}

val binary(checker& c, qv::Binary* x) {
  const bool shortCut = x->Op == qv::Kind::AndAnd || x->Op == qv::Kind::OrOr;
  const bool spine = shortCut && onSpine(c, x);
  if (spine) markSpine(c, x->L);
  val l = exprOrPair(c, x->L);
  val r = !shortCut ? exprOrPair(c, x->R) : spine ? spineOperand(c, x) : shortOperand(c, x->R);
  if (!l.ok || !r.ok) return {};
  if ((x->Op == qv::Kind::Eq || x->Op == qv::Kind::Ne) && onSpine(c, x)) spineErrTest(c, x);
  if (l.pair || r.pair) {
    c.error(x->Pos, "or return attendu");
    return {};
  }
  if (isParam(c, l.t) || isParam(c, r.t)) {
    c.error(x->Pos, "pas une méthode");
    return {};
  }
  switch (x->Op) {
    case qv::Kind::Eq:
    case qv::Kind::Ne:
      if (!same(l.t, r.t)) {
        c.error(x->Pos, "comparaison : %s et %s", String(l.t), String(r.t));
        return {};
      }
      return namedVal("bool");
    case qv::Kind::Lt:
    case qv::Kind::Le:
    case qv::Kind::Gt:
    case qv::Kind::Ge:
      if (!isInt(l.t) || !isInt(r.t)) {
        c.error(x->Pos, "attendu int");
        return {};
      }
      return namedVal("bool");
    case qv::Kind::AndAnd:
    case qv::Kind::OrOr:
      if (!isBool(l.t) || !isBool(r.t)) {
        c.error(x->Pos, "attendu bool");
        return {};
      }
      return namedVal("bool");
    default:
      if (!isInt(l.t) || !isInt(r.t)) {
        c.error(x->Pos, "attendu int");
        return {};
      }
      return namedVal("int");
  }
}

// An Addr node met again, on a later check of the same tree.
val addrVal(checker& c, qv::Addr* x) {
  val v = expr(c, x->X);
  if (!v.ok) return {};
  noteAddressed(c, x->X);
  const pointTo at = pointAtFollow(c, x->X, 0, v);
  val w = typed(v.t);
  w.t.ptr = true;
  w.life = at.life;
  w.aref = at.aref;
  w.more = at.more;
  w.local = at.local;
  return w;
}

// A Box node met again.
val boxVal(checker& c, qv::Box* x) {
  val v = expr(c, x->X);
  if (!v.ok) return {};
  if (isGuardTyp(c, v.t)) {
    c.error(x->Pos, "la garde ne se copie pas");
    return {};
  }
  const std::string concrete = v.t.name.empty() ? x->Concrete : v.t.name;
  if (!satisfies(c, concrete, x->Iface, x->Pos)) return {};
  typ t = named(x->Iface);
  t.iface = true;
  val w = typed(t);
  w.local = true;
  return w;
}

val deref(checker& c, qv::Deref* x) {
  val v = exprOrPair(c, x->X);
  if (!v.ok) return {};
  if (v.pair) {
    c.error(x->Pos, "or return attendu");
    return {};
  }
  if (!v.t.ptr || !v.t.named()) {
    c.error(x->Pos, "attendu un pointeur");
    return {};
  }
  val w = typed(v.t);
  w.t.ptr = false;
  x->Type = ast(c.arena, w.t);
  x->Type->Pos = x->Pos;
  w.lvalue = true;
  if (isGuardTyp(c, w.t) && own::pointeeMoved(c, x->X)) c.error(x->Pos, "garde déplacée");
  if (refers(c, w.t)) {
    w.life = v.life;
    w.aref = v.aref;
    w.more = v.more;
    w.local = v.local;
    // A pointer known to point to a local: the pointee holds what that
    // local holds, not merely the local's address.
    if (const std::string h = boundLocal(c, x->X); !h.empty()) {
      auto l = c.st.localVars.find(h);
      w.local = l != c.st.localVars.end() && l->second;
      auto p = c.st.places.find(h);
      w.life = p != c.st.places.end() ? p->second.life : 0;
      w.aref = p != c.st.places.end() ? p->second.aref : -1;
    }
  }
  return w;
}

// One element of a slice or map literal, adapted to the element type in
// place; reports what does not fit.
void litValue(checker& c, qv::Expr*& slotRef, qv::Expr* elt, const typ& want, int holder, int& held) {
  holdElem(c, elt, holder);
  val v = expr(c, elt);
  c.st.litHolder = -1;
  if (!v.ok) return;
  adapted a = adapt(c, elt, v, want);
  slotRef = a.x;
  if (!a.v.ok) return;
  val w = a.v;
  if (v.life != 0 && (!w.t.ptr || v.t.ptr)) {
    w.life = v.life;
    w.aref = v.aref;
    w.more = v.more;
  }
  if (a.fits) {
    litElem(c, qv::exprPos(elt), elt, v, w, holder, held);
    return;
  }
  c.error(qv::exprPos(elt), "élément : %s, attendu %s", String(w.t), String(want));
}

val sliceLit(checker& c, qv::SliceLit* x) {
  const int holder = takeHolder(c);
  if (typeIsGuard(c, x->Elem)) c.error(x->Pos, "la garde ne se copie pas");
  if (auto e = checkValueType(c, x->Elem)) c.report(std::move(*e));
  const typ elem = typOf(x->Elem);
  // A nested check of this body may check the literal again: walk a copy.
  const std::vector<qv::Expr*> elts = x->Elts;
  int held = 0;
  for (std::size_t i = 0; i < elts.size(); ++i) {
    qv::Expr* out = elts[i];
    litValue(c, out, elts[i], elem, holder, held);
    if (i < x->Elts.size()) x->Elts[i] = out;
  }
  noteLitHeld(c, x, held);
  typ t;
  t.elem = part(elem);
  val v = typed(t);
  v.aref = -1;
  litLife(c, v);
  return v;
}

val mapLit(checker& c, qv::MapLit* x) {
  const int holder = takeHolder(c);
  qv::Type* mt = c.arena.make<qv::Type>();
  mt->Key = x->Key;
  mt->Elem = x->Val;
  mt->Pos = x->Pos;
  if (auto e = checkValueType(c, mt)) {
    c.report(std::move(*e));
    return {};
  }
  if (typeIsGuard(c, x->Val)) c.error(x->Pos, "la garde ne se copie pas");
  const typ kt = typOf(x->Key), vt = typOf(x->Val);
  const std::vector<qv::MapElem> elts = x->Elts;
  int held = 0;
  for (std::size_t i = 0; i < elts.size(); ++i) {
    val k = expr(c, elts[i].K);
    if (k.ok && !same(k.t, kt)) {
      c.error(qv::exprPos(elts[i].K), "clé : %s, attendu %s", String(k.t), String(kt));
    }
    qv::Expr* out = elts[i].V;
    litValue(c, out, elts[i].V, vt, holder, held);
    if (i < x->Elts.size()) x->Elts[i].V = out;
  }
  noteLitHeld(c, x, held);
  typ t;
  t.key = part(kt);
  t.elem = part(vt);
  val v = typed(t);
  v.aref = -1;
  litLife(c, v);
  return v;
}

bool isString(const typ& t) { return !t.elem && !t.key && !t.ptr && t.name == "string"; }

// The plain path of x's operand, taken out of the memo when the operand
// was the node checked last; built afresh otherwise.
pathMemo operandPath(checker& c, const qv::Expr* operand) {
  if (c.lastPath.node == operand && operand != nullptr) return std::move(c.lastPath);
  const slot s = ptrSlot(operand);
  return {operand, s.path, s.ok};
}

// Leaves x's path in the memo: the operand's path and one step.
void memoPath(checker& c, const qv::Expr* x, pathMemo base, std::string_view step, bool dot) {
  if (base.ok) {
    if (dot) base.path += '.';
    base.path += step;
  }
  base.node = x;
  c.lastPath = std::move(base);
}

// An element pointing at a channel stands for the channel it is bound to:
// naming it is a use of that channel.
val usedElem(checker& c, qv::Index* x, val v) {
  if (v.ok && v.t.ptr && v.t.name == "chan") own::touch(c, x, x->Pos);
  return v;
}

// A pointer element of a local whose literal targets are whole is what
// they point into: the caller's storage when that is all of it, the
// call's own locals when that is all of it. Otherwise it lives as long as
// its container.
val litElement(checker& c, qv::Index* x, val v) {
  if (copiedFrom(x->X).empty() || !v.ok || !v.t.ptr || (!v.local && v.life < 1)) return v;
  int aref = -1;
  std::uint64_t more = 0;
  const storageSet to = litSeqElems(c, x->X);
  if (!callerOwners(to, aref, more)) {
    // Into locals of the call alone (an arena's literal of them, too): a
    // call-local pointer, judged by where they live.
    if (v.life < 1 || to.items.empty() || to.unknown() ||
        std::any_of(to.items.begin(), to.items.end(), [](const storage& s) { return s.kind != storeKind::local; })) {
      return v;
    }
    v.life = 0;
    v.aref = -1;
    v.more = 0;
    v.local = true;
    return v;
  }
  v.local = false;
  v.life = -1;
  v.aref = aref;
  v.more = more;
  return v;
}

val index(checker& c, qv::Index* x) {
  // Reading or writing an element leaves the literal targets whole.
  val xv = readWhole(c, x->X);
  // Taken before the index is checked, which may leave its own path.
  std::optional<pathMemo> base;
  if (!c.st.binds.empty()) base = operandPath(c, x->X);
  val iv = expr(c, x->I);
  if (base) memoPath(c, x, std::move(*base), "[]", false);
  if (!xv.ok || !iv.ok) return {};
  if (xv.t.key) {
    if (!same(iv.t, *xv.t.key)) {
      c.error(qv::exprPos(x->I), "clé : %s, attendu %s", String(iv.t), String(*xv.t.key));
      return {};
    }
    x->Key = ast(c.arena, *xv.t.key);
    x->Type = ast(c.arena, *xv.t.elem);
    x->Slot = xv.life;
    return usedElem(c, x, litElement(c, x, element(c, xv, *xv.t.elem)));
  }
  if (!isInt(iv.t)) {
    c.error(qv::exprPos(x->I), "attendu int");
    return {};
  }
  if (isString(xv.t)) {
    x->Type = c.arena.make<qv::Type>();
    x->Type->Name = "u8";
    x->Type->Pos = x->Pos;
    return namedVal("u8");
  }
  if (xv.t.elem) {
    x->Type = ast(c.arena, *xv.t.elem);
    x->Slot = xv.life;
    return usedElem(c, x, litElement(c, x, element(c, xv, *xv.t.elem)));
  }
  c.error(x->Pos, "indice sur %s", String(xv.t));
  return {};
}

val sliceExpr(checker& c, qv::SliceExpr* x) {
  val xv = expr(c, x->X);
  for (qv::Expr* b : {x->Lo, x->Hi}) {
    if (b == nullptr) continue;
    val bv = expr(c, b);
    if (bv.ok && !isInt(bv.t)) c.error(qv::exprPos(b), "attendu int");
  }
  if (!xv.ok) return {};
  if (isString(xv.t)) {
    x->Str = true;
    return namedVal("string");
  }
  if (xv.t.elem && !xv.t.key) {
    x->Elem = ast(c.arena, *xv.t.elem);
    val v = typed(xv.t);
    v.local = xv.local;
    v.life = xv.life;
    v.aref = xv.aref;
    v.more = xv.more;
    return v;
  }
  c.error(x->Pos, "fenêtre attend une tranche ou une chaîne");
  return {};
}

val name(checker& c, qv::Name* x) {
  if (auto it = c.st.vars.find(x->Name); it != c.st.vars.end()) {
    val v = typed(it->second);
    x->Type = ast(c.arena, v.t);
    v.lvalue = true;
    // Named other than by a read, its elements may be reached from
    // elsewhere.
    loseWhole(c, x->Name);
    auto l = c.st.localVars.find(x->Name);
    v.local = l != c.st.localVars.end() && l->second;
    v.aref = -1;
    if (auto p = c.st.places.find(x->Name); p != c.st.places.end()) {
      v.life = p->second.life;
      v.aref = p->second.aref;
      v.more = p->second.more;
    }
    own::touch(c, x, x->Pos);
    return v;
  }
  if (c.pkg.pkgNames.contains(x->Name)) {
    typ t;
    t.pkg = x->Name;
    return typed(t);
  }
  if (c.pkg.funcs.contains(x->Name)) {
    c.error(x->Pos, "%s est une fonction", x->Name);
  } else if (c.pkg.structs.contains(x->Name) || c.pkg.ifaces.contains(x->Name) || reserved(x->Name)) {
    c.error(x->Pos, "%s est un type", x->Name);
  } else if (c.pkg.methodNames.contains(x->Name)) {
    c.error(x->Pos, "%s est une méthode", x->Name);
  } else {
    c.error(x->Pos, "%s inconnu", x->Name);
  }
  return {};
}

// Whether the variable at the root of x is storage of the current call;
// xv is the value x selects from.
bool stackObj(const checker& c, const qv::Expr* x, const val& xv) {
  if (xv.t.ptr) return false;
  const std::string root = rootName(x);
  if (root.empty()) return false;
  if (pointerParam(c, root)) return false;
  return c.st.vars.contains(root);
}

// A pointer field read through a pointer the resolver says designates
// only locals' storage reads those locals' fields: it holds what each of
// them holds, judged by the worst. A storage not of the pointee's type
// (an element slot holding the pointer itself) is none it designates.
std::optional<val> readThroughBound(checker& c, qv::Select* x) {
  std::optional<typ> pt = valueType(c, x->X, true);
  if (!pt || !pt->ptr) return std::nullopt;
  pt->ptr = false;
  const storageSet at = pointeeOf(c, x->X);
  if (at.items.empty() || at.unknown()) return std::nullopt;
  std::optional<val> out;
  for (const storage& t : at.items) {
    if (t.kind != storeKind::local || t.path.find('*') != std::string::npos) return std::nullopt;
    auto var = c.st.vars.find(t.root);
    if (var == c.st.vars.end() || var->second.ptr || paramOrRecv(c, t.root)) return std::nullopt;
    qv::Expr* base = followArg(c.arena, nameNode(c, c.arena.text(t.root), x->Pos), t.path);
    const std::optional<typ> bt = valueType(c, base, true);
    if (!bt) return std::nullopt;
    if (!same(*bt, *pt)) continue;
    if (own::pathCrossesPtr(c, t.root, t.path)) return std::nullopt;
    ++c.st.quiet;
    const val w = expr(c, fieldExpr(c.arena, base, std::string(x->Name)));
    --c.st.quiet;
    if (!w.ok) return std::nullopt;
    if (w.local && w.life == 0) return w;
    if (!out) {
      out = w;
    } else if (out->life != w.life || out->local != w.local) {
      return std::nullopt;
    } else if (out->aref != w.aref) {
      out->more |= ownerBit(w.aref) | w.more;
    }
  }
  return out;
}

val sel(checker& c, qv::Select* x) {
  val xv = expr(c, x->X);
  const bool tracked = !c.st.binds.empty();
  if (tracked) memoPath(c, x, operandPath(c, x->X), x->Name, true);
  if (!xv.ok) return {};
  if (isParam(c, xv.t)) {
    c.error(x->Pos, "pas une méthode");
    return {};
  }
  if (xv.t.none() && !xv.t.pkg.empty()) {
    // A type of an imported package used as a value, as a type of this
    // one would be.
    auto types = c.pkg.importTypes.find(xv.t.pkg);
    if (types != c.pkg.importTypes.end() && types->second.contains(x->Name)) {
      c.error(x->Pos, "%s est un type", x->Name);
      return {};
    }
  }
  auto s = xv.t.named() ? c.pkg.structs.find(xv.t.name) : c.pkg.structs.end();
  if (s == c.pkg.structs.end()) {
    c.error(x->Pos, "%s n'a pas de champ %s", String(xv.t), x->Name);
    return {};
  }
  const qv::Field* field = nullptr;
  for (const qv::Field& f : s->second->Fields) {
    if (f.Name == x->Name) {
      field = &f;
      break;
    }
  }
  if (field == nullptr) {
    c.error(x->Pos, "champ %s inconnu", x->Name);
    return {};
  }
  x->Ptr = xv.t.ptr;
  // A field of a generic struct's use, seen under the use's arguments.
  qv::Type* fieldType = field->Type;
  if (std::optional<bindings> env = typeEnv(c, xv.t)) fieldType = substType(c.arena, fieldType, &*env);
  x->Type = fieldType;
  const typ ft = typOf(fieldType);

  val v = typed(ft);
  v.lvalue = xv.lvalue || xv.t.ptr;
  v.aref = -1;
  if (refers(c, ft) || ft.ptr) {
    v.life = xv.life;
    v.aref = xv.aref;
    v.more = xv.more;
    // Which owner a field came from is not known: a value that is the
    // caller's through one owner and call-local through another keeps the
    // mark, whatever its life.
    v.local = xv.local;
  }
  if (aggregate(ft) && !ft.ptr) fieldOwnerOf(c, x, v);
  if (ft.ptr) {
    // With bindings the path comes from the memo, one step over the
    // operand's: on a long chain every prefix would build its own.
    if (tracked && c.lastPath.node != x) {
      // A nested check (an instance made for the field's type) took the memo.
      const slot own = ptrSlot(x);
      c.lastPath = {x, own.path, own.ok};
    }
    const bool bound = tracked && c.lastPath.ok;
    // Read in place: nothing below checks an expression.
    const std::string& path = c.lastPath.path;
    auto b = bound ? c.st.binds.find(path) : c.st.binds.end();
    std::optional<int> from;
    if (b != c.st.binds.end() && b->second.stack) {
      callLocal(v);
    } else if (std::optional<place> p = bound ? bindEscape(c, path) : std::nullopt) {
      v.life = p->life;
      v.aref = p->aref;
      v.local = false;
    } else if ((from = flowOf(c, x))) {
      v.life = -1;
      v.aref = *from;
      v.local = false;
    } else if (std::optional<val> w = xv.t.ptr && xv.local ? readThroughBound(c, x) : std::nullopt) {
      v.life = w->life;
      v.aref = w->aref;
      v.more = w->more;
      v.local = w->local;
    } else if (xv.local) {
      callLocal(v);
    }
  } else if (ft.iface && stackObj(c, x, xv)) {
    callLocal(v);
  } else if (xv.local && isStruct(c, ft) && hasPtrSeen(c, ft.name)) {
    callLocal(v);
  } else if (isStruct(c, ft) && hasIfaceSeen(c, ft.name) && stackObj(c, x, xv)) {
    callLocal(v);
  }
  own::noteGuardField(c, x, v, ft);
  if (xv.t.ptr && isGuardTyp(c, xv.t) && own::pointeeMoved(c, x->X)) c.error(x->Pos, "garde déplacée");
  own::touch(c, x, x->Pos);
  own::noteGuardRead(c, x, xv.t, ft);
  return v;
}

}  // namespace

val expr(checker& c, qv::Expr* x) {
  val v = exprOrPair(c, x);
  if (!v.ok || !v.pair) return v;
  // The pair comes from a call, possibly under freeze: placed at the call.
  const qv::Expr* at = x;
  while (const auto* f = qv::dyn<const qv::Freezed>(at)) at = f->X;
  c.error(qv::exprPos(at), "or return attendu");
  v.pair = false;
  return v;
}

val exprOrPair(checker& c, qv::Expr* x) {
  val v = exprOrNone(c, x);
  if (!v.ok || !v.noval) return v;
  // Placed at the `or` of the or return, wherever it stands.
  const qv::Expr* at = x;
  while (const auto* f = qv::dyn<const qv::Freezed>(at)) at = f->X;
  c.error(qv::exprPos(at), "or return ne rend pas de valeur");
  return {};
}

val exprOrNone(checker& c, qv::Expr* x) {
  if (x == nullptr) {
    c.error(qv::Pos{}, "expression inconnue");
    return {};
  }
  switch (x->kind) {
    case qv::EK::NilLit: return namedVal("error");
    case qv::EK::BoolLit: return namedVal("bool");
    case qv::EK::StrLit: return namedVal("string");
    case qv::EK::IntLit: return intLit(c, qv::as<qv::IntLit>(x));
    case qv::EK::Zero: return zero(c, qv::as<qv::Zero>(x));
    case qv::EK::TypeUse: {
      auto* t = qv::as<qv::TypeUse>(x);
      c.error(t->Pos, "%s est un type", typeText(t->Type));
      return {};
    }
    case qv::EK::TypeApp: {
      auto* t = qv::as<qv::TypeApp>(x);
      c.error(t->Pos, "%s est un type", typeKey(t->Name, t->Args));
      return {};
    }
    case qv::EK::Freezed: return exprOrNone(c, qv::as<qv::Freezed>(x)->X);
    case qv::EK::Unary: return unary(c, qv::as<qv::Unary>(x));
    case qv::EK::Binary: return binary(c, qv::as<qv::Binary>(x));
    case qv::EK::Deref: return deref(c, qv::as<qv::Deref>(x));
    case qv::EK::Addr: return addrVal(c, qv::as<qv::Addr>(x));
    case qv::EK::Box: return boxVal(c, qv::as<qv::Box>(x));
    case qv::EK::Name: return name(c, qv::as<qv::Name>(x));
    case qv::EK::Select: return sel(c, qv::as<qv::Select>(x));
    case qv::EK::Index: return index(c, qv::as<qv::Index>(x));
    case qv::EK::SliceExpr: return sliceExpr(c, qv::as<qv::SliceExpr>(x));
    case qv::EK::SliceLit: return sliceLit(c, qv::as<qv::SliceLit>(x));
    case qv::EK::MapLit: return mapLit(c, qv::as<qv::MapLit>(x));
    case qv::EK::Call: return call(c, qv::as<qv::Call>(x), true);
    case qv::EK::MethCall: return meth(c, qv::as<qv::MethCall>(x), true);
    case qv::EK::OrReturn: return orReturn(c, qv::as<qv::OrReturn>(x));
    case qv::EK::Convert: return convert(c, qv::as<qv::Convert>(x));
    case qv::EK::ChanOpen: return chanOpen(c, qv::as<qv::ChanOpen>(x));
  }
  return {};
}

val builtinLen(checker& c, qv::Call* x) {
  if (x->Args.size() != 1) {
    c.error(x->Pos, "len attend une tranche, une chaîne ou une map");
    return {};
  }
  val v = readWhole(c, x->Args[0]);
  if (!v.ok) return {};
  if (!aggregate(v.t) && !isString(v.t)) {
    c.error(x->Pos, "len attend une tranche, une chaîne ou une map");
    return {};
  }
  return namedVal("int");
}

}  // namespace check
