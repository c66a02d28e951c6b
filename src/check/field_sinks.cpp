#include "check/field_sinks.h"

#include <algorithm>
#include <string>

#include "check/escape.h"
#include "check/paths.h"
#include "check/places.h"
#include "check/resolve.h"

namespace check {

namespace {

// Deeper field paths than this are not followed.
constexpr int maxSteps = 16;

// The by-value field path of x below a variable: me.a.b gives root "me",
// path "a.b"; false past a pointer step or through anything else.
bool byValuePath(const qv::Expr* x, std::string& root, std::string& path) {
  std::vector<const qv::Select*> steps;
  while (const auto* s = qv::dyn<const qv::Select>(x)) {
    if (s->Ptr || steps.size() >= maxSteps) return false;
    steps.push_back(s);
    x = s->X;
  }
  const auto* n = qv::dyn<const qv::Name>(x);
  if (n == nullptr) return false;
  root = n->Name;
  path.clear();
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    if (!path.empty()) path += '.';
    path += std::string((*it)->Name);
  }
  return true;
}

// The field holding the pointer a store into target goes through, nearest
// the root: me.dst.p and *me.dst give "dst".
bool throughField(const qv::Expr* target, std::string& root, std::string& into) {
  const qv::Expr* x = target;
  for (int i = 0; x != nullptr && i < maxSteps; ++i) {
    const qv::Expr* below = nullptr;
    bool crosses = false;
    if (const auto* s = qv::dyn<const qv::Select>(x)) {
      below = s->X;
      crosses = s->Ptr;
    } else if (const auto* d = qv::dyn<const qv::Deref>(x)) {
      below = d->X;
      crosses = true;
    } else {
      return false;
    }
    if (crosses && byValuePath(below, root, into)) return !into.empty();
    x = below;
  }
  return false;
}


// The argument's field at path, as a selection the checker evaluates.
qv::Expr* fieldOf(checker& c, qv::Expr* base, const std::string& path, qv::Pos pos) {
  qv::Expr* x = base;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t dot = std::min(path.find('.', at), path.size());
    auto* s = qv::node<qv::Select>(c.arena);
    s->X = x;
    s->Name = c.arena.intern(std::string_view(path).substr(at, dot - at));
    s->Pos = pos;
    x = s;
    at = dot + 1;
  }
  return x;
}

// An argument whose fields can be named again without running anything: a
// variable or a field path below one.
bool plainPath(const qv::Expr* x) {
  for (int i = 0; i < maxSteps; ++i) {
    if (qv::isa<qv::Name>(x)) return true;
    const auto* s = qv::dyn<const qv::Select>(x);
    if (s == nullptr) return false;
    x = s->X;
  }
  return false;
}

// Records the field sink of the current function's by-value parameter or
// receiver root, once.
void addFieldSink(checker& c, const std::string& root, const std::string& into, const std::string& from) {
  qv::Fn* f = c.st.curFn;
  if (f == nullptr || !paramOrRecv(c, root) || !copyParam(c, root)) return;
  const int param = paramNo(c, root);
  if (param == -3) return;
  const qv::FieldSink s{param, into, from};
  std::vector<qv::FieldSink>& list = f->sum(c.arena).FieldSinks;
  if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
}

}  // namespace

void noteFieldSink(checker& c, const qv::Expr* target, const qv::Expr* src) {
  if (c.st.curFn == nullptr || target == nullptr || src == nullptr) return;
  std::string root, into, sroot, from;
  if (!throughField(target, root, into) || !byValuePath(src, sroot, from) || sroot != root || from.empty()) return;
  addFieldSink(c, root, into, from);
}

void applyFieldSinks(checker& c, qv::Pos pos, const qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args) {
  if (fn == nullptr || fn->sum().FieldSinks.empty()) return;
  // Checking the fields may check another body, which may change the list.
  const std::vector<qv::FieldSink> sinks = fn->sum().FieldSinks;
  for (const qv::FieldSink& s : sinks) {
    qv::Expr* arg = nullptr;
    if (s.Param == -1) {
      arg = recv;
    } else if (s.Param >= 0 && static_cast<std::size_t>(s.Param) < args.size()) {
      arg = args[static_cast<std::size_t>(s.Param)];
    }
    if (arg == nullptr || !plainPath(arg)) continue;
    // Fields of this function's own by-value parameter handed on: the
    // callee's store is this function's field sink too.
    if (std::string root, path; byValuePath(arg, root, path)) {
      const std::string prefix = path.empty() ? path : path + ".";
      addFieldSink(c, root, prefix + s.Into, prefix + s.From);
    }
    qv::Expr* from = fieldOf(c, arg, s.From, pos);
    const val v = expr(c, from);
    if (!v.ok || !v.t.ptr) continue;
    auto* into = qv::node<qv::Deref>(c.arena);
    into->X = fieldOf(c, arg, s.Into, pos);
    into->Pos = pos;
    // The destination's type is checked as the target of a store is.
    if (!expr(c, into->X).ok) continue;
    holdPtr(c, pos, into, from, v);
  }
}

}  // namespace check
