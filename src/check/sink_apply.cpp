#include "check/sinks.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "check/arena_ops.h"
#include "check/assign.h"
#include "check/escape.h"
#include "check/let.h"
#include "check/lit_hold.h"
#include "check/own/ownership.h"
#include "check/places.h"
#include "check/point.h"
#include "check/preds.h"
#include "check/ptr_binds.h"
#include "check/resolve.h"
#include "check/sink_paths.h"

// A call's sinks applied to its arguments: each store the callee makes
// into one argument of another, judged as the store written out here.
namespace check {

void ifaceHeld(checker& c, qv::Pos pos, qv::Expr* dst, int life, bool agg) {
  const std::string root = rootName(dst);
  // Into a container's elements: the slot lives where the container does.
  // Otherwise the variable the argument names holds it: the caller's
  // storage for a pointer parameter, for no variable at all, or for a
  // variable that once held the caller's.
  const storageSet to = agg ? slotOfLife(c, life) : withHolder(c, {}, root, true);
  if (to.caller()) {
    c.error(pos, "l'interface ne sort pas de l'appel");
    return;
  }
  // Held in the call's own storage: the variable named holds it.
  auto own = [](const storage& s) { return s.kind == storeKind::local; };
  if (!root.empty() && std::any_of(to.items.begin(), to.items.end(), own)) c.st.localVars[root] = true;
}

namespace {

// A callee storing call-local storage through the argument dst makes
// every local its pointee (for a slice or map, its elements' pointees)
// may be hold it.
void markPointee(checker& c, qv::Expr* dst, bool agg) {
  storageSet to;
  if (agg) {
    if (const slot s = ptrSlot(dst); s.ok) {
      // Down to the first elements that are not containers, through the
      // slices or maps held by value (rows [][]*T).
      std::string path = s.path + "[]";
      const std::optional<typ> t = valueType(c, dst);
      const typ* e = t && !t->ptr ? t->elem : nullptr;
      for (int depth = 0; e != nullptr && !e->ptr && e->elem != nullptr && depth < 4; ++depth) {
        path += "[]";
        e = e->elem;
      }
      to = pointeeOfName(c, path);
      // Through the pointer fields of struct elements too.
      if (e != nullptr) {
        for (const std::string& p : elemPtrFields(c, path, *e)) {
          for (storage& x : pointeeOfName(c, p).items) to.items.push_back(std::move(x));
        }
      }
    }
  } else {
    to = pointeeOf(c, dst);
  }
  for (const std::string& r : to.localRoots()) {
    if (c.st.vars.contains(r)) c.st.localVars[r] = true;
  }
}

// A callee's store at path below dst that stays inside a local struct
// given by address (written out, or a struct value handed to a pointer
// receiver or parameter): by-value fields only, as the store written out
// here writes the struct's own storage, not the caller's storage its
// other fields point at.
bool sinkIntoCopy(checker& c, qv::Expr* dst, const std::string& path) {
  if (path.empty() || path.find('[') != std::string::npos) return false;
  qv::Expr* base = dst;
  if (auto* a = qv::dyn<qv::Addr>(dst)) base = a->X;
  const auto* n = qv::dyn<qv::Name>(base);
  if (n == nullptr) return false;
  if (base == dst) {
    auto v = c.st.vars.find(n->Name);
    if (v == c.st.vars.end() || v->second.ptr) return false;
  }
  return intoOwnFields(fieldExpr(c.arena, base, path));
}

// The struct a variable x holds by value; null for anything else.
const qv::Struct* localStruct(const checker& c, const qv::Expr* x) {
  const auto* n = qv::dyn<const qv::Name>(x);
  if (n == nullptr) return nullptr;
  auto var = c.st.vars.find(n->Name);
  if (var == c.st.vars.end() || var->second.ptr) return nullptr;
  return valueStruct(c, var->second);
}

namespace {

// What the reads below x (of struct type t) may give, merged into held:
// the caller's storage of one or more owners, or one arena's. False when
// one of them is call-local, not known, or reaches further than one read
// shows (a map or interface of references, structs of pointers as
// elements).
struct heldReads {
  checker& c;
  std::optional<val> held;

  bool merge(qv::Expr* read) {
    ++c.st.quiet;
    const val w = expr(c, read);
    --c.st.quiet;
    if (!w.ok || w.local || w.life == 0) return false;
    if (!held) {
      held = w;
      return true;
    }
    if (held->life != w.life) return false;
    // The caller's storage of several owners: every one of them.
    if (w.aref != held->aref) held->more |= ownerBit(w.aref);
    held->more |= w.more;
    return true;
  }

  bool below(qv::Expr* x, const typ& t, int depth) {
    const qv::Struct* st = t.named() ? own::structOf(c, own::structKey(t)) : nullptr;
    if (st == nullptr || depth > 3) return false;
    for (const qv::Field& f : st->Fields) {
      if (f.Type == nullptr) return false;
      const typ ft = typOf(f.Type);
      qv::Expr* read = fieldExpr(c.arena, x, std::string(f.Name));
      if (ft.ptr) {
        if (!ft.named() || ft.iface || !merge(read)) return false;
      } else if (ft.iface) {
        return false;
      } else if (ft.elem != nullptr || ft.key != nullptr) {
        // The container itself, then what its elements point at.
        if (!merge(read)) return false;
        const typ* e = ft.elem;
        if (ft.key != nullptr && (!e || e->ptr || !scalar(*e))) return false;
        if (e != nullptr && e->ptr) {
          if (!e->named() || e->iface || !merge(indexExpr(c.arena, read, "[]"))) return false;
        } else if (e != nullptr && !scalar(*e) && isStruct(c, *e)) {
          // Structs held as elements: what each of their fields holds.
          if (!below(indexExpr(c.arena, read, "[]"), *e, depth + 1)) return false;
        } else if (e != nullptr && !scalar(*e) && refers(c, *e)) {
          return false;
        }
      } else if (!scalar(ft) && isStruct(c, ft)) {
        if (!below(read, ft, depth + 1)) return false;
      }
    }
    return true;
  }
};

}  // namespace

// What a callee reads through a local struct handed by address and
// stores elsewhere (not the struct's own storage): one of the pointers
// and containers its fields hold, or the elements of those. Where every
// one is the caller's storage, or one arena's, that is what is stored, as
// the read written out here would give; otherwise the struct's own value
// stands (the worst).
val heldThrough(checker& c, qv::Expr* src, const val& v) {
  if (auto* a = qv::dyn<qv::Addr>(src)) src = a->X;
  if (localStruct(c, src) == nullptr) return v;
  const std::optional<typ> t = valueType(c, src, true);
  if (!t || t->ptr) return v;
  heldReads r{c, {}};
  if (!r.below(src, *t, 0) || !r.held) return v;
  val out = v;
  out.local = false;
  out.life = r.held->life;
  out.aref = r.held->aref;
  out.more = withoutOwner(r.held->more, r.held->aref);
  return out;
}

// A struct handed by value whose field holds call-local storage (a map
// or slice made in this call, a local's address): what the callee stores
// of it elsewhere may be that field, which is call-local wherever the
// struct goes. The first such field judges, as its store written out
// would; none leaves v as it is. Only a field of the type of some place
// the callee wrote below dst can be what it stored there; with no place
// named (or one not typed here), any field can.
val localField(checker& c, qv::Expr* whole, const val& v, qv::Expr* dst, const std::vector<std::string>* paths) {
  const qv::Struct* st = localStruct(c, whole);
  if (st == nullptr) return v;
  std::vector<typ> into;
  bool any = paths == nullptr || dst == nullptr;
  if (auto* a = qv::dyn<qv::Addr>(dst); a != nullptr) dst = a->X;
  if (!any) {
    for (const std::string& p : *paths) {
      std::optional<typ> t;
      if (p.find_first_of("[*") == std::string::npos) t = valueType(c, fieldExpr(c.arena, dst, p), true);
      if (!t) {
        any = true;
        break;
      }
      into.push_back(*t);
    }
    // A place of the struct's own type takes the whole struct, every
    // field with it; one holding pointers is judged as a struct of
    // pointers is.
    if (const std::optional<typ> wt = valueType(c, whole, true); !any && wt && !ptrStruct(c, *wt)) {
      any = std::any_of(into.begin(), into.end(), [&wt](const typ& i) { return same(i, *wt); });
    }
  }
  for (const qv::Field& f : st->Fields) {
    if (f.Type == nullptr) continue;
    const typ t = typOf(f.Type);
    if (!t.ptr && !aggregate(t)) continue;
    if (!any && std::none_of(into.begin(), into.end(), [&t](const typ& i) { return same(i, t); })) continue;
    ++c.st.quiet;
    const val w = expr(c, fieldExpr(c.arena, whole, std::string(f.Name)));
    --c.st.quiet;
    if (w.ok && w.local && w.life == 0) return w;
  }
  return v;
}

}  // namespace

void applySinks(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
                const std::vector<val>& vals, const val* passed, bool fields) {
  if (fn == nullptr) return;
  recordSinkUse(c, fn, recv, args);
  // A recursive call checked meanwhile may add to the callee's sinks.
  const std::vector<qv::Sink> sinks = fn->sum().Sinks;
  const int nargs = static_cast<int>(args.size());
  const int nvals = static_cast<int>(vals.size());
  for (const qv::Sink& s : sinks) {
    const int q = s.Ptr;
    const int f = s.From;
    val v;
    v.life = -1;
    v.aref = -1;
    // A receiver that is call-local storage (a local passed by address,
    // a pointer to one) is stored as the same argument of a function is,
    // unless a lifetime of its own judges it first.
    bool localRecv = false;
    if (f == -2 && recv != nullptr) {
      auto p = c.st.places.find(rootName(recv));
      const bool lifetime = p != c.st.places.end() && p->second.life > 0;
      localRecv = !lifetime && passed != nullptr && passed->local && passed->life == 0;
      if (localRecv) {
        v = *passed;
      } else if (p != c.st.places.end()) {
        v.life = p->second.life;
        v.aref = p->second.aref;
      }
    } else if (f >= 0 && f < nvals) {
      v = vals[f];
    }
    qv::Expr* dst = nullptr;
    if (q < 0) {
      if (recv == nullptr || rootName(recv).empty()) continue;
      dst = recv;
    } else if (q < nargs) {
      dst = args[q];
    } else {
      continue;
    }
    // A window is written in the elements of what it windows.
    while (auto* w = qv::dyn<qv::SliceExpr>(dst)) dst = w->X;
    // A destination without a root (a call's result) has no variable to
    // record a place or a mark on.
    const std::string droot = rootName(dst);
    qv::Expr* src = f >= 0 && f < nargs ? args[f] : (localRecv ? recv : nullptr);
    if (!s.Own && (f >= 0 || f == -2) && v.local && v.life == 0 && src != nullptr) v = heldThrough(c, src, v);
    // A struct value an arena or a guard's lifetime judges keeps it.
    if (v.life <= 0 && (f == -2 || (f >= 0 && !v.t.ptr && anyStruct(c, v.t)))) {
      qv::Expr* whole = f >= 0 ? (f < nargs ? args[f] : nullptr) : recv;
      const qv::Param* p = f >= 0 ? (static_cast<std::size_t>(f) < fn->Params.size() ? &fn->Params[static_cast<std::size_t>(f)] : nullptr) : fn->Recv;
      if (whole != nullptr && p != nullptr && p->Type != nullptr && !p->Type->Ptr) {
        v = localField(c, whole, v, dst, fields && !s.Paths.empty() ? &s.Paths : nullptr);
      }
    }
    // The fields of the locals the destination may designate learn the
    // store, as the store written out would teach them.
    if (fields && src != nullptr && v.t.ptr) {
      for (const std::string& p : s.Paths) {
        if (p.find_first_of("[*") != std::string::npos) continue;
        const std::size_t dot = p.rfind('.');
        qv::Expr* base = dot == std::string::npos ? dst : fieldExpr(c.arena, dst, p.substr(0, dot));
        const std::optional<typ> bt = valueType(c, base, true);
        if (bt && bt->ptr) noteStoreThrough(c, base, dot == std::string::npos ? p : p.substr(dot + 1), src, v);
      }
    }
    // A slice or map a callee stores into a field of a local shares its
    // storage there, as the store written out does.
    if (fields && src != nullptr && f >= 0 && !v.t.ptr && (v.t.elem || v.t.key)) {
      const qv::Expr* into = dst;
      if (const auto* a = qv::dyn<const qv::Addr>(into)) into = a->X;
      if (const slot base = own::guardPath(c, into); base.ok && !base.path.empty()) {
        for (const std::string& p : s.Paths) {
          if (p.find_first_of("[*.") == std::string::npos) shareFieldStorage(c, own::chase(c, own::joinSlot(base.path, p)), src);
        }
      }
    }
    // What a callee moves within one argument's storage never makes that
    // argument hold call-local storage it did not hold, unless it stores
    // the argument's own address there.
    // So does what it moves within storage an arena's lifetime keeps: a
    // sort or a swap of the argument's own elements.
    const bool sameSlot = (q == -1 && f == -2) || (q >= 0 && q == f);
    if (sameSlot && !s.Own && ((v.local && v.life == 0) || (v.life > 0 && !c.st.lifeName.contains(v.life)))) continue;
    const std::string sroot = src != nullptr ? rootName(src) : std::string();
    const bool guardLife = v.life > 0 && c.st.lifeName.contains(v.life);
    if (guardLife && !own::sameGuard(c, dst, v.life)) {
      c.error(pos, escapeKey(v.t));
      continue;
    }
    // The places the callee wrote below the destination, when it names
    // them: each is judged by the storage the resolver gives it.
    const std::vector<std::string>* paths = fields && !s.Paths.empty() ? &s.Paths : nullptr;
    const bool ptrDst = paths != nullptr && (q >= 0 || ptrValued(c, dst));
    // A destination without a root (a call's result) counts as the
    // function's level: it may be storage of the caller's.
    if (v.life > 0 && paths != nullptr) {
      auto d = c.lifeDepth.find(v.life);
      if (d != c.lifeDepth.end() && std::any_of(paths->begin(), paths->end(), [&](const std::string& p) {
            const storageSet to = withHolder(c, storageBelow(c, dst, p, ptrDst), droot, false);
            const int shallow = to.shallowest();
            return to.caller() || (shallow >= 0 && shallow < d->second);
          })) {
        c.error(pos, escapeKey(v.t));
        continue;
      }
    } else if (v.life > 0) {
      auto d = c.lifeDepth.find(v.life);
      // The destination's own block, or the caller's level for a local
      // pointer that held or may point into caller storage. So does a
      // local struct whose pointer fields may point there.
      const auto dv = c.st.vars.find(droot);
      const bool ptr = dv != c.st.vars.end() && dv->second.ptr;
      const storageSet held = withHolder(c, {}, droot, ptr);
      const bool viaPtr = ptr && pointeeOfName(c, droot).caller();
      const int dd = held.caller() || viaPtr || reachesCaller(c, droot) ? 0 : held.shallowest();
      if (d != c.lifeDepth.end() && dd < d->second) {
        c.error(pos, escapeKey(v.t));
        continue;
      }
    }
    if (v.local && v.life == 0 && v.t.ptr && !sroot.empty() &&
        declDepthOf(c, droot) < declDepthOf(c, sroot)) {
      c.error(pos, "le pointeur ne sort pas");
      continue;
    }
    const bool agg = q >= 0 && q < nvals && containerTyp(vals[q].t);
    if (v.local && ptrStruct(c, v.t)) {
      if (agg) {
        if (!holdBelow(c, pos, storageBelow(c, dst, "[]", false), src) && !s.Shallow) holdInElems(c, pos, dst, src);
        continue;
      }
      if (holdStruct(c, pos, dst, src, v) || v.life == 0) continue;
    }
    // A pointer call-local on one path and the caller's on another is
    // stored as call-local; so is an interface boxing the call's copy of
    // a value that also refers to the caller's storage.
    // A struct holding a call-local interface is judged as the interface
    // it holds.
    const bool ifaceIn = !v.t.ptr && anyStruct(c, v.t) && hasIfaceSeen(c, v.t.name);
    const bool boxed = (v.t.named() && v.t.iface && !v.t.ptr) || ifaceIn;
    if (v.local && (v.life == 0 || (v.life == -1 && (v.t.ptr || boxed)))) {
      if (boxed) {
        ifaceHeld(c, pos, dst, agg ? vals[q].life : 0, agg);
      } else if (v.t.ptr && paths != nullptr) {
        const bool held = std::any_of(paths->begin(), paths->end(), [&](const std::string& p) {
          return holdPtrInto(c, pos, droot, storageBelow(c, dst, p, ptrDst), src, p.ends_with("[]"),
                             sinkIntoCopy(c, dst, p));
        });
        if (!held && v.life == -1) keepEscape(c, pos, dst, v);
      } else if (v.t.ptr) {
        const std::size_t before = c.errors.size();
        holdPtr(c, pos, dst, src, v);
        if (c.errors.size() == before && agg && !s.Shallow) holdInElems(c, pos, dst, src);
        if (c.errors.size() == before && !agg && !(qv::isa<qv::Name>(dst) && paramOrRecv(c, droot))) {
          holdInPointee(c, pos, dst, src);
        }
        if (c.errors.size() == before) markPointee(c, dst, agg);
      } else if (aggregate(v.t)) {
        // Stored below a local of this call (a field of a local struct,
        // or what a local pointer points at), it stays in the call with
        // that local, as the store written out here does.
        std::vector<storageSet> tos;
        if (paths != nullptr) {
          for (const std::string& p : *paths) tos.push_back(storageBelow(c, dst, p, ptrDst));
        }
        const bool stays = !tos.empty() && std::all_of(tos.begin(), tos.end(), [](const storageSet& to) {
          return !to.items.empty() && !to.caller();
        });
        // What the value's literal keeps alive goes there too.
        if (stays) {
          for (const storageSet& to : tos) {
            if (heldInto(c, pos, to, src, v.t)) break;
            markHolders(c, to);
          }
        } else {
          leave(c, pos, v);
        }
      } else if (!droot.empty()) {
        c.st.localVars[droot] = true;
      }
      continue;
    }
    if (v.life == 0 || droot.empty()) continue;
    // An argument that may be the storage of several parameters: the call
    // stores each into the destination, as a store of it here would. The
    // composition of the call's sinks maps the argument to one of them.
    if (v.life == -1 && v.more != 0 && sinkRoot(c, droot)) noteSinks(c, droot, v);
    // Storing the caller's storage into the caller's storage leaves the
    // destination what it was: a parameter still stands for its own slot
    // of the caller at the calls that follow.
    if (v.life == -1 && callerStorage(c, droot)) continue;
    tagPart(c, droot, v.life, v.aref);
  }
}

}  // namespace check
