/*
 * Finds the storage an address points into and reports it as a pointTo. follow classifies one
 * operand; when that operand is reached through a call result, atCall runs follow again on each
 * return source and widens the answers into one. The two recurse with a shared budget, which
 * pointAtFollow and pointAtCall set afresh for each address, and with a depth that grows by one
 * per call. The remaining functions answer narrower questions from the bindings, places and
 * variables of the current state.
 */
#include "check/point.h"

#include "check/places.h"
#include "check/preds.h"
#include "check/ptr_binds.h"
#include "check/resolve.h"
#include "check/sinks.h"

namespace check {

namespace {

// Calls followed through return summaries: nesting depths 0 to 8.
constexpr int maxFollow = 8;

std::optional<place> placeOf(const checker& c, const std::string& name) {
  auto p = c.st.places.find(name);
  if (p == c.st.places.end()) return std::nullopt;
  return p->second;
}

// The pointee of a local pointer variable that no binding traces (a join
// of paths that pointed at different targets dropped it): the variable's
// own place, which kept every path's owners and call-local mark. None when
// that place says nothing, as for a pointer to a fresh zero value.
std::optional<pointTo> unboundPointee(const checker& c, const qv::Expr* x, const std::string& r) {
  // A bare name designates the variable's own storage, not what it points at, so it is left to the
  // caller.
  if (qv::isa<qv::Name>(x) || c.st.binds.contains(r)) return std::nullopt;
  auto v = c.st.vars.find(r);
  if (v == c.st.vars.end() || !v->second.ptr) return std::nullopt;
  const std::optional<place> p = placeOf(c, r);
  if (!p || p->life == 0) return std::nullopt;
  auto l = c.st.localVars.find(r);
  return pointTo{p->life, p->aref, p->more, l != c.st.localVars.end() && l->second};
}

}  // namespace

namespace {

// Return sources followed for one address, so that calls with several
// returns nested in each other stay bounded; past it, call-local storage.
constexpr int followBudget = 64;

std::optional<pointTo> atCall(checker& c, qv::Expr* x, int depth, const val& v, int& budget);

// The order matters: indexed slot, pointer parameter, known variable, call result, then v itself.
// A pointer parameter whose place has life 0 falls through to the last two steps instead of being
// taken for call-local storage.
pointTo follow(checker& c, qv::Expr* x, int depth, const val& v, int& budget) {
  if (const qv::Index* i = indexBase(x); i != nullptr && i->Slot != 0) {
    int aref = v.aref;
    if (const std::optional<place> p = placeOf(c, rootName(i->X))) aref = p->aref;
    return {i->Slot, aref, 0, false};
  }
  const std::string r = rootName(x);
  const bool ptrParam = !r.empty() && pointerParam(c, r);
  if (ptrParam) {
    if (const std::optional<place> p = placeOf(c, r); p && p->life != 0) return {p->life, p->aref, p->more, false};
  } else if (!r.empty() && c.st.vars.contains(r)) {
    if (const std::optional<place> p = aliasParamLife(c, r)) return {p->life, p->aref, p->more, false};
    if (const std::optional<place> p = elemParamPlace(c, r)) return {p->life, p->aref, p->more, false};
    if (const std::optional<pointTo> own = unboundPointee(c, x, r)) return *own;
    // A variable that none of the three lookups above could place counts as storage of this call.
    return {0, -1, 0, true};
  }
  if (const std::optional<pointTo> at = atCall(c, x, depth, v, budget)) return *at;
  if (v.life != 0) return {v.life, v.aref, v.more, false};
  if (v.local) return {0, -1, 0, true};
  return {0, -1, 0, false};
}

std::optional<pointTo> atCall(checker& c, qv::Expr* x, int depth, const val& v, int& budget) {
  // Too deep gives no answer, so follow falls back on v; a spent budget below answers call-local
  // instead.
  if (depth > maxFollow) return std::nullopt;
  if (auto* a = qv::dyn<qv::Addr>(x)) x = a->X;
  const baseAt b = addrBase(x);
  if (!b.crossed) return std::nullopt;
  // returnedSrcs puts this same source first, so the loop runs at least once and worst is set when
  // it is read at the end.
  if (returnedSrc(c, b.base) == nullptr) return std::nullopt;
  // The storage may be what any return gives: the worst place of them all.
  std::optional<val> worst;
  for (qv::Expr* s : returnedSrcs(c, b.base)) {
    // Sources at all depths draw on the one budget: 64 are followed, and the next takes it to -1.
    // The outer loops then stop at their next source too.
    if (--budget < 0) return pointTo{0, -1, 0, true};
    const pointTo at = follow(c, fieldExpr(c.arena, s, b.path), depth + 1, v, budget);
    val u = v;
    u.life = at.life;
    u.aref = at.aref;
    u.more = at.more;
    u.local = at.local;
    if (!worst) {
      worst = u;
    } else {
      widen(c, *worst, u);
    }
  }
  return pointTo{worst->life, worst->aref, worst->more, worst->local};
}

}  // namespace

pointTo pointAtFollow(checker& c, qv::Expr* x, int depth, const val& v) {
  int budget = followBudget;
  return follow(c, x, depth, v, budget);
}

std::optional<pointTo> pointAtCall(checker& c, qv::Expr* x, int depth, const val& v) {
  int budget = followBudget;
  return atCall(c, x, depth, v, budget);
}

std::optional<place> aliasParamLife(const checker& c, const std::string& name) {
  auto b = c.st.binds.find(name);
  if (b == c.st.binds.end()) return std::nullopt;
  const ptrBind& p = b->second;
  // A slot with an index is left to elemParamPlace, which demands one, so no binding satisfies
  // both functions.
  if (p.slot.empty() || p.chanBorrow || p.slot.find('[') != std::string::npos) return std::nullopt;
  const std::string head = p.slot.substr(0, p.slot.find('.'));
  if (!pointerParam(c, head)) return std::nullopt;
  auto pl = c.st.places.find(head);
  if (pl == c.st.places.end() || pl->second.life == 0) return std::nullopt;
  // The place is that of the head, not of the field: a slot p.next.val answers with the place of
  // p.
  return pl->second;
}

std::optional<place> elemParamPlace(const checker& c, const std::string& name) {
  auto b = c.st.binds.find(name);
  if (b == c.st.binds.end()) return std::nullopt;
  const ptrBind& p = b->second;
  if (p.chanBorrow || p.stack || p.slot.find('[') == std::string::npos) return std::nullopt;
  // Cuts at whichever separator comes first: rows[].cell gives rows, and t.rows[] gives t.
  const std::string head = p.slot.substr(0, p.slot.find_first_of(".["));
  if (!paramOrRecv(c, head)) return std::nullopt;
  // A parameter given call-local storage since no longer holds only the caller's.
  if (auto l = c.st.localVars.find(head); l != c.st.localVars.end() && l->second) return std::nullopt;
  auto pl = c.st.places.find(head);
  // Only life -1 is accepted here, while aliasParamLife takes any life but 0.
  if (pl == c.st.places.end() || pl->second.life != -1) return std::nullopt;
  return pl->second;
}

bool reachesCaller(checker& c, const std::string& name) {
  auto v = c.st.vars.find(name);
  if (v == c.st.vars.end() || v->second.ptr || v->second.elem || v->second.key || paramOrRecv(c, name)) return false;
  const std::string prefix = name + ".";
  std::vector<std::string> slots;
  // Keys are ordered, so those under the prefix form one run. The dot in the prefix keeps s2.p out
  // when name is s.
  for (auto b = c.st.binds.lower_bound(prefix); b != c.st.binds.end() && b->first.starts_with(prefix); ++b) {
    if (!b->second.chanBorrow && !b->second.slot.empty()) slots.push_back(b->second.slot);
  }
  for (const std::string& s : slots) {
    if (storageOfSlot(c, s).caller()) return true;
  }
  return false;
}

std::string boundLocal(const checker& c, const std::string& name) {
  if (name.empty()) return {};
  auto b = c.st.binds.find(name);
  if (b == c.st.binds.end() || b->second.chanBorrow || b->second.slot.empty()) return {};
  std::string head = b->second.slot.substr(0, b->second.slot.find_first_of(".["));
  // A binding to the variable itself, to an unknown name or to a parameter gives the empty string,
  // so a nonempty result is a local other than name.
  if (head == name || !c.st.vars.contains(head) || paramOrRecv(c, head)) return {};
  return head;
}

std::string boundLocal(const checker& c, const qv::Expr* x) {
  const auto* n = qv::dyn<const qv::Name>(x);
  return n != nullptr ? boundLocal(c, n->Name) : std::string();
}

}  // namespace check
