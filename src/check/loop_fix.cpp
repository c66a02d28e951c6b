#include "check/loop_fix.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "check/own/cands.h"
#include "check/own/ownership.h"
#include "check/paths.h"
#include "check/places.h"
#include "check/preds.h"
#include "check/ptr_round.h"
#include "msg/msg.h"

namespace check {

namespace {

// Each store of a later iteration moves a variable's state one step up a
// short chain (no place, caller storage, an arena; call-local or not), so
// a copy chain of n variables settles in n rounds. Past this many the
// state reached is taken as it is.
constexpr int kMaxRounds = 8;
// The extra rounds of all loops inside one outermost loop: loops nested
// deep whose states keep changing would otherwise multiply their rounds.
constexpr int kRoundBudget = 512;
// The walk that decides whether a body needs the rounds at all stops at
// this nesting and answers yes.
constexpr int kMaxWalk = 200;

// The variables of the enclosing scope whose escape state a body may
// change; all of them when the walk gave up.
struct touched {
  bool all = false;
  std::set<std::string> names;
};

// The part of a body's state that the escape checks read and a loop
// iteration hands to the next.
struct escapeState {
  strMap<place> places;
  strMap<bool> localVars;
  strMap<int> flows;
  // What each touched pointer may designate: its bound slot, or its
  // candidates. Grown from round to round like the rest.
  strMap<ptrCands> targets;
};

// What the pointer variable name designates in s, when anything is known.
void targetOf(const fnState& s, const std::string& name, strMap<ptrCands>& out) {
  ptrCands u;
  if (auto b = s.binds.find(name); b != s.binds.end() && !b->second.slot.empty() && !b->second.chanBorrow) {
    own::addCand(u, b->second.slot);
  } else if (const ptrCands* cs = s.cands.get(name)) {
    own::addCands(u, *cs);
  }
  if (u.wide || !u.slots.empty()) out.insert_or_assign(name, std::move(u));
}

bool samePlace(const place& a, const place& b) { return a.life == b.life && a.aref == b.aref; }

bool same(const escapeState& a, const escapeState& b) {
  if (a.localVars != b.localVars || a.flows != b.flows || a.places.size() != b.places.size()) return false;
  if (a.targets != b.targets) return false;
  for (auto i = a.places.begin(), j = b.places.begin(); i != a.places.end(); ++i, ++j) {
    if (i->first != j->first || !samePlace(i->second, j->second)) return false;
  }
  return true;
}

std::string rootOfKey(const std::string& key) { return key.substr(0, key.find('.')); }

// Only the variables in scope before the loop live from one iteration to
// the next.
template <class M>
void keepOuter(M& m, const forkMap<typ>& vars) {
  std::erase_if(m, [&](const auto& e) { return !vars.contains(rootOfKey(e.first)); });
}

template <class M, class N>
void copyUnder(M& out, const N& in, const std::string& name) {
  if (auto it = in.find(name); it != in.end()) out.emplace(name, it->second);
  const std::string prefix = name + ".";
  for (auto it = in.lower_bound(prefix); it != in.end() && it->first.starts_with(prefix); ++it) out.emplace(*it);
}

// What the pointer fields of a struct held by value designate: a copy of
// the struct made in a later round takes what they hold by then.
void fieldTargetsOf(const fnState& s, const std::string& name, strMap<ptrCands>& out) {
  const std::string prefix = name + ".";
  std::vector<std::string> keys;
  for (auto it = s.binds.lower_bound(prefix); it != s.binds.end() && it->first.starts_with(prefix); ++it) {
    if (it->first.find('[') == std::string::npos) keys.push_back(it->first);
  }
  s.cands.eachUnder(prefix, [&keys](const std::string& k, const ptrCands&) {
    if (k.find('[') == std::string::npos) keys.push_back(k);
  });
  for (const std::string& k : keys) targetOf(s, k, out);
}

void targetsOf(const fnState& s, const std::string& name, const typ& t, strMap<ptrCands>& out) {
  if (t.ptr) {
    targetOf(s, name, out);
  } else if (!aggregate(t)) {
    fieldTargetsOf(s, name, out);
  }
}

// The escape state of the touched variables of the enclosing scope.
escapeState escapeOf(const fnState& s, const forkMap<typ>& outer, const touched& t) {
  if (t.all) {
    escapeState e{s.places};
    for (const auto& [name, on] : s.localVars) e.localVars.emplace_hint(e.localVars.end(), name, on);
    for (const auto& [name, from] : s.flows) e.flows.emplace_hint(e.flows.end(), name, from);
    keepOuter(e.places, outer);
    keepOuter(e.localVars, outer);
    keepOuter(e.flows, outer);
    for (const auto& [name, v] : outer) targetsOf(s, name, v, e.targets);
    return e;
  }
  escapeState e;
  for (const std::string& name : t.names) {
    copyUnder(e.places, s.places, name);
    copyUnder(e.localVars, s.localVars, name);
    copyUnder(e.flows, s.flows, name);
    if (auto v = s.vars.find(name); v != s.vars.end()) targetsOf(s, name, v->second, e.targets);
  }
  return e;
}

// The state the next iteration may start from: the worse of what the last
// one started from and what it left. An arena place wins over a caller
// one (its store checks are the stricter), the inner of two arenas wins,
// and of two caller places the later one (its parameter is the one the
// sinks must name).
escapeState join(const checker& c, const escapeState& pre, escapeState post) {
  for (const auto& [name, p] : pre.places) {
    auto [it, fresh] = post.places.emplace(name, p);
    if (fresh) continue;
    place& q = it->second;
    if (p.life > 0 && (q.life <= 0 || lifeDepthOf(c, q.life) < lifeDepthOf(c, p.life))) q = p;
  }
  for (const auto& [name, on] : pre.localVars) {
    if (on) post.localVars[name] = true;
  }
  for (const auto& [name, from] : pre.flows) post.flows.emplace(name, from);
  for (const auto& [name, cs] : pre.targets) {
    auto [it, fresh] = post.targets.emplace(name, cs);
    if (!fresh) own::addCands(it->second, cs);
  }
  return post;
}

void install(fnState& s, const escapeState& e) {
  for (const auto& [name, p] : e.places) s.places[name] = p;
  for (const auto& [name, on] : e.localVars) s.localVars[name] = on;
  for (const auto& [name, from] : e.flows) s.flows[name] = from;
  // A pointer that may designate several slots by now holds them as
  // candidates; one bound to its single slot keeps the binding.
  for (const auto& [name, cs] : e.targets) {
    auto b = s.binds.find(name);
    const bool bound = b != s.binds.end() && !b->second.chanBorrow && cs.slots.size() == 1 && !cs.wide &&
                       b->second.slot == cs.slots.front();
    if (bound) continue;
    if (b != s.binds.end() && !b->second.slot.empty()) s.binds.erase(b);
    s.cands.insert_or_assign(name, cs);
  }
}

bool outerRef(const checker& c, const std::string& root) {
  auto it = c.st.vars.find(root);
  return it != c.st.vars.end() && (it->second.ptr || refers(c, it->second));
}

// Notes root when it is such a variable.
void touch(const checker& c, touched& t, const std::string& root) {
  if (outerRef(c, root)) t.names.insert(root);
}

void callsIn(const checker& c, touched& t, const qv::Expr* x, int depth);

void callsInAll(const checker& c, touched& t, const std::vector<qv::Expr*>& xs, int depth) {
  for (const qv::Expr* x : xs) callsIn(c, t, x, depth);
}

// The calls in the expression that are handed a pointer or
// reference-holding variable of the enclosing scope, as an argument or a
// receiver: a callee's sinks may change the places and marks of those.
void callsIn(const checker& c, touched& t, const qv::Expr* x, int depth) {
  if (x == nullptr || t.all) return;
  if (depth > kMaxWalk) {
    t.all = true;
    return;
  }
  ++depth;
  switch (x->kind) {
    case qv::EK::Call: {
      const auto* k = qv::as<qv::Call>(x);
      const bool builtin = k->Pkg.empty() && (k->Name == "len" || k->Name == "error") && !c.pkg.funcs.contains(k->Name);
      if (!builtin) {
        for (const qv::Expr* a : k->Args) touch(c, t, rootName(a));
      }
      callsInAll(c, t, k->Args, depth);
      return;
    }
    case qv::EK::MethCall: {
      const auto* m = qv::as<qv::MethCall>(x);
      touch(c, t, rootName(m->X));
      for (const qv::Expr* a : m->Args) touch(c, t, rootName(a));
      callsIn(c, t, m->X, depth);
      callsInAll(c, t, m->Args, depth);
      return;
    }
    case qv::EK::Unary: callsIn(c, t, qv::as<qv::Unary>(x)->X, depth); return;
    case qv::EK::Binary:
      callsIn(c, t, qv::as<qv::Binary>(x)->L, depth);
      callsIn(c, t, qv::as<qv::Binary>(x)->R, depth);
      return;
    case qv::EK::Deref: callsIn(c, t, qv::as<qv::Deref>(x)->X, depth); return;
    case qv::EK::Addr: callsIn(c, t, qv::as<qv::Addr>(x)->X, depth); return;
    case qv::EK::Box: callsIn(c, t, qv::as<qv::Box>(x)->X, depth); return;
    case qv::EK::Convert: callsIn(c, t, qv::as<qv::Convert>(x)->X, depth); return;
    case qv::EK::Freezed: callsIn(c, t, qv::as<qv::Freezed>(x)->X, depth); return;
    case qv::EK::SliceLit: callsInAll(c, t, qv::as<qv::SliceLit>(x)->Elts, depth); return;
    case qv::EK::MapLit:
      for (const qv::MapElem& e : qv::as<qv::MapLit>(x)->Elts) {
        callsIn(c, t, e.K, depth);
        callsIn(c, t, e.V, depth);
      }
      return;
    case qv::EK::ChanOpen: callsIn(c, t, qv::as<qv::ChanOpen>(x)->N, depth); return;
    case qv::EK::Index:
      callsIn(c, t, qv::as<qv::Index>(x)->X, depth);
      callsIn(c, t, qv::as<qv::Index>(x)->I, depth);
      return;
    case qv::EK::SliceExpr: {
      const auto* e = qv::as<qv::SliceExpr>(x);
      callsIn(c, t, e->X, depth);
      callsIn(c, t, e->Lo, depth);
      callsIn(c, t, e->Hi, depth);
      return;
    }
    case qv::EK::Select: callsIn(c, t, qv::as<qv::Select>(x)->X, depth); return;
    case qv::EK::OrReturn: callsIn(c, t, qv::as<qv::OrReturn>(x)->X, depth); return;
    default: return;
  }
}

void touchedIn(const checker& c, touched& t, const std::vector<qv::Stmt*>& list, int depth);

// The variables of the enclosing scope one iteration of the statement can
// change the escape state of: those stored into (or through), and those
// handed to a call.
void touchedBy(const checker& c, touched& t, const qv::Stmt* s, int depth) {
  if (s == nullptr || t.all) return;
  if (depth > kMaxWalk) {
    t.all = true;
    return;
  }
  ++depth;
  switch (s->kind) {
    case qv::SK::Let: {
      // A name of the body made from outer storage (o := hs[0]) reaches
      // what that storage designates.
      const qv::Expr* x = qv::as<qv::Let>(s)->X;
      if (x != nullptr && !qv::isa<qv::Call>(x) && !qv::isa<qv::MethCall>(x)) touch(c, t, rootName(x));
      callsIn(c, t, x, depth);
      return;
    }
    case qv::SK::Assign: {
      const auto* a = qv::as<qv::Assign>(s);
      touch(c, t, rootName(a->Target));
      callsIn(c, t, a->Target, depth);
      callsIn(c, t, a->X, depth);
      return;
    }
    case qv::SK::ExprStmt: callsIn(c, t, qv::as<qv::ExprStmt>(s)->X, depth); return;
    case qv::SK::Return: callsIn(c, t, qv::as<qv::Return>(s)->X, depth); return;
    case qv::SK::IfStmt: {
      const auto* i = qv::as<qv::IfStmt>(s);
      callsIn(c, t, i->Cond, depth);
      touchedIn(c, t, i->Then, depth);
      touchedIn(c, t, i->Else, depth);
      return;
    }
    case qv::SK::ForStmt: {
      const auto* f = qv::as<qv::ForStmt>(s);
      callsIn(c, t, f->Cond, depth);
      touchedIn(c, t, f->Body, depth);
      return;
    }
    case qv::SK::ForIn: {
      const auto* f = qv::as<qv::ForIn>(s);
      callsIn(c, t, f->Seq, depth);
      touchedIn(c, t, f->Body, depth);
      return;
    }
    case qv::SK::SelectStmt:
      for (const qv::SelectArm* a : qv::as<qv::SelectStmt>(s)->Arms) {
        callsIn(c, t, a->Chan, depth);
        callsIn(c, t, a->Val, depth);
        touchedIn(c, t, a->Body, depth);
      }
      return;
    case qv::SK::ArenaStmt: touchedIn(c, t, qv::as<qv::ArenaStmt>(s)->Body, depth); return;
    case qv::SK::ThreadStmt: callsIn(c, t, qv::as<qv::ThreadStmt>(s)->Call, depth); return;
    case qv::SK::DeferStmt: callsIn(c, t, qv::as<qv::DeferStmt>(s)->Call, depth); return;
  }
}

void touchedIn(const checker& c, touched& t, const std::vector<qv::Stmt*>& list, int depth) {
  for (const qv::Stmt* s : list) touchedBy(c, t, s, depth);
}

// A store through a touched pointer, container or struct field, or a
// callee given one, may write a local that pointer designates though the
// body never names it: each local the touched names' bindings, candidates
// and literal elements lead to is touched too.
void touchDesignated(const checker& c, touched& t) {
  if (t.all) return;
  std::set<std::string> more;
  auto slotRoot = [&more](const std::string& slot) {
    const std::string r = slot.substr(0, slot.find_first_of(".[*"));
    if (!r.empty()) more.insert(r);
  };
  auto under = [&](const std::string& key) {
    for (auto it = c.st.binds.lower_bound(key); it != c.st.binds.end() && it->first.starts_with(key); ++it) {
      const std::string_view rest = std::string_view(it->first).substr(key.size());
      if (!rest.empty() && rest.front() != '.' && rest.front() != '[') continue;
      if (!it->second.slot.empty()) slotRoot(it->second.slot);
    }
    c.st.cands.eachUnder(key, [&](const std::string& k, const ptrCands& cs) {
      const std::string_view rest = std::string_view(k).substr(key.size());
      if (!rest.empty() && rest.front() != '.' && rest.front() != '[') return;
      for (const std::string& s : cs.slots) slotRoot(s);
    });
    for (auto it = c.st.litTargets.lower_bound(key); it != c.st.litTargets.end() && it->first.starts_with(key); ++it) {
      const std::string_view rest = std::string_view(it->first).substr(key.size());
      if (!rest.empty() && rest.front() != '.' && rest.front() != '[') continue;
      for (const std::string& s : it->second) slotRoot(s);
    }
    for (auto it = c.st.ptrElems.lower_bound(key); it != c.st.ptrElems.end() && it->first.starts_with(key); ++it) {
      const std::string_view rest = std::string_view(it->first).substr(key.size());
      if (!rest.empty() && rest.front() != '.' && rest.front() != '[') continue;
      for (const std::string& s : it->second) slotRoot(s);
    }
  };
  for (const std::string& name : t.names) under(name);
  for (const std::string& r : more) {
    if (c.st.addressed.contains(r)) touch(c, t, r);
  }
}

bool isParam(const qv::Fn* f, const std::string& name) {
  if (f == nullptr) return false;
  if (f->Recv != nullptr && f->Recv->Name == name) return true;
  for (const qv::Param& p : f->Params) {
    if (p.Name == name) return true;
  }
  return false;
}

// The state rounds that stopped before it repeated might still have
// reached: what they have seen spread to every touched variable of the
// enclosing scope, each call-local when one of them is, and in the
// innermost lifetime one of them holds that it can take without a report
// (no deeper than its declaration). Parameters and the receiver are never
// marked: a call-local value stored into one is refused at the store.
// Flows stay as the rounds left them.
void widen(const checker& c, const fnState& start, const touched& t, escapeState& e) {
  bool local = false;
  for (const auto& [_, on] : e.localVars) local = local || on;
  std::vector<int> lives;
  for (const auto& [_, p] : e.places) {
    if (p.life > 0) lives.push_back(p.life);
  }
  if (!local && lives.empty()) return;
  auto one = [&](const std::string& name) {
    auto v = start.vars.find(name);
    if (v == start.vars.end() || !(v->second.ptr || refers(c, v->second)) || isParam(start.curFn, name)) return;
    if (local) e.localVars[name] = true;
    auto d = start.declDepth.find(name);
    const int depth = d != start.declDepth.end() ? d->second : 0;
    int best = 0;
    for (const int L : lives) {
      if (lifeDepthOf(c, L) > depth) continue;
      if (best == 0 || lifeDepthOf(c, L) > lifeDepthOf(c, best)) best = L;
    }
    if (best == 0) return;
    auto [it, fresh] = e.places.emplace(name, place{best, -1});
    if (!fresh && (it->second.life <= 0 || lifeDepthOf(c, it->second.life) < lifeDepthOf(c, best))) {
      it->second = place{best, -1};
    }
  };
  if (!t.all) {
    for (const std::string& name : t.names) one(name);
    return;
  }
  for (const auto& [name, _] : start.vars) one(name);
}

// Runs the body through the loop rule, each round from start (the state
// before the loop) with the escape state the rounds so far have reached,
// until that no longer changes; returns it, widened when the round cap or
// the shared budget stopped the rounds first. The record is left as the
// last round left it.
escapeState settle(checker& c, const std::function<void()>& check, const fnState& start, const touched& t) {
  const int quiet = c.st.quiet;
  escapeState from = escapeOf(start, start.vars, t);
  for (int round = 1;; ++round) {
    own::inLoop(c, check);
    escapeState next = join(c, from, escapeOf(c.st, start.vars, t));
    if (same(next, from)) return next;
    if (round == kMaxRounds || ++c.loopRounds > kRoundBudget) {
      // A pointer whose targets still grew may designate any slot.
      for (auto& [name, cs] : next.targets) {
        auto f = from.targets.find(name);
        if (f == from.targets.end() || f->second.slots != cs.slots) cs.wide = true;
      }
      widen(c, start, t, next);
      return next;
    }
    from = std::move(next);
    // What the last round read stays read.
    auto reads = std::move(c.st.reads);
    auto impls = std::move(c.st.implLists);
    const int lits = c.st.nestedLits, lives = c.st.nestedLives, binds = c.st.nestedBinds;
    c.st = start;
    c.st.quiet = quiet;
    c.st.reads = std::move(reads);
    c.st.implLists = std::move(impls);
    c.st.nestedLits = lits;
    c.st.nestedLives = lives;
    c.st.nestedBinds = binds;
    c.lastPath = {};
    install(c.st, from);
  }
}

// Unreachable code is cut from the tree the first time it is found, and
// warned about then; a later check of the same statements finds it again
// only where the cut is the caller's to make.
void dropRepeatWarns(checker& c, std::size_t from) {
  if (c.warns.size() < from + 2) return;
  std::set<std::tuple<std::string, int, int, std::string>> seen;
  std::vector<qv::Error> kept(c.warns.begin(), c.warns.begin() + static_cast<std::ptrdiff_t>(from));
  for (std::size_t i = from; i < c.warns.size(); ++i) {
    qv::Error& w = c.warns[i];
    if (seen.emplace(w.Path, w.Line, w.Col, w.Msg).second) kept.push_back(std::move(w));
  }
  c.warns = std::move(kept);
}


// The messages of the escape checks: the only reports a later iteration
// adds to what the loop rule's check of the body gave.
bool escapeReport(const qv::Error& e) {
  static constexpr std::string_view keys[] = {
      "le pointeur ne sort pas de l'appel", "le pointeur ne sort pas",   "la tranche ne sort pas de l'appel",
      "la tranche ne sort pas",             "la map ne sort pas de l'appel", "la map ne sort pas",
      "l'interface ne sort pas de l'appel", "l'interface ne sort pas",   "l'arène ne sort pas"};
  for (std::string_view k : keys) {
    if (e.Msg == msg::Fmt(k)) return true;
  }
  return false;
}

void keepReads(fnState& to, fnState& from) {
  to.reads = std::move(from.reads);
  to.implLists = std::move(from.implLists);
  to.nestedLits = from.nestedLits;
  to.nestedLives = from.nestedLives;
  to.nestedBinds = from.nestedBinds;
}

}  // namespace

bool touchedNames(const checker& c, const std::vector<qv::Stmt*>& body, std::set<std::string>& names) {
  touched t;
  touchedIn(c, t, body, 0);
  if (t.all) return false;
  names = std::move(t.names);
  return true;
}

namespace {

void loopRounds(checker& c, const std::vector<qv::Stmt*>& body, const std::function<void()>& check,
                const qv::Expr* cond) {
  touched t;
  touchedIn(c, t, body, 0);
  callsIn(c, t, cond, 0);
  touchDesignated(c, t);
  if (!t.all && t.names.empty()) {
    own::inLoop(c, check);
    return;
  }
  // Inside the quiet rounds of an enclosing loop nothing is reported and
  // everything but the escape state is dropped afterwards: the rounds run
  // on the live state.
  if (c.st.quiet > 0) {
    fnState start = std::move(c.spareState);
    start = c.st;
    install(c.st, settle(c, check, start, t));
    c.spareState = std::move(start);
    return;
  }
  if (c.loopNesting == 0) c.loopRounds = 0;
  ++c.loopNesting;
  // The body is checked as the loop rule has it; only when that changes
  // the escape state the next iteration starts from are later iterations
  // looked at, on a copy of the state behind the loop.
  const std::size_t errorsFrom = c.errors.size(), warnsFrom = c.warns.size();
  const forkMap<typ> none;
  const escapeState pre = escapeOf(c.st, t.all ? c.st.vars : none, t);
  own::inLoop(c, check);
  const escapeState after = join(c, pre, escapeOf(c.st, c.st.vars, t));
  qv::Fn* fn = c.st.curFn;
  if (same(after, pre) || fn == nullptr || fn->Sum == nullptr) {
    --c.loopNesting;
    return;
  }
  const qv::Summary sum = *fn->Sum;
  // The rounds start from the live state: one copy of it is kept behind.
  install(c.st, after);
  fnState behind = std::move(c.spareState);
  behind = c.st;
  ++c.st.quiet;
  const escapeState settled = settle(c, check, behind, t);
  // One more check from the settled state, its reports collected: of them
  // only the escape reports are new, the rest the loop rule gave already
  // or are the ownership rules' to give, once.
  keepReads(behind, c.st);
  c.st = behind;
  install(c.st, settled);
  c.lastPath = {};
  const std::size_t errorsAt = c.errors.size();
  own::inLoop(c, check);
  std::set<std::tuple<int, int, std::string>> seen;
  for (std::size_t i = errorsFrom; i < errorsAt; ++i) seen.emplace(c.errors[i].Line, c.errors[i].Col, c.errors[i].Msg);
  std::vector<qv::Error> later;
  for (std::size_t i = errorsAt; i < c.errors.size(); ++i) {
    qv::Error& e = c.errors[i];
    if (escapeReport(e) && seen.emplace(e.Line, e.Col, e.Msg).second) later.push_back(std::move(e));
  }
  c.errors.resize(errorsAt);
  // Each goes where the same report of a straight-line check would: before
  // the first report of the loop that comes after it in the file.
  for (qv::Error& e : later) {
    auto at = std::find_if(c.errors.begin() + static_cast<std::ptrdiff_t>(errorsFrom), c.errors.end(),
                           [&e](const qv::Error& x) {
                             return x.Path == e.Path && std::tie(x.Line, x.Col) > std::tie(e.Line, e.Col);
                           });
    c.errors.insert(at, std::move(e));
  }
  // The returns and sinks the later iterations add stay in the summary;
  // the channel parts are the loop rule's.
  qv::Summary& now = *fn->Sum;
  qv::Summary kept = sum;
  kept.RetEscapes = now.RetEscapes;
  kept.RetRecv = now.RetRecv;
  kept.RetSelf = now.RetSelf;
  kept.RetCopy = now.RetCopy;
  kept.RetPath = now.RetPath;
  kept.RetParam = now.RetParam;
  kept.RetSrcs = now.RetSrcs;
  kept.RetWide = now.RetWide;
  kept.RetOwners = now.RetOwners;
  kept.RetOwnersSeen = now.RetOwnersSeen;
  kept.Sinks = now.Sinks;
  kept.FieldSinks = now.FieldSinks;
  now = std::move(kept);
  keepReads(behind, c.st);
  std::swap(c.st, behind);
  c.spareState = std::move(behind);
  install(c.st, settled);
  c.lastPath = {};
  --c.loopNesting;
  dropRepeatWarns(c, warnsFrom);
}

}  // namespace

void loopBody(checker& c, const std::vector<qv::Stmt*>& body, const std::function<void()>& check,
              const qv::Expr* cond) {
  // A later pass may come back after an assignment the first did not see:
  // no error variable is known to hold an error inside or behind a loop.
  c.st.failedErrs.clear();
  c.st.errPending.clear();
  const ptrRoundStart start = startPtrRound(c);
  loopRounds(c, body, check, cond);
  ptrRound(c, check, start);
}

}  // namespace check
