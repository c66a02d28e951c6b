#include "check/call.h"

#include <algorithm>

#include "check/alternatives.h"
#include "check/arena_ops.h"
#include "check/args.h"
#include "check/body.h"
#include "check/chan.h"
#include "check/decls.h"
#include "check/errors.h"
#include "check/inline_lits.h"
#include "check/field_sinks.h"
#include "check/field_owners.h"
#include "check/iface_impls.h"
#include "check/inst.h"
#include "check/let_types.h"
#include "check/places.h"
#include "check/own/empty.h"
#include "check/own/ownership.h"
#include "check/own/port_events.h"
#include "check/own/port_links.h"
#include "check/own/port_meth.h"
#include "check/own/slots.h"
#include "check/preds.h"
#include "check/sinks.h"
#include "check/subst.h"

namespace check {

namespace {

// Two sink lists agree when they have the same length and every entry of
// the first is in the second.
bool sameSinks(const std::vector<qv::Sink>& a, const std::vector<qv::Sink>& b) {
  if (a.size() != b.size()) return false;
  for (const qv::Sink& s : a) {
    bool found = false;
    for (const qv::Sink& t : b) found = found || (s.Ptr == t.Ptr && s.From == t.From);
    if (!found) return false;
  }
  return true;
}

bool guardsLive(const qv::Fn* fn) {
  for (const qv::GuardRet& g : fn->sum().RetGuards) {
    if (!g.Live) return false;
  }
  return true;
}

// Gives out the worst place of the receiver and of every argument that is
// a pointer or holds references: the innermost lifetime (with its owner),
// else the caller's storage with every owner, and the call-local mark.
void reachedPlace(const checker& c, val& out, const val& recv, const std::vector<val>& args) {
  out.aref = -1;
  auto take = [&c, &out](const val& a) {
    if (!a.t.ptr && !refers(c, a.t)) return;
    widen(c, out, a);
  };
  take(recv);
  for (const val& a : args) take(a);
}

// The method found for a receiver of a generic struct type, seen under the
// receiver's type arguments.
qv::Fn* sigView(checker& c, qv::Fn* m, const typ& t) {
  if (m == nullptr) return nullptr;
  std::optional<bindings> env = typeEnv(c, t);
  if (!env) return m;
  qv::Fn* view = substFn(c.arena, m, &*env);
  view->Template = true;
  return view;
}

val ifaceMeth(checker& c, qv::MethCall* x, bool want, const val& v) {
  const qv::Sig* found = ifaceSig(c, v.t.name, x->Name);
  if (found == nullptr) {
    c.error(x->Pos, "%s n'est pas une méthode de %s", x->Name, String(v.t));
    checkEach(c, x->Args);
    return {};
  }
  const qv::Sig sig = *found;
  x->Recv = x->X;
  x->Iface = c.arena.intern(v.t.name);
  x->Type = sig.Result;
  x->Err = sig.Err;
  const argsResult r = checkArgs(c, x->Pos, x->Name, x->Args, sig.Params);
  if (!r.ok) return {};
  const std::vector<qv::Expr*> args = x->Args;
  own::portIface(c, x->Pos, x->X, args);

  const std::vector<qv::Fn*> impls = ifaceImpls(c, v.t.name, sig);
  if (!impls.empty()) c.usedImpls = true;
  bool agree = true;
  for (std::size_t i = 1; i < impls.size() && agree; ++i) {
    if (sameSinks(impls[0]->sum().Sinks, impls[i]->sum().Sinks)) continue;
    c.error(x->Pos, "les méthodes ne s'accordent pas");
    agree = false;
  }
  if (agree && !impls.empty()) {
    // The implementation's receiver is the boxed value: a box of a local
    // passes call-local storage as the receiver.
    val boxed = v;
    boxed.t.ptr = true;
    applySinks(c, x->Pos, impls[0], x->X, args, r.vals, &boxed, false);
  }

  // Each value the receiver may hold takes the summary of its own
  // method; a value not known may be of any implementing type. Exactly
  // one of them runs: each is applied to the state before the call, and
  // their results meet as branches do: a port that only some of them
  // store into another argument is linked there on some paths.
  ifaceBoxes held = heldBoxes(c, x->X);
  // Past the bound of values kept apart, the receiver is judged as one
  // not known, and every value it was given may also be the one that
  // runs: the worst of them, at no cost of a state copy each.
  const bool wide = isWide(held);
  const everBoxes given = wide ? everHeldBy(c, held.front()) : everBoxes{};
  if (held.empty() || wide) held = {ifaceHold{"", x->X, ""}};
  struct alt {
    qv::Fn* fn;
    qv::Expr* recv;
    bool impl;
  };
  std::vector<alt> alts;
  for (const ifaceHold& h : held) {
    if (!h.concrete.empty()) {
      if (qv::Fn* m = methodOf(c, h.concrete, x->Name); m != nullptr) alts.push_back({m, h.expr, false});
      continue;
    }
    qv::Expr* recv = h.slot.empty() || h.expr == nullptr ? x->X : h.expr;
    for (qv::Fn* m : impls) alts.push_back({m, recv, true});
  }
  bool empty = false;
  // Methods that replay nothing and link no port, on one receiver, leave
  // one state: each after the first is met by the first's run.
  auto inert = [](const qv::Fn* f) { return own::chanInert(f->sum()) && f->sum().PortLinks.empty(); };
  std::vector<alt> runs;
  for (const alt& a : alts) {
    if (a.impl && !guardsLive(a.fn)) empty = true;
    auto same = [&a, &inert](const alt& r) { return r.recv == a.recv && inert(r.fn); };
    if (inert(a.fn) && std::any_of(runs.begin(), runs.end(), same)) {
      if (a.fn->sum().RetEmpty) empty = true;
      continue;
    }
    runs.push_back(a);
  }
  if (wide) ++c.st.wholeIface;
  eachAlternative(c, runs.size(), [&](std::size_t i) {
    // What a method stores into its receiver goes into the value the
    // box holds: the value the receiver is known to hold, else the
    // interface's own place.
    own::linkArgs(c, x->Pos, runs[i].fn, runs[i].recv, args);
    if (own::closeCalls(c, x->Pos, runs[i].fn, runs[i].recv, args, false, x == c.st.orCall)) empty = true;
  });
  if (wide) --c.st.wholeIface;
  // A method storing one field of its receiver through another does so
  // in the boxed value.
  for (const alt& a : alts) applyFieldSinks(c, x->Pos, a.fn, a.recv, args);
  for (const auto& [key, expr] : given) {
    const auto& [slotName, concrete] = key;
    if (!concrete.empty()) {
      if (qv::Fn* m = methodOf(c, concrete, x->Name); m != nullptr && own::spendMaybe(c, x->Pos, m, expr, args)) {
        empty = true;
      }
      continue;
    }
    for (qv::Fn* m : impls) {
      if (own::spendMaybe(c, x->Pos, m, expr != nullptr ? expr : x->X, args)) empty = true;
    }
  }
  x->YieldEmpty = empty;

  if (sig.Result == nullptr) {
    if (want) {
      c.error(x->Pos, "%s ne rend rien", x->Name);
      return {};
    }
    val out;
    out.ok = true;
    return out;
  }
  const ifaceRet ret = ifaceEscape(c, v.t.name, sig);
  if (ret.fn != nullptr) return finish(c, ret.fn, want, x->Pos, r.vals, recvPlace(c, x->X, ret.fn, v));
  val out;
  out.t = typOf(sig.Result);
  out.pair = sig.Err;
  out.ok = true;
  // Implementations that agree on a fresh result give it no place. When
  // they disagree, or none is known, the result may live in whatever the
  // receiver or an argument reaches.
  if (!ret.agree && (out.t.ptr || refers(c, out.t))) reachedPlace(c, out, v, r.vals);
  return out;
}

// make or append on a guard used as an arena.
val guardArena(checker& c, qv::MethCall* x, const val& v) {
  if (!v.lvalue) {
    c.error(x->Pos, "pas d'adresse");
    checkEach(c, x->Args);
    return {};
  }
  if (slot g = own::guardPath(c, x->X); g.ok && own::frozenThrough(c, g.path)) {
    c.error(x->Pos, "freeze");
    checkEach(c, x->Args);
    return {};
  }
  x->Guard = true;
  return x->Name == "make" ? arenaMake(c, x, v) : arenaAppend(c, x, v);
}

}  // namespace

val call(checker& c, qv::Call* x, bool want) {
  if (c.st.vars.contains(x->Name)) {
    c.error(x->Pos, "%s n'est pas une fonction", x->Name);
    checkEach(c, x->Args);
    return {};
  }
  auto f = c.pkg.funcs.find(x->Name);
  const bool declared = f != c.pkg.funcs.end();
  if (x->Name == "len" && !declared) return builtinLen(c, x);
  if (x->Name == "error" && !declared) return builtinError(c, x);
  if (!declared) {
    if (c.pkg.methodNames.contains(x->Name)) {
      c.error(x->Pos, "%s est une méthode", x->Name);
    } else {
      missing(c, x->Pos, x->Name);
    }
    checkEach(c, x->Args);
    return {};
  }
  qv::Fn* fn = f->second;
  if (!fn->TParams.empty()) {
    if (x->TArgs.empty()) {
      c.error(x->Pos, "%s", attendMsg(x->Name, fn->TParams.size()));
      checkEach(c, x->Args);
      return {};
    }
    const instResult<qv::Fn> inst = instFunc(c, x->Pos, fn, x->TArgs);
    if (inst.node == nullptr) {
      checkEach(c, x->Args);
      return {};
    }
    fn = inst.node;
    // Inside a template the call stays as written, on the substituted copy.
    if (inst.concrete) {
      x->Name = fn->Name;
      x->TArgs.clear();
    }
  } else if (!x->TArgs.empty()) {
    c.error(x->Pos, "%s attend 0 type", x->Name);
    checkEach(c, x->Args);
    return {};
  }
  ensure(c, fn);
  x->Pkg = fn->Pkg;
  x->Type = fn->Result;
  x->Err = fn->Err;
  // A literal handed over in place, alone, through a window or through one
  // of its elements.
  litTemps temps(c);
  for (qv::Expr*& a : x->Args) temps.add(&a, true);
  return callSteps(c, fn, want, x, x->Pos, x->Name, x->Args, nullptr, nullptr, val{}, x->YieldEmpty);
}

val paramMeth(checker& c, qv::MethCall* x, bool want, const val& recv) {
  std::string bound;
  if (c.paramBounds) {
    if (auto it = c.paramBounds->find(recv.t.name); it != c.paramBounds->end()) bound = it->second;
  }
  if (bound.empty()) {
    c.error(x->Pos, "pas une méthode");
    checkEach(c, x->Args);
    return {};
  }
  std::optional<qv::Sig> sig;
  if (const qv::Sig* s = ifaceSig(c, bound, x->Name)) sig = *s;
  if (!sig) {
    c.error(x->Pos, "%s n'est pas une méthode de %s", x->Name, bound);
    checkEach(c, x->Args);
    return {};
  }
  // The node is not annotated: the template's copy is dropped after.
  if (!checkArgs(c, x->Pos, x->Name, x->Args, sig->Params).ok) return {};
  val out;
  if (sig->Result == nullptr) {
    if (want) {
      c.error(x->Pos, "%s ne rend rien", x->Name);
      return {};
    }
    out.ok = true;
    return out;
  }
  out.t = typOf(sig->Result);
  // Marked as an interface call would be, and as each instance's concrete
  // call is: or return then reads the same in the template.
  out.pair = sig->Err;
  out.aref = -1;
  out.ok = true;
  return out;
}

void useResultSlot(checker& c, qv::Expr* x, const typ& t) {
  // Reached through the call's pointer result, the slot is used as the
  // same pointer in a variable would use it.
  if (t.ptr && (qv::isa<qv::Call>(x) || qv::isa<qv::MethCall>(x)) && own::resultSpent(c, x)) {
    c.error(qv::exprPos(x), "garde déplacée");
  }
}

val meth(checker& c, qv::MethCall* x, bool want) {
  // The receiver of a method call in a thread statement is not itself the
  // thread's call.
  const bool thread = c.st.inThreadCall;
  c.st.inThreadCall = false;
  // A method called on an element of a literal written in place, or handed
  // one.
  litTemps temps(c);
  temps.add(&x->X, true);
  for (qv::Expr*& a : x->Args) temps.add(&a, true);
  const val v = expr(c, x->X);
  c.st.inThreadCall = thread;
  if (!v.ok) {
    checkEach(c, x->Args);
    return {};
  }
  const typ& t = v.t;
  useResultSlot(c, x->X, t);
  if (!t.pkg.empty() && t.named() && t.name.empty()) return pkgMeth(c, x, want, v);
  if (isParam(c, t)) return paramMeth(c, x, want, v);
  if (t.named() && !t.ptr && t.name == "arena") return arenaMeth(c, x, v);
  if (t.named() && !t.iface && t.name == "chan" && t.args.size() == 1) return chanMeth(c, x, want, v);
  if (own::portTyp(t)) return own::portMeth(c, x, want, v);
  if ((x->Name == "make" || x->Name == "append") && isGuardTyp(c, t)) return guardArena(c, x, v);
  if (t.iface) return ifaceMeth(c, x, want, v);

  qv::Fn* m = t.named() ? sigView(c, methodOf(c, t.name, x->Name), t) : nullptr;
  if (m != nullptr && (m->Recv == nullptr || m->Recv->Type == nullptr || m->Recv->Type->Name != t.name)) {
    m = nullptr;
  }
  if (m == nullptr) {
    if (c.pkg.funcs.contains(x->Name) || c.pkg.methodNames.contains(x->Name)) {
      c.error(x->Pos, "%s n'est pas une méthode de %s", x->Name, String(t));
    } else {
      missing(c, x->Pos, x->Name);
    }
    checkEach(c, x->Args);
    return {};
  }

  const bool ptrRecv = m->Recv->Type->Ptr;
  if (ptrRecv && !t.ptr) {
    if (!v.lvalue) {
      c.error(x->Pos, "pas d'adresse");
      checkEach(c, x->Args);
      return {};
    }
    auto* a = qv::node<qv::Addr>(c.arena);
    a->X = x->X;
    a->Pos = x->Pos;
    x->Recv = a;
    noteAddressed(c, x->X);
  } else if (ptrRecv) {
    x->Recv = x->X;
  } else if (t.ptr) {
    typ pointee = t;
    pointee.ptr = false;
    auto* d = qv::node<qv::Deref>(c.arena);
    d->X = x->X;
    d->Type = ast(c.arena, pointee);
    d->Type->Pos = x->Pos;
    d->Pos = x->Pos;
    x->Recv = d;
    // A value method through a pointer to a guard moves the guard out of
    // the pointee.
    if (isGuardTyp(c, t)) {
      if (own::pointeeMoved(c, x->X)) c.error(x->Pos, "garde déplacée");
      if (own::chanFieldDead(c, d, pointee)) c.error(x->Pos, "garde déplacée");
      own::consume(c, d);
    }
  } else {
    if (isGuardTyp(c, t)) {
      if (own::chanFieldDead(c, x->X, t)) c.error(x->Pos, "garde déplacée");
      own::consume(c, x->X);
    }
    x->Recv = x->X;
  }
  x->TypeName = m->Recv->Type->Name;
  ensure(c, m);
  x->Pkg = m->Pkg;
  x->Type = m->Result;
  x->Err = m->Err;
  return callSteps(c, m, want, x, x->Pos, x->Name, x->Args, x->X, x->Recv, v, x->YieldEmpty);
}

}  // namespace check
