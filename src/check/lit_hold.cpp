#include "check/lit_hold.h"

#include <algorithm>
#include <utility>

#include "check/expr.h"
#include "check/names.h"
#include "check/paths.h"
#include "check/places.h"
#include "check/preds.h"
#include "check/resolve.h"

namespace check {

namespace {

// Nesting followed through calls, fields and indexes.
constexpr int maxHeldDepth = 32;

const qv::Expr* stripAddr(const qv::Expr* x) {
  if (const auto* a = qv::dyn<const qv::Addr>(x)) return a->X;
  return x;
}


int depthOf(const checker& c, const std::string& name) {
  auto it = c.st.declDepth.find(name);
  return it != c.st.declDepth.end() ? it->second : 0;
}

bool keeps(const checker& c, const typ& t) { return t.ptr || refers(c, t); }

int heldAt(const checker& c, const qv::Expr* x, int depth) {
  if (x == nullptr || depth > maxHeldDepth) return 0;
  switch (x->kind) {
    case qv::EK::SliceLit:
    case qv::EK::MapLit: {
      auto it = c.st.litDepth.find(x);
      return it != c.st.litDepth.end() ? it->second : 0;
    }
    case qv::EK::Name: {
      auto it = c.st.heldDepth.find(qv::as<qv::Name>(x)->Name);
      return it != c.st.heldDepth.end() ? it->second : 0;
    }
    case qv::EK::Addr: return heldAt(c, qv::as<qv::Addr>(x)->X, depth + 1);
    case qv::EK::Deref: return heldAt(c, qv::as<qv::Deref>(x)->X, depth + 1);
    case qv::EK::Box: return heldAt(c, qv::as<qv::Box>(x)->X, depth + 1);
    case qv::EK::Freezed: return heldAt(c, qv::as<qv::Freezed>(x)->X, depth + 1);
    case qv::EK::OrReturn: return heldAt(c, qv::as<qv::OrReturn>(x)->X, depth + 1);
    case qv::EK::Select: return heldAt(c, qv::as<qv::Select>(x)->X, depth + 1);
    case qv::EK::Index: return heldAt(c, qv::as<qv::Index>(x)->X, depth + 1);
    case qv::EK::SliceExpr: return heldAt(c, qv::as<qv::SliceExpr>(x)->X, depth + 1);
    // Which argument a result holds is not followed: any of them may be.
    case qv::EK::Call: {
      int d = 0;
      for (const qv::Expr* a : qv::as<qv::Call>(x)->Args) d = std::max(d, heldAt(c, a, depth + 1));
      return d;
    }
    case qv::EK::MethCall: {
      const auto* m = qv::as<qv::MethCall>(x);
      int d = heldAt(c, m->Recv != nullptr ? m->Recv : m->X, depth + 1);
      for (const qv::Expr* a : m->Args) d = std::max(d, heldAt(c, a, depth + 1));
      return d;
    }
    default: return 0;
  }
}

bool isParam(const checker& c, const std::string& name) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr || depthOf(c, name) != 0) return false;
  if (f->Recv != nullptr && f->Recv->Name == name) return true;
  return std::any_of(f->Params.begin(), f->Params.end(), [&](const qv::Param& p) { return p.Name == name; });
}

// The local slot a pointer element x points at: a local taken by address,
// or a local pointer bound to one; "" when not traced.
std::string elemSlot(const checker& c, const qv::Expr* x) {
  const bool addr = qv::isa<qv::Addr>(x);
  const slot s = ptrSlot(stripAddr(x));
  if (!s.ok || s.path.find('[') != std::string::npos) return {};
  const std::string head = s.path.substr(0, s.path.find('.'));
  auto v = c.st.vars.find(head);
  if (v == c.st.vars.end() || isParam(c, head) || s.path != head) return {};
  // A struct value given where a pointer goes is given by address.
  if (!v->second.ptr) return head;
  if (addr) return {};
  auto b = c.st.binds.find(head);
  if (b == c.st.binds.end() || b->second.chanBorrow || b->second.slot.empty()) return {};
  const std::string& to = b->second.slot;
  const std::string th = to.substr(0, to.find_first_of(".["));
  if (to.find('[') != std::string::npos || th == head || !c.st.vars.contains(th) || isParam(c, th)) return {};
  return to;
}

bool ptrElemType(const typ& t) { return !t.ptr && t.elem && t.elem->ptr; }

void addSlot(std::vector<std::string>& list, std::string s) {
  // Bounded as the element aliases are: past it nothing more is traced.
  constexpr std::size_t maxSlots = 32;
  if (s.empty() || list.size() >= maxSlots) return;
  if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(std::move(s));
}

}  // namespace

bool isLit(const qv::Expr* x) {
  x = stripAddr(x);
  return x != nullptr && (qv::isa<qv::SliceLit>(x) || qv::isa<qv::MapLit>(x));
}

std::string copiedFrom(const qv::Expr* x) {
  for (int i = 0; x != nullptr && i < maxHeldDepth; ++i) {
    if (const auto* n = qv::dyn<const qv::Name>(x)) return n->Name;
    if (const auto* e = qv::dyn<const qv::SliceExpr>(x)) {
      x = e->X;
    } else {
      return {};
    }
  }
  return {};
}

void notePtrElems(checker& c, const std::string& name, const qv::Expr* value, const typ& t) {
  if (name.empty() || !ptrElemType(t)) return;
  const std::string key = name + "[]";
  // A copy of another slice or map (or a part of one) shares its
  // elements: taken before the store replaces the list, for xs = xs[1:].
  std::vector<std::string> shared;
  if (const std::string from = copiedFrom(value); !from.empty()) {
    if (const std::vector<std::string>* l = ptrElemsOf(c, from + "[]")) shared = *l;
  }
  // In a deeper block the store replaces the variable on this path only.
  if (depthOf(c, name) >= c.st.blockDepth) c.st.ptrElems.erase(key);
  for (std::string& s : shared) addSlot(c.st.ptrElems[key], std::move(s));
  std::vector<const qv::Expr*> elems;
  const qv::Expr* lit = stripAddr(value);
  if (const auto* s = qv::dyn<const qv::SliceLit>(lit)) {
    elems.assign(s->Elts.begin(), s->Elts.end());
  } else if (const auto* m = qv::dyn<const qv::MapLit>(lit)) {
    for (const qv::MapElem& e : m->Elts) elems.push_back(e.V);
  }
  for (const qv::Expr* x : elems) {
    if (std::string s = elemSlot(c, x); !s.empty()) addSlot(c.st.ptrElems[key], std::move(s));
  }
}

void notePtrElem(checker& c, const qv::Expr* target, const qv::Expr* value) {
  const auto* i = qv::dyn<const qv::Index>(target);
  if (i == nullptr) return;
  const auto* n = qv::dyn<const qv::Name>(i->X);
  if (n == nullptr) return;
  auto v = c.st.vars.find(n->Name);
  if (v == c.st.vars.end() || !ptrElemType(v->second)) return;
  if (std::string s = elemSlot(c, value); !s.empty()) addSlot(c.st.ptrElems[n->Name + "[]"], std::move(s));
}

const std::vector<std::string>* ptrElemsOf(const checker& c, const std::string& key) {
  auto it = c.st.ptrElems.find(key);
  return it != c.st.ptrElems.end() && !it->second.empty() ? &it->second : nullptr;
}

void holdLit(checker& c, const qv::Expr* x, int depth) {
  if (isLit(x)) c.st.litHolder = depth;
}

int takeHolder(checker& c) { return std::exchange(c.st.litHolder, -1); }

void holdElem(checker& c, const qv::Expr* x, int holder) { c.st.litHolder = isLit(x) ? holder : -1; }

void noteLitHeld(checker& c, const qv::Expr* lit, int depth) {
  if (depth > 0) {
    c.st.litDepth[lit] = depth;
  } else {
    c.st.litDepth.erase(lit);
  }
}

int heldBy(const checker& c, const qv::Expr* x) {
  // Nothing held in a block yet: every walk would end at zero.
  if (c.st.heldDepth.empty() && c.st.litDepth.empty()) return 0;
  return heldAt(c, x, 0);
}

// The holder a value's literal is held by is asked first: mostly there is
// none, and both questions only read.
void noteHeld(checker& c, const std::string& name, const qv::Expr* value, const typ& t) {
  const int d = heldBy(c, value);
  if (d <= 0 || !keeps(c, t)) return;
  int& e = c.st.heldDepth[name];
  e = std::max(e, d);
}

bool heldStore(checker& c, qv::Pos pos, const qv::Expr* target, const qv::Expr* value, const typ& t) {
  if (heldBy(c, value) == 0 || !keeps(c, t)) return false;
  // Judged by the holder the store names: its own block, the caller's
  // storage for a pointer parameter or for no variable at all.
  return heldInto(c, pos, withHolder(c, {}, rootName(target), false), value, t);
}

bool heldInto(checker& c, qv::Pos pos, const storageSet& to, const qv::Expr* value, const typ& t) {
  const int d = heldBy(c, value);
  if (d == 0 || !keeps(c, t)) return false;
  if (to.caller() || to.shallowest() < d) {
    c.error(pos, "le pointeur ne sort pas");
    return true;
  }
  for (const std::string& r : to.localRoots()) {
    int& e = c.st.heldDepth[r];
    e = std::max(e, d);
  }
  return false;
}

bool heldLeave(checker& c, qv::Pos pos, const qv::Expr* value, const typ& t) {
  if (heldBy(c, value) == 0 || !keeps(c, t)) return false;
  c.error(pos, "le pointeur ne sort pas de l'appel");
  return true;
}

}  // namespace check
