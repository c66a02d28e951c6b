#include "check/args.h"

#include <algorithm>

#include "check/ptr_binds.h"

#include "check/adapt.h"
#include "check/body.h"
#include "check/decls.h"
#include "check/field_owners.h"
#include "check/foreign.h"
#include "check/iface_impls.h"
#include "check/let.h"
#include "check/lit_hold.h"
#include "check/own/empty.h"
#include "check/own/held_args.h"
#include "check/own/guards.h"
#include "check/own/ownership.h"
#include "check/own/literals.h"
#include "check/own/port_events.h"
#include "check/own/slots.h"
#include "check/point.h"
#include "check/preds.h"
#include "check/threads.h"
#include "check/write_marks.h"
#include "check/field_sinks.h"
#include "check/sinks.h"
#include "msg/msg.h"

namespace check {

namespace {

// chan[T] held by value, or a package struct marked Guard held by value.
bool guardParam(const checker& c, const qv::Type* t) {
  if (t == nullptr || t->Ptr || t->Elem != nullptr || t->Key != nullptr || t->Iface) return false;
  if (t->Name == "chan") return t->Args.size() == 1;
  // A built-in scalar names no struct.
  if (reserved(t->Name)) return false;
  return guardMark(c.pkg, t->Name).has_value();
}

// *chan[T]: the channel is lent to the callee.
bool chanPtrParam(const qv::Type* t) {
  return t != nullptr && t->Ptr && t->Elem == nullptr && t->Key == nullptr && !t->Iface && t->Name == "chan" &&
         t->Args.size() == 1;
}

// A guard passed by value moves into the callee, one block deeper than
// the call; a channel passed by pointer is lent, to a thread borrowed.
void passOwned(checker& c, qv::Expr* arg, const qv::Type* param, bool thread) {
  const qv::Pos pos = qv::exprPos(arg);
  if (guardParam(c, param)) {
    if (own::chanFieldDead(c, arg, typOf(param)) || (!own::guardPlace(c, arg) && own::vacantChan(c, arg))) {
      c.error(pos, "garde déplacée");
    }
    own::moveLinked(c, pos, arg, c.st.blockDepth + 1, false, "");
    own::consume(c, arg);
    return;
  }
  if (!chanPtrParam(param)) return;
  if (own::vacantChan(c, arg)) {
    c.error(pos, "garde déplacée");
    return;
  }
  if (thread) borrowChan(c, arg, pos);
}

// A literal passed as argument i lives as long as the call's block only
// when the callee is known to keep no part of it: no sink from that
// parameter, and a summary that is complete.
bool heldByCall(const checker& c, const qv::Fn* fn, int i) {
  if (fn == nullptr || fn->Extern || c.ensuring.contains(fn) || c.pkg.unsettled(fn)) return false;
  if (c.pkg.runningSummary(fn) != nullptr) return false;
  for (const qv::Sink& s : fn->sum().Sinks) {
    if (s.From == i) return false;
  }
  return true;
}

}  // namespace

argsResult checkArgs(checker& c, qv::Pos pos, const std::string& name, std::vector<qv::Expr*>& args,
                     const std::vector<qv::Param>& params, const qv::Fn* callee) {
  argsResult r;
  r.ok = args.size() == params.size();
  if (!r.ok) c.error(pos, "%s : %d arguments, attendu %d", name, args.size(), params.size());
  // A nested check of another body may check this call again and replace
  // its arguments: walk copies of both lists.
  const std::vector<qv::Expr*> list = args;
  const std::vector<qv::Param> ps = params;
  r.vals.resize(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    qv::Expr* arg = list[i];
    const bool thread = c.st.inThreadCall;
    c.st.inThreadCall = false;
    if (!thread && heldByCall(c, callee, static_cast<int>(i))) holdLit(c, arg, c.st.blockDepth);
    const val v = exprOrPair(c, arg);
    c.st.litHolder = -1;
    c.st.inThreadCall = thread;
    r.vals[i] = v;
    if (!v.ok) {
      r.ok = false;
      continue;
    }
    if (v.pair) {
      c.error(qv::exprPos(arg), "or return attendu");
      r.ok = false;
      continue;
    }
    if (i >= ps.size()) continue;
    const typ want = typOf(ps[i].Type);
    adapted a = adapt(c, arg, v, want);
    if (i < args.size()) args[i] = a.x;
    // An inserted address keeps the place adaptation gave it; anything
    // else keeps the argument's own.
    if (v.life != 0 && (!a.v.t.ptr || v.t.ptr)) {
      a.v.life = v.life;
      a.v.aref = v.aref;
      a.v.more = v.more;
    }
    r.vals[i] = a.v;
    if (!a.v.ok) {
      r.ok = false;
      continue;
    }
    if (!a.fits) {
      c.error(qv::exprPos(arg), "%s : argument %d : %s, attendu %s", name, i + 1, String(a.v.t),
              typeText(ps[i].Type));
      r.ok = false;
      continue;
    }
    passOwned(c, a.x, ps[i].Type, thread);
  }
  // Only a literal argument is published: the parameter's type is read
  // for it alone.
  for (std::size_t i = 0; i < list.size() && i < ps.size() && i < args.size(); ++i) {
    if (isLit(args[i])) own::noteLitArg(c, args[i], typOf(ps[i].Type));
  }
  return r;
}

namespace {

// The place of a call's result that one return source gives: the
// receiver's (its address, passed by address, for the receiver's own
// storage), an argument's, the caller's storage, or none for fresh storage.
val srcPlace(const checker& c, const qv::Fn* fn, const qv::RetSrc& r, const std::vector<val>& vals,
             const val& recv, const val* ownRecv, bool holds) {
  val u;
  u.aref = -1;
  auto take = [holds](val& to, const val& a) {
    to.life = a.life;
    to.aref = a.aref;
    to.more = a.more;
    to.local = holds && a.local;
  };
  const bool inRange = r.Param >= 0 && static_cast<std::size_t>(r.Param) < vals.size();
  if (r.Recv) {
    take(u, ownRecv != nullptr && ownPath(c, fn, r.Self, r.Path) ? *ownRecv : recv);
    // The receiver's copy may also hold what a parameter gave it.
    if (r.Escapes && inRange) {
      val e;
      take(e, vals[r.Param]);
      widen(c, u, e);
    }
  } else if (r.Escapes) {
    if (inRange) {
      take(u, vals[r.Param]);
    } else {
      u.life = -1;
    }
  }
  return u;
}

}  // namespace

val finish(checker& c, const qv::Fn* fn, bool want, qv::Pos pos, const std::vector<val>& vals, const val& recv,
           const val* ownRecv) {
  if (fn->Result == nullptr) {
    if (want) {
      c.error(pos, "%s ne rend rien", fn->Name);
      return {};
    }
    val v;
    v.ok = true;
    return v;
  }
  val v;
  v.t = typOf(fn->Result);
  v.aref = -1;
  v.pair = fn->Err;
  v.ok = true;
  if (copiedGuard(c, v.t)) {
    v.life = tempGuardLife(c);
    return v;
  }
  const bool holds = refers(c, v.t) || v.t.ptr;
  // An extern's body is not seen, and the returns of a cycle that did not
  // settle are not known: such a result may be the storage of any argument
  // or of the receiver. A call into a function whose check is under way
  // reads its last complete summary, empty before the first: the cycle is
  // checked again from what that gave until it settles.
  const qv::Summary* done = c.pkg.runningSummary(fn);
  const bool unknown = fn->Extern || c.pkg.unsettled(fn);
  const qv::Summary& s = done != nullptr ? *done : fn->sum();
  val at;
  at.aref = -1;
  if (!unknown) {
    const qv::RetSrc last{s.RetEscapes, s.RetRecv, s.RetSelf, s.RetCopy, s.RetPath, s.RetParam};
    at = srcPlace(c, fn, last, vals, recv, ownRecv, holds);
    // Every other return's source too, judged by the worst of them.
    for (const qv::RetSrc& r : s.RetSrcs) {
      if (!(r == last)) widen(c, at, srcPlace(c, fn, r, vals, recv, ownRecv, holds));
    }
  }
  if (s.RetWide || (unknown && holds)) {
    auto wide = [&c, &at, holds](const val& a) {
      if (!a.t.ptr && !refers(c, a.t)) return;
      val u;
      u.life = a.life;
      u.aref = a.aref;
      u.more = a.more;
      u.local = holds && a.local;
      widen(c, at, u);
    };
    if (fn->Recv != nullptr) wide(ownRecv != nullptr ? *ownRecv : recv);
    for (const val& a : vals) wide(a);
  }
  v.life = at.life;
  v.aref = at.aref;
  v.more = at.more;
  v.local = at.local;
  return v;
}

namespace {

// The structs callees build, and the literals of interfaces, that a call
// is given directly: each is bound to a temporary, as a declaration of it
// would be, while the callee's summary is applied, so that what it does
// through their pointer fields, or through the values their elements
// hold, reaches the caller's slots.
class tempArgs {
  // Whether x is a slice or map literal some of whose elements are boxed
  // into interfaces.
  static bool boxesElems(const qv::Expr* x) {
    if (const auto* l = qv::dyn<const qv::SliceLit>(x)) {
      return std::any_of(l->Elts.begin(), l->Elts.end(), [](const qv::Expr* e) { return qv::isa<qv::Box>(e); });
    }
    if (const auto* m = qv::dyn<const qv::MapLit>(x)) {
      return std::any_of(m->Elts.begin(), m->Elts.end(), [](const qv::MapElem& e) { return qv::isa<qv::Box>(e.V); });
    }
    return false;
  }

 public:
  tempArgs(checker& c, qv::Pos pos, std::vector<qv::Expr*>& list) : c_(c) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      qv::Expr* a = list[i];
      auto tempName = [](qv::Pos at) { return "%arg:" + std::to_string(at.Line) + ":" + std::to_string(at.Col); };
      if (boxesElems(a)) {
        const qv::Pos at = qv::exprPos(a);
        std::string name = tempName(at);
        qv::Expr* temp = nameNode(c, c.arena.text(name), at);
        noteIfaceElems(c, temp, a);
        if (!c.st.ifaceHolds.contains(name + "[]")) continue;
        list[i] = temp;
        names_.push_back(std::move(name));
        continue;
      }
      if (!qv::isa<qv::Call>(a) && !qv::isa<qv::MethCall>(a)) continue;
      const qv::Fn* f = resultFn(c, a);
      if (f == nullptr || f->sum().RetFields.empty() || f->Result == nullptr || f->Result->Ptr) continue;
      const qv::Pos at = qv::exprPos(a);
      std::string name = tempName(at);
      bindRetFields(c, name, a, pos);
      list[i] = nameNode(c, c.arena.text(name), at);
      names_.push_back(std::move(name));
    }
  }
  ~tempArgs() {
    for (const std::string& n : names_) {
      c_.st.ifaceHolds.erase(n + "[]");
      c_.st.everHeld.erase(n + "[]");
      std::vector<std::string> keys;
      for (auto it = c_.st.binds.lower_bound(n); it != c_.st.binds.end() && it->first.starts_with(n); ++it) {
        // The temporary itself and what lies below it, not a longer name.
        const std::string_view rest = std::string_view(it->first).substr(n.size());
        if (rest.empty() || rest.front() == '.' || rest.front() == '[' || rest.front() == '*') keys.push_back(it->first);
      }
      for (const std::string& k : keys) {
        c_.st.binds.erase(k);
        own::dropCands(c_, k);
      }
    }
  }
  tempArgs(const tempArgs&) = delete;
  tempArgs& operator=(const tempArgs&) = delete;

 private:
  checker& c_;
  std::vector<std::string> names_;
};

}  // namespace

val callSteps(checker& c, qv::Fn* fn, bool want, qv::Expr* callNode, qv::Pos pos, const std::string& name,
              std::vector<qv::Expr*>& args, qv::Expr* recvX, qv::Expr* recvPassed, val recv, bool& yieldEmpty) {
  argsResult r = checkArgs(c, pos, name, args, fn->Params, fn);
  if (!r.ok) return {};
  frozenCall(c, pos, fn, callNode);
  ptrCall(c, pos, fn, recvPassed, args);
  noteCallWrites(c, fn, recvPassed, args);
  const std::vector<qv::Expr*> list = args;
  own::portArgs(c, pos, fn, recvX, list);
  const bool byAddr = recvX != nullptr && passedByAddr(recvX, recvPassed);
  const val passed = byAddr ? addrOfRecv(c, recvX, recv) : recv;
  applySinks(c, pos, fn, recvX, list, r.vals, recvX != nullptr ? &passed : nullptr);
  applyFieldSinks(c, pos, fn, recvX, list);
  const bool orExit = callNode != nullptr && callNode == c.st.orCall;
  {
    std::vector<qv::Expr*> given = list;
    const tempArgs temps(c, pos, given);
    yieldEmpty = own::closeHeldCalls(c, pos, fn, recvPassed, given, orExit);
  }
  // A result in the receiver's own storage, the receiver passed by
  // address: the result is that address, placed as the address is.
  val v = finish(c, fn, want, pos, r.vals, recvPlace(c, recvX, fn, std::move(recv)), byAddr ? &passed : nullptr);
  noteOwnedCall(c, callNode, fn, r.vals);
  return v;
}

bool passedByAddr(const qv::Expr* recvX, const qv::Expr* recvPassed) {
  const auto* a = qv::dyn<const qv::Addr>(recvPassed);
  return a != nullptr && a->X == recvX;
}

val addrOfRecv(checker& c, qv::Expr* recvX, const val& recv) {
  const pointTo p = pointAtFollow(c, recvX, 0, recv);
  val v = recv;
  v.t.ptr = true;
  v.lvalue = false;
  v.life = p.life;
  v.aref = p.aref;
  v.more = p.more;
  v.local = p.local;
  return v;
}

bool ownPath(const checker& c, const qv::Fn* fn, bool self, const std::string& path) {
  if (!self || fn->Result == nullptr || !fn->Result->Ptr || fn->Recv == nullptr || fn->Recv->Type == nullptr) {
    return false;
  }
  if (path.find('[') != std::string::npos) return false;
  auto st = c.pkg.structs.find(fn->Recv->Type->Name);
  if (st == c.pkg.structs.end()) return path.empty();
  const qv::Struct* at = st->second;
  std::string_view rest = path;
  // Each step a field held by value: a pointer field ends the receiver's
  // own storage, and so does a type parameter, which may be one.
  for (int steps = 0; !rest.empty() && at != nullptr && steps < 64; ++steps) {
    const std::size_t dot = rest.find('.');
    const std::string_view name = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    const qv::Field* found = nullptr;
    for (const qv::Field& f : at->Fields) {
      if (f.Name == name) found = &f;
    }
    if (found == nullptr || found->Type == nullptr) return false;
    const qv::Type* t = found->Type;
    if (t->Ptr || t->Elem != nullptr || t->Key != nullptr || t->Iface) return false;
    for (const qv::TypeParam& tp : at->Params) {
      if (tp.Name == t->Name) return false;
    }
    auto next = c.pkg.structs.find(t->Name);
    at = next != c.pkg.structs.end() ? next->second : nullptr;
    if (at == nullptr && !rest.empty()) return false;
  }
  return rest.empty();
}

val recvPlace(const checker& c, const qv::Expr* recvX, const qv::Fn* fn, val recv) {
  if (recvX == nullptr || !retRecv(fn->sum())) return recv;
  const std::string root = rootName(recvX);
  if (root.empty()) return recv;
  if (auto p = c.st.places.find(root); p != c.st.places.end()) {
    recv.life = p->second.life;
    recv.aref = p->second.aref;
    recv.more = p->second.more;
  }
  auto l = c.st.localVars.find(root);
  recv.local = l != c.st.localVars.end() && l->second;
  return recv;
}

void missing(checker& c, qv::Pos pos, const std::string& name) {
  if (c.pkg.structs.contains(name) || c.pkg.ifaces.contains(name) || reserved(name)) {
    c.error(pos, "%s est un type", name);
    return;
  }
  c.error(pos, "%s inconnu", name);
}

val pkgMeth(checker& c, qv::MethCall* x, bool want, const val& recv) {
  const std::string& pkg = recv.t.pkg;
  const std::string& fname = x->Name;
  qv::Fn* fn = nullptr;
  if (fname.empty() || fname[0] < 'A' || fname[0] > 'Z') {
    c.error(x->Pos, "%s : minuscule, pas visible hors du paquet", fname);
  } else if (auto p = c.pkg.pkgFuncs.find(pkg); p == c.pkg.pkgFuncs.end()) {
    c.error(x->Pos, "paquet %s inconnu", pkg);
  } else if (auto f = p->second.find(fname); f == p->second.end()) {
    c.error(x->Pos, "%s : fonction inconnue dans %s", fname, pkg);
  } else if (!f->second->TParams.empty()) {
    // The grammar gives an imported call no type arguments to instantiate
    // with: refused as the same call inside its package is.
    c.error(x->Pos, "%s", attendMsg(fname, f->second->TParams.size()));
  } else {
    fn = f->second;
  }
  if (fn == nullptr) {
    checkEach(c, x->Args);
    return {};
  }
  ensure(c, fn);
  if (auto p = c.pkg.importPrefix.find(pkg); p != c.pkg.importPrefix.end() && !p->second.empty()) {
    x->Pkg = c.arena.intern(p->second);
  }
  x->Type = fn->Result;
  x->Err = fn->Err;
  return callSteps(c, fn, want, x, x->Pos, fname, x->Args, nullptr, nullptr, val{}, x->YieldEmpty);
}

void checkEach(checker& c, const std::vector<qv::Expr*>& args) {
  const std::vector<qv::Expr*> list = args;
  for (qv::Expr* a : list) exprOrNone(c, a);
}

int tempGuardLife(checker& c) { return own::placeLife(c, "~" + std::to_string(c.lastLife + 1)); }

}  // namespace check
