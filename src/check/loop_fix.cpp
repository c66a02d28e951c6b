#include "check/loop_fix.h"

#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "check/own/ownership.h"
#include "check/paths.h"
#include "check/places.h"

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

// The part of a body's state that the escape checks read and a loop
// iteration hands to the next.
struct escapeState {
  strMap<place> places;
  strMap<bool> localVars;
  strMap<int> flows;
};

bool samePlace(const place& a, const place& b) { return a.life == b.life && a.aref == b.aref; }

bool same(const escapeState& a, const escapeState& b) {
  if (a.localVars != b.localVars || a.flows != b.flows || a.places.size() != b.places.size()) return false;
  for (auto i = a.places.begin(), j = b.places.begin(); i != a.places.end(); ++i, ++j) {
    if (i->first != j->first || !samePlace(i->second, j->second)) return false;
  }
  return true;
}

std::string rootOfKey(const std::string& key) { return key.substr(0, key.find('.')); }

// Only the variables in scope before the loop live from one iteration to
// the next.
template <class M>
void keepOuter(M& m, const strMap<typ>& vars) {
  std::erase_if(m, [&](const auto& e) { return !vars.contains(rootOfKey(e.first)); });
}

escapeState escapeOf(const fnState& s, const strMap<typ>& outer) {
  escapeState e{s.places, s.localVars, s.flows};
  keepOuter(e.places, outer);
  keepOuter(e.localVars, outer);
  keepOuter(e.flows, outer);
  return e;
}

int lifeDepth(const checker& c, int life) {
  auto d = c.lifeDepth.find(life);
  return d != c.lifeDepth.end() ? d->second : 0;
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
    if (p.life > 0 && (q.life <= 0 || lifeDepth(c, q.life) < lifeDepth(c, p.life))) q = p;
  }
  for (const auto& [name, on] : pre.localVars) {
    if (on) post.localVars[name] = true;
  }
  for (const auto& [name, from] : pre.flows) post.flows.emplace(name, from);
  return post;
}

void install(fnState& s, const escapeState& e) {
  for (const auto& [name, p] : e.places) s.places[name] = p;
  for (const auto& [name, on] : e.localVars) s.localVars[name] = on;
  for (const auto& [name, from] : e.flows) s.flows[name] = from;
}

bool outerRef(const checker& c, const std::string& root) {
  auto it = c.st.vars.find(root);
  return it != c.st.vars.end() && (it->second.ptr || refers(c, it->second));
}

bool callIn(const checker& c, const qv::Expr* x, int depth);

bool anyOuterRoot(const checker& c, const std::vector<qv::Expr*>& xs) {
  for (const qv::Expr* x : xs) {
    if (outerRef(c, rootName(x))) return true;
  }
  return false;
}

bool anyCall(const checker& c, const std::vector<qv::Expr*>& xs, int depth) {
  for (const qv::Expr* x : xs) {
    if (callIn(c, x, depth)) return true;
  }
  return false;
}

// Whether the expression holds a call that is handed a pointer or
// reference-holding variable of the enclosing scope, as an argument or a
// receiver: a callee's sinks may change the places and marks of those.
bool callIn(const checker& c, const qv::Expr* x, int depth) {
  if (x == nullptr) return false;
  if (depth > kMaxWalk) return true;
  ++depth;
  switch (x->kind) {
    case qv::EK::Call: {
      const auto* k = qv::as<qv::Call>(x);
      const bool builtin = k->Pkg.empty() && (k->Name == "len" || k->Name == "error") && !c.pkg.funcs.contains(k->Name);
      return (!builtin && anyOuterRoot(c, k->Args)) || anyCall(c, k->Args, depth);
    }
    case qv::EK::MethCall: {
      const auto* m = qv::as<qv::MethCall>(x);
      return outerRef(c, rootName(m->X)) || anyOuterRoot(c, m->Args) || callIn(c, m->X, depth) ||
             anyCall(c, m->Args, depth);
    }
    case qv::EK::Unary: return callIn(c, qv::as<qv::Unary>(x)->X, depth);
    case qv::EK::Binary: return callIn(c, qv::as<qv::Binary>(x)->L, depth) || callIn(c, qv::as<qv::Binary>(x)->R, depth);
    case qv::EK::Deref: return callIn(c, qv::as<qv::Deref>(x)->X, depth);
    case qv::EK::Addr: return callIn(c, qv::as<qv::Addr>(x)->X, depth);
    case qv::EK::Box: return callIn(c, qv::as<qv::Box>(x)->X, depth);
    case qv::EK::Convert: return callIn(c, qv::as<qv::Convert>(x)->X, depth);
    case qv::EK::Freezed: return callIn(c, qv::as<qv::Freezed>(x)->X, depth);
    case qv::EK::SliceLit: return anyCall(c, qv::as<qv::SliceLit>(x)->Elts, depth);
    case qv::EK::MapLit:
      for (const qv::MapElem& e : qv::as<qv::MapLit>(x)->Elts) {
        if (callIn(c, e.K, depth) || callIn(c, e.V, depth)) return true;
      }
      return false;
    case qv::EK::ChanOpen: return callIn(c, qv::as<qv::ChanOpen>(x)->N, depth);
    case qv::EK::Index: return callIn(c, qv::as<qv::Index>(x)->X, depth) || callIn(c, qv::as<qv::Index>(x)->I, depth);
    case qv::EK::SliceExpr: {
      const auto* s = qv::as<qv::SliceExpr>(x);
      return callIn(c, s->X, depth) || callIn(c, s->Lo, depth) || callIn(c, s->Hi, depth);
    }
    case qv::EK::Select: return callIn(c, qv::as<qv::Select>(x)->X, depth);
    case qv::EK::OrReturn: return callIn(c, qv::as<qv::OrReturn>(x)->X, depth);
    default: return false;
  }
}

bool carries(const checker& c, const std::vector<qv::Stmt*>& list, int depth);

// Whether one iteration of the statement can change the escape state of
// a variable in scope before the loop: a store into a pointer or
// reference-holding variable (or through one), or a call.
bool carriesStmt(const checker& c, const qv::Stmt* s, int depth) {
  if (s == nullptr) return false;
  if (depth > kMaxWalk) return true;
  ++depth;
  switch (s->kind) {
    case qv::SK::Let: return callIn(c, qv::as<qv::Let>(s)->X, depth);
    case qv::SK::Assign: {
      const auto* a = qv::as<qv::Assign>(s);
      return outerRef(c, rootName(a->Target)) || callIn(c, a->Target, depth) || callIn(c, a->X, depth);
    }
    case qv::SK::ExprStmt: return callIn(c, qv::as<qv::ExprStmt>(s)->X, depth);
    case qv::SK::Return: return callIn(c, qv::as<qv::Return>(s)->X, depth);
    case qv::SK::IfStmt: {
      const auto* i = qv::as<qv::IfStmt>(s);
      return callIn(c, i->Cond, depth) || carries(c, i->Then, depth) || carries(c, i->Else, depth);
    }
    case qv::SK::ForStmt: {
      const auto* f = qv::as<qv::ForStmt>(s);
      return callIn(c, f->Cond, depth) || carries(c, f->Body, depth);
    }
    case qv::SK::ForIn: {
      const auto* f = qv::as<qv::ForIn>(s);
      return callIn(c, f->Seq, depth) || carries(c, f->Body, depth);
    }
    case qv::SK::SelectStmt:
      for (const qv::SelectArm* a : qv::as<qv::SelectStmt>(s)->Arms) {
        if (callIn(c, a->Chan, depth) || callIn(c, a->Val, depth) || carries(c, a->Body, depth)) return true;
      }
      return false;
    case qv::SK::ArenaStmt: return carries(c, qv::as<qv::ArenaStmt>(s)->Body, depth);
    case qv::SK::ThreadStmt:
    case qv::SK::DeferStmt: return true;
  }
  return true;
}

bool carries(const checker& c, const std::vector<qv::Stmt*>& list, int depth) {
  for (const qv::Stmt* s : list) {
    if (carriesStmt(c, s, depth)) return true;
  }
  return false;
}

// Runs the body through the loop rule, each round from the state before
// the loop with the escape state the rounds so far have reached, until
// that no longer changes; returns it. The record is left as the last
// round left it.
escapeState settle(checker& c, const std::function<void()>& check) {
  const fnState start = c.st;
  escapeState from = escapeOf(start, start.vars);
  for (int round = 1;; ++round) {
    own::inLoop(c, check);
    escapeState next = join(c, from, escapeOf(c.st, start.vars));
    if (same(next, from) || round == kMaxRounds || ++c.loopRounds > kRoundBudget) return next;
    from = std::move(next);
    // What the last round read stays read.
    auto reads = std::move(c.st.reads);
    auto impls = std::move(c.st.implLists);
    const int lits = c.st.nestedLits, lives = c.st.nestedLives, binds = c.st.nestedBinds;
    c.st = start;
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

}  // namespace

void loopBody(checker& c, const std::vector<qv::Stmt*>& body, const std::function<void()>& check) {
  if (!carries(c, body, 0)) {
    own::inLoop(c, check);
    return;
  }
  // Inside the quiet rounds of an enclosing loop nothing is reported and
  // everything but the escape state is dropped afterwards: the rounds run
  // on the live state.
  if (c.st.quiet > 0) {
    install(c.st, settle(c, check));
    return;
  }
  // The quiet rounds run on a copy of the body's state; of what they
  // leave only the escape state is kept, and the reported check then runs
  // from the state before the loop as the loop rule has it, channel and
  // guard state, operation lists and the summary included.
  if (c.loopNesting == 0) c.loopRounds = 0;
  ++c.loopNesting;
  qv::Fn* fn = c.st.curFn;
  std::optional<qv::Summary> sum;
  if (fn != nullptr && fn->Sum != nullptr) sum = *fn->Sum;
  const std::size_t warnsFrom = c.warns.size();
  fnState real = c.st;
  ++c.st.quiet;
  const escapeState settled = settle(c, check);
  // What the quiet rounds read and what nested checks drew meanwhile
  // stays read and drawn.
  real.reads = std::move(c.st.reads);
  real.implLists = std::move(c.st.implLists);
  real.nestedLits = c.st.nestedLits;
  real.nestedLives = c.st.nestedLives;
  real.nestedBinds = c.st.nestedBinds;
  c.st = std::move(real);
  c.lastPath = {};
  if (sum) *fn->Sum = std::move(*sum);
  install(c.st, settled);
  own::inLoop(c, check);
  --c.loopNesting;
  dropRepeatWarns(c, warnsFrom);
}

}  // namespace check
