#include "check/paths.h"

#include "check/expr.h"
#include "check/own/ownership.h"
#include "check/own/retarget.h"
#include "check/own/slots.h"
#include "check/preds.h"

namespace check {

namespace {

// A binding that a path may follow: a slot, not a channel borrow, and no
// element step in it.
const ptrBind* plainBind(const checker& c, const std::string& name) {
  auto b = c.st.binds.find(name);
  if (b == c.st.binds.end()) return nullptr;
  const ptrBind& p = b->second;
  if (p.slot.empty() || p.chanBorrow || p.slot.find('[') != std::string::npos) return nullptr;
  return &p;
}

// A pointer result read straight out of an element of a slice or map
// parameter (the element itself, no step below it): the result points
// where the caller's element does.
bool notePtrElemReturn(checker& c, const std::string& path) {
  qv::Fn* f = c.st.curFn;
  if (f->Result == nullptr || !f->Result->Ptr || !path.ends_with("[]")) return false;
  const std::size_t at = path.find("[]");
  if (at + 2 != path.size() || path.find_first_of(".[") < at) return false;
  const int i = paramIndex(c, path.substr(0, at));
  if (i < 0) return false;
  const qv::Type* t = f->Params[static_cast<std::size_t>(i)].Type;
  if (t == nullptr || t->Ptr || (t->Elem == nullptr && t->Key == nullptr)) return false;
  // Its own parameter, not a local copy of it given other elements.
  if (auto l = c.st.localVars.find(path.substr(0, at)); l != c.st.localVars.end() && l->second) return false;
  f->sum(c.arena).RetParam = i;
  f->sum(c.arena).RetPath = "[]";
  return true;
}

// A pointer result read out of an element of a slice or map held below a
// pointer parameter or the pointer receiver (p.rows[i]): the result is
// what the caller's element holds, not the parameter itself. The address
// of an element names the element, as its field would be named.
bool noteFieldElemReturn(checker& c, const qv::Expr* x, const std::string& path) {
  qv::Fn* f = c.st.curFn;
  if (f->Result == nullptr || !f->Result->Ptr) return false;
  const std::string ch = own::chase(c, path);
  const std::size_t dot = ch.find('.');
  if (dot == std::string::npos || ch.find("[]") == std::string::npos || ch.find('[') < dot) return false;
  const std::string head = ch.substr(0, dot);
  if (!pointerParam(c, head)) return false;
  // Below the pointer receiver, as a return of the receiver's field is:
  // the element's address, or the pointer it holds.
  if (f->Recv != nullptr && f->Recv->Name == head) {
    f->sum(c.arena).RetSelf = true;
    f->sum(c.arena).RetPath = ch.substr(dot + 1);
    return true;
  }
  const int i = paramIndex(c, head);
  if (i < 0) return false;
  f->sum(c.arena).RetParam = i;
  f->sum(c.arena).RetPath = ch.substr(dot + 1);
  return true;
}

}  // namespace

std::string rootName(const qv::Expr* x) { return std::string(rootView(x)); }

std::string_view rootView(const qv::Expr* x) {
  while (x != nullptr) {
    switch (x->kind) {
      case qv::EK::Name: return qv::as<qv::Name>(x)->Name;
      case qv::EK::Select: x = qv::as<qv::Select>(x)->X; break;
      case qv::EK::Index: x = qv::as<qv::Index>(x)->X; break;
      case qv::EK::Addr: x = qv::as<qv::Addr>(x)->X; break;
      case qv::EK::SliceExpr: x = qv::as<qv::SliceExpr>(x)->X; break;
      case qv::EK::Deref: x = qv::as<qv::Deref>(x)->X; break;
      default: return {};
    }
  }
  return {};
}

baseAt addrBase(qv::Expr* x) {
  if (auto* a = qv::dyn<qv::Addr>(x)) x = a->X;
  std::vector<std::string_view> names;  // outermost first
  while (x != nullptr) {
    if (auto* s = qv::dyn<qv::Select>(x)) {
      names.push_back(s->Name);
      x = s->X;
      continue;
    }
    if (auto* d = qv::dyn<qv::Deref>(x)) {
      x = d->X;
      continue;
    }
    break;
  }
  baseAt out;
  out.base = x;
  out.crossed = !names.empty();
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!out.path.empty()) out.path += '.';
    out.path += *it;
  }
  return out;
}

bool fromMe(const checker& c, const qv::Expr* x) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr || f->Recv == nullptr) return false;
  const std::string root = rootName(x);
  return !root.empty() && root == f->Recv->Name;
}

fieldAt recvField(const checker& c, qv::Expr* x) {
  const baseAt b = addrBase(x);
  const qv::Fn* f = c.st.curFn;
  if (!b.crossed || f == nullptr || f->Recv == nullptr) return {};
  const auto* n = qv::dyn<const qv::Name>(b.base);
  if (n == nullptr || n->Name != f->Recv->Name) return {};
  return {b.path, true};
}

void bindRecvPtr(checker& c, const std::string& key, qv::Expr* x) {
  const qv::Fn* f = c.st.curFn;
  if (key.empty() || f == nullptr || f->Recv == nullptr) return;
  if (auto b = c.st.binds.find(key); b != c.st.binds.end() && !b->second.slot.empty()) return;
  const std::string& me = f->Recv->Name;
  std::string slotPath;
  if (const auto* n = qv::dyn<const qv::Name>(x); n != nullptr && n->Name == me) {
    slotPath = me;
  } else if (const fieldAt r = recvField(c, x); r.ok) {
    slotPath = me + "." + r.path;
  } else {
    return;
  }
  ptrBind b;
  b.root = me;
  b.slot = std::move(slotPath);
  b.depth = c.st.blockDepth;
  b.aref = 0;
  c.st.binds[key] = std::move(b);
}

void noteReturnBind(checker& c, const std::string& name) {
  qv::Fn* f = c.st.curFn;
  if (f == nullptr || f->Recv == nullptr) return;
  auto b = c.st.binds.find(name);
  if (b == c.st.binds.end() || b->second.slot.empty()) return;
  const std::string& s = b->second.slot;
  const std::string& me = f->Recv->Name;
  if (s == me) {
    f->sum(c.arena).RetSelf = true;
    return;
  }
  if (s.size() > me.size() && s.starts_with(me) && s[me.size()] == '.') {
    f->sum(c.arena).RetSelf = true;
    f->sum(c.arena).RetPath = s.substr(me.size() + 1);
  }
}

bool noteReturnField(checker& c, qv::Expr* x) {
  qv::Fn* f = c.st.curFn;
  if (f == nullptr) return false;
  const baseAt b = addrBase(x);
  const auto* n = qv::dyn<const qv::Name>(b.base);
  // The address of an element below the pointer receiver or a pointer
  // parameter.
  if (const auto* a = qv::dyn<const qv::Addr>(x);
      a != nullptr && ((f->Recv != nullptr && rootView(a) == f->Recv->Name) || pointerParam(c, std::string(rootView(a))))) {
    if (const slot g = own::guardPath(c, a->X); g.ok && noteFieldElemReturn(c, x, g.path)) return true;
  }
  if (!b.crossed || n == nullptr) return noteIndexReturn(c, x);
  std::string start = pointerParam(c, n->Name) ? n->Name : std::string();
  if (const ptrBind* p = plainBind(c, n->Name)) start = p->slot;
  if (start.empty()) return noteIndexReturn(c, x);
  const std::string full = start + "." + b.path;
  if (f->Recv != nullptr) {
    const std::string& me = f->Recv->Name;
    if (full.size() > me.size() && full.starts_with(me) && full[me.size()] == '.') {
      f->sum(c.arena).RetSelf = true;
      f->sum(c.arena).RetPath = full.substr(me.size() + 1);
      return true;
    }
  }
  const std::size_t dot = full.find('.');
  const int i = paramIndex(c, full.substr(0, dot));
  if (i < 0) return false;
  f->sum(c.arena).RetParam = i;
  f->sum(c.arena).RetPath = dot == std::string::npos ? std::string() : full.substr(dot + 1);
  return true;
}

bool noteIndexReturn(checker& c, const qv::Expr* x) {
  qv::Fn* f = c.st.curFn;
  if (f == nullptr) return false;
  const slot g = own::guardPath(c, x);
  if (!g.ok) return false;
  std::string canon = g.path;
  if (const std::optional<std::string> k = own::indexCanon(c, g.path)) {
    canon = *k;
  } else if (const std::optional<std::string> k2 = own::indexCanon(c, own::chase(c, g.path))) {
    canon = *k2;
  }
  const own::indexAt at = own::indexSlot(c, canon);
  if (!at.ok || at.idx < 0) return notePtrElemReturn(c, g.path) || noteFieldElemReturn(c, x, g.path);
  f->sum(c.arena).RetParam = at.idx;
  f->sum(c.arena).RetPath = at.tail;
  return true;
}

}  // namespace check
