/*
 * Maintains two marks in the checker's state, litWhole and freshHeld, both keyed by variable name,
 * and decides which uses of a local let them survive. Sharing is read from aggShares, and litGroup
 * turns it into the set of locals whose litWhole marks stand or fall together. readWhole saves the
 * marks, has the expression checked and puts them back, while loseWhole drops them for the group.
 * For a for-in loop, loopLitElem joins that group with a syntactic walk of the body before it
 * retags the loop variable, which must already be in vars.
 */
#include "check/lit_whole.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "check/lit_hold.h"
#include "check/places.h"
#include "check/resolve.h"

namespace check {

namespace {

// A plain local name in a share list, as a copy or a window records it.
bool sharesName(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

// Computes a closure with seen as both result and work queue: names appended during the loop are
// visited in turn. With aggShares b -> {a} and d -> {b}, all three whole, asking for a visits a,
// adds b, then d, and gives {a, b, d}.
std::vector<std::string> litGroup(const checker& c, const std::string& name) {
  if (c.st.litWhole.empty()) return {};
  std::vector<std::string> seen{name};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // A copy, not a reference: add may grow seen and move its strings.
    const std::string n = seen[i];
    auto add = [&](const std::string& m) {
      // Skipping known names is also what ends the loop when two locals list each other.
      if (std::find(seen.begin(), seen.end(), m) == seen.end()) seen.push_back(m);
    };
    if (auto sh = c.st.aggShares.find(n); sh != c.st.aggShares.end()) {
      for (const std::string& s : sh->second) {
        if (c.st.litWhole.contains(s)) add(s);
      }
    }
    // Share lists point one way only, so the locals that list n are found by scanning all the
    // whole ones.
    for (const auto& [w, _] : c.st.litWhole) {
      if (auto sh = c.st.aggShares.find(w); sh != c.st.aggShares.end() && sharesName(sh->second, n)) add(w);
    }
  }
  // The starting name went in unchecked; it leaves here if it is not whole itself, though others
  // reached through it stay.
  std::erase_if(seen, [&](const std::string& n) { return !c.st.litWhole.contains(n); });
  std::sort(seen.begin(), seen.end());
  return seen;
}

void loseWhole(checker& c, const std::string& name) {
  // Comes before the early return because a local can hold this mark while litWhole is empty.
  c.st.freshHeld.erase(name);
  if (c.st.litWhole.empty()) return;
  for (const std::string& n : litGroup(c, name)) c.st.litWhole.erase(n);
  c.st.litWhole.erase(name);
}

// Anything but a name or a chain of windows over one has no root and is checked plainly. Otherwise
// the marks are saved before expr runs, so those it drops can be restored with their old values.
val readWhole(checker& c, qv::Expr* x, bool copy) {
  const std::string root = copiedFrom(x);
  if (root.empty()) return expr(c, x);
  std::vector<std::pair<std::string, int>> kept;
  for (const std::string& n : litGroup(c, root)) kept.emplace_back(n, c.st.litWhole.find(n)->second);
  // A copying read leaves this mark as expr left it, since the storage may then have a second
  // holder.
  const bool fresh = !copy && c.st.freshHeld.contains(root);
  val v = expr(c, x);
  for (const auto& [n, at] : kept) c.st.litWhole[n] = at;
  if (fresh && !c.st.freshHeld.contains(root)) c.st.freshHeld[root] = true;
  return v;
}

void noteFreshHeld(checker& c, const std::string& name, const qv::Expr* x) {
  // The mark stays where it holds already: the table is shared by copies.
  if (!qv::isa<qv::SliceLit>(x) && !qv::isa<qv::MapLit>(x) && !qv::isa<qv::Zero>(x)) {
    // Marks go by name, so a new variable must not inherit the one left by an earlier variable of
    // the same name.
    c.st.freshHeld.erase(name);
  } else if (!c.st.freshHeld.contains(name)) {
    c.st.freshHeld[name] = true;
  }
}

// Accepts only a name indexed directly: xs[0] gives xs, while xs[1:][0] gives the empty string.
std::string freshHolder(const checker& c, const qv::Expr* x) {
  const auto* i = qv::dyn<const qv::Index>(x);
  const auto* n = i != nullptr ? qv::dyn<const qv::Name>(i->X) : nullptr;
  if (n == nullptr || !c.st.freshHeld.contains(std::string(n->Name))) return {};
  return std::string(n->Name);
}

namespace {

// Walks a body looking for any use of names beyond reading an element. With names {xs}, xs[i]
// passes, while len(xs), xs[1:][0] and &xs[0] each reach the bare name and fail. Matching is by
// spelling, without regard to scope.
struct readsOnly {
  const std::vector<std::string>& names;
  // Once false it stays false, and the walk stops descending.
  bool ok = true;

  bool named(const qv::Expr* x) const {
    const auto* n = qv::dyn<const qv::Name>(x);
    return n != nullptr && sharesName(names, std::string(n->Name));
  }

  // addr: x is taken by address, so an element slot of it may be written.
  void expr(const qv::Expr* x, bool addr = false) {
    if (x == nullptr || !ok) return;
    switch (x->kind) {
      case qv::EK::Name:
        if (named(x)) ok = false;
        return;
      case qv::EK::Index: {
        const auto* i = qv::as<qv::Index>(x);
        // The base is skipped only for a plain read; under an address it is walked, reaches the
        // Name case and fails. The index is walked either way.
        if (!named(i->X) || addr) expr(i->X, addr);
        expr(i->I);
        return;
      }
      case qv::EK::Unary: expr(qv::as<qv::Unary>(x)->X); return;
      case qv::EK::Binary:
        expr(qv::as<qv::Binary>(x)->L);
        expr(qv::as<qv::Binary>(x)->R);
        return;
      // addr is dropped here: the address of a dereference is that of the pointee, not of the
      // element slot.
      case qv::EK::Deref: expr(qv::as<qv::Deref>(x)->X); return;
      case qv::EK::Addr: expr(qv::as<qv::Addr>(x)->X, true); return;
      case qv::EK::Box: expr(qv::as<qv::Box>(x)->X, addr); return;
      case qv::EK::Convert: expr(qv::as<qv::Convert>(x)->X); return;
      case qv::EK::Freezed: expr(qv::as<qv::Freezed>(x)->X, addr); return;
      case qv::EK::SliceLit:
        for (const qv::Expr* e : qv::as<qv::SliceLit>(x)->Elts) expr(e);
        return;
      case qv::EK::MapLit:
        for (const qv::MapElem& e : qv::as<qv::MapLit>(x)->Elts) {
          expr(e.K);
          expr(e.V);
        }
        return;
      case qv::EK::ChanOpen: expr(qv::as<qv::ChanOpen>(x)->N); return;
      case qv::EK::SliceExpr: {
        const auto* e = qv::as<qv::SliceExpr>(x);
        expr(e->X, addr);
        expr(e->Lo);
        expr(e->Hi);
        return;
      }
      case qv::EK::Select: expr(qv::as<qv::Select>(x)->X, addr); return;
      case qv::EK::Call:
        for (const qv::Expr* a : qv::as<qv::Call>(x)->Args) expr(a);
        return;
      case qv::EK::MethCall: {
        const auto* m = qv::as<qv::MethCall>(x);
        // A method may be handed its receiver's address.
        expr(m->X, true);
        expr(m->Recv, true);
        for (const qv::Expr* a : m->Args) expr(a);
        return;
      }
      case qv::EK::OrReturn: expr(qv::as<qv::OrReturn>(x)->X); return;
      case qv::EK::NilLit:
      case qv::EK::IntLit:
      case qv::EK::BoolLit:
      case qv::EK::StrLit:
      case qv::EK::Zero:
      case qv::EK::TypeUse:
      case qv::EK::TypeApp: return;
    }
    // Reached only by a kind the switch does not list, which counts as a forbidden use.
    ok = false;
  }

  void stmts(const std::vector<qv::Stmt*>& list) {
    for (const qv::Stmt* s : list) stmt(s);
  }

  void stmt(const qv::Stmt* s) {
    if (s == nullptr || !ok) return;
    switch (s->kind) {
      case qv::SK::Let: {
        const auto* l = qv::as<qv::Let>(s);
        // A redeclaration fails too, as later uses of the name could not be told from uses of the
        // outer local.
        if (sharesName(names, std::string(l->Name))) ok = false;
        expr(l->X);
        return;
      }
      case qv::SK::Assign: {
        const auto* a = qv::as<qv::Assign>(s);
        // An element store writes the container itself.
        if (const auto* i = qv::dyn<const qv::Index>(a->Target); i != nullptr && !copiedFrom(i->X).empty() &&
                                                                  sharesName(names, copiedFrom(i->X))) {
          ok = false;
        }
        // Walking the target alone would take xs[0] = p for an element read, hence the test above;
        // a plain xs = ys fails here as a bare name.
        expr(a->Target);
        expr(a->X);
        return;
      }
      case qv::SK::ExprStmt: expr(qv::as<qv::ExprStmt>(s)->X); return;
      case qv::SK::Return: expr(qv::as<qv::Return>(s)->X); return;
      case qv::SK::IfStmt: {
        const auto* i = qv::as<qv::IfStmt>(s);
        expr(i->Cond);
        stmts(i->Then);
        stmts(i->Else);
        return;
      }
      case qv::SK::ForStmt: {
        const auto* f = qv::as<qv::ForStmt>(s);
        expr(f->Cond);
        stmts(f->Body);
        return;
      }
      case qv::SK::ForIn: {
        const auto* f = qv::as<qv::ForIn>(s);
        if (sharesName(names, std::string(f->Name)) || sharesName(names, std::string(f->Index))) ok = false;
        expr(f->Seq);
        stmts(f->Body);
        return;
      }
      case qv::SK::SelectStmt:
        for (const qv::SelectArm* a : qv::as<qv::SelectStmt>(s)->Arms) {
          if (sharesName(names, std::string(a->Var))) ok = false;
          expr(a->Chan);
          expr(a->Val);
          stmts(a->Body);
        }
        return;
      case qv::SK::ArenaStmt: stmts(qv::as<qv::ArenaStmt>(s)->Body); return;
      case qv::SK::ThreadStmt: expr(qv::as<qv::ThreadStmt>(s)->Call); return;
      case qv::SK::DeferStmt: expr(qv::as<qv::DeferStmt>(s)->Call); return;
    }
    ok = false;
  }
};

}  // namespace

bool onlyElemReads(const std::vector<qv::Stmt*>& body, const std::vector<std::string>& names) {
  if (names.empty()) return true;
  readsOnly r{names};
  r.stmts(body);
  return r.ok;
}

// A seq with no root, such as a literal in the loop head, skips the body check, as there is no
// local to look for. Each early return leaves the variable's state as it was.
void loopLitElem(checker& c, const std::string& name, qv::Expr* seq, const std::vector<qv::Stmt*>& body) {
  auto v = c.st.vars.find(name);
  if (v == c.st.vars.end() || !v->second.ptr) return;
  // A local looped over holds in every round what it held before only
  // when the body stores nothing into it nor into what shares it.
  if (const std::string root = copiedFrom(seq); !root.empty()) {
    const std::vector<std::string> group = litGroup(c, root);
    // The empty group is tested first because onlyElemReads answers true for an empty list, which
    // here would accept a local with nothing whole behind it.
    if (group.empty() || !onlyElemReads(body, group)) return;
  }
  int aref = -1;
  std::uint64_t more = 0;
  if (!callerOwners(litSeqElems(c, seq), aref, more)) return;
  // The call-local mark goes as the owners found are recorded, so the variable does not carry
  // both.
  c.st.localVars.erase(name);
  tag(c, name, -1, aref, more);
}

}  // namespace check
