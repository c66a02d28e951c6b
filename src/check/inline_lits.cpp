/*
 * Swaps a literal inside a statement for the name of a temporary declared through let, so the rest
 * of the check meets an ordinary variable. The add method finds the literal, declares it and
 * records the place; the destructor writes each recorded literal back, so the tree is altered only
 * while the litTemps object lives.
 */
#include "check/inline_lits.h"

#include <string>

#include "check/let.h"
#include "check/lit_hold.h"
#include "check/own/literals.h"
#include "check/places.h"
#include "check/preds.h"

namespace check {

namespace {

// Elements whose storage the literal's uses can reach: pointers, and
// values that refer to storage, but no channel or guard, which a
// temporary would take from the names they came from.
bool carries(const checker& c, const typ& e) {
  if (e.ptr) return true;
  if (isGuardTyp(c, e) || e.name == "chan") return false;
  return refers(c, e);
}

qv::Expr** litBelow(qv::Expr** at, bool places) {
  for (int depth = 0; *at != nullptr && depth < 64; ++depth) {
    if (auto* w = qv::dyn<qv::SliceExpr>(*at)) {
      at = &w->X;
    } else if (auto* i = places ? qv::dyn<qv::Index>(*at) : nullptr) {
      at = &i->X;
    } else if (auto* s = places ? qv::dyn<qv::Select>(*at) : nullptr) {
      at = &s->X;
    } else {
      break;
    }
  }
  return at;
}

}  // namespace

bool litTemps::add(qv::Expr** at, bool places) {
  at = litBelow(at, places);
  qv::Expr* lit = *at;
  if (!isLit(lit)) return false;
  const auto [t, written] = own::litTyp(lit);
  if (!written || t.elem == nullptr || !carries(c_, *t.elem)) return false;
  const qv::Pos p = qv::exprPos(lit);
  const std::string name = "%lit:" + std::to_string(p.Line) + ":" + std::to_string(p.Col);
  // The name is built from the literal's line and column, so a second add at the same position
  // declares nothing while the first temporary still stands.
  if (c_.st.vars.contains(name)) return false;
  const std::size_t errors = c_.errors.size(), warns = c_.warns.size();
  auto* l = qv::node<qv::Let>(c_.arena);
  l->Name = c_.arena.text(name);
  l->X = lit;
  l->Pos = p;
  let(c_, l);
  // The missing name is the sign that let failed; when it succeeded, its reports stay.
  if (!c_.st.vars.contains(name)) {
    c_.errors.resize(errors);
    c_.warns.resize(warns);
    *at = lit;
    return false;
  }
  puts_.push_back({at, lit});
  *at = nameNode(c_, l->Name, p);
  return true;
}

litTemps::~litTemps() {
  for (auto it = puts_.rbegin(); it != puts_.rend(); ++it) *it->at = it->lit;
}

}  // namespace check
