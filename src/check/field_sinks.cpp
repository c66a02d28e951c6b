#include "check/field_sinks.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "check/assign.h"
#include "check/escape.h"
#include "check/let.h"
#include "check/iface_impls.h"
#include "check/own/paths.h"
#include "check/preds.h"
#include "check/ptr_binds.h"
#include "check/resolve.h"
#include "check/sinks.h"
#include "check/types.h"

namespace check {

namespace {

// Longer paths than this many steps are not followed.
constexpr std::size_t maxSteps = 16;

// One end of a field sink: a parameter (-1 the receiver, -3 none) and the
// place path below it.
struct end {
  int param = -3;
  std::string path;
};

// "a" then "b" gives "a.b"; an element or a dereference step joins bare.
std::string joinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  if (b.front() == '[' || b.front() == '*') return a + b;
  return a + "." + b;
}

// The steps of a path: field names, "[]" and "*".
std::vector<std::string> stepsOf(const std::string& path) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < path.size()) {
    if (path[at] == '.') {
      ++at;
    } else if (path.compare(at, 2, "[]") == 0) {
      out.emplace_back("[]");
      at += 2;
    } else if (path[at] == '*') {
      out.emplace_back("*");
      ++at;
    } else {
      const std::size_t stop = std::min(path.find_first_of(".[*", at), path.size());
      out.push_back(path.substr(at, stop - at));
      at = stop;
    }
  }
  return out;
}

// How many steps stepsOf gives path, counted without making them.
std::size_t stepCount(const std::string& path) {
  std::size_t n = 0;
  std::size_t at = 0;
  while (at < path.size()) {
    if (path[at] == '.') {
      ++at;
    } else if (path.compare(at, 2, "[]") == 0) {
      ++n;
      at += 2;
    } else if (path[at] == '*') {
      ++n;
      ++at;
    } else {
      ++n;
      at = std::min(path.find_first_of(".[*", at), path.size());
    }
  }
  return n;
}

// A path longer than maxSteps is not followed.
bool tooLong(const std::string& path) { return stepCount(path) > maxSteps; }

const qv::Expr* noAddr(const qv::Expr* x) {
  if (const auto* a = qv::dyn<const qv::Addr>(x)) return a->X;
  return x;
}

// The parameter or receiver x is a path below, one address-of removed,
// with that path. A pointer parameter re-pointed at another's storage is
// that one's; at anything else it names none.
end endOf(const checker& c, const qv::Expr* x) {
  std::array<std::string_view, maxSteps> steps;
  std::size_t n = 0;
  for (x = noAddr(x); x != nullptr && !qv::isa<qv::Name>(x);) {
    if (n >= maxSteps) return {};
    if (const auto* s = qv::dyn<const qv::Select>(x)) {
      steps[n++] = s->Name;
      x = s->X;
    } else if (const auto* i = qv::dyn<const qv::Index>(x)) {
      steps[n++] = "[]";
      x = i->X;
    } else if (const auto* d = qv::dyn<const qv::Deref>(x)) {
      steps[n++] = "*";
      x = d->X;
    } else {
      return {};
    }
  }
  if (x == nullptr) return {};
  const std::string& name = qv::as<qv::Name>(x)->Name;
  end e;
  // The parameter slot named, unless a local of an inner block hides it.
  int no = paramNo(c, name);
  if (no != -3 && paramHidden(c, name)) no = -3;
  if (no == -3) {
    // A local pointer bound to what a parameter's pointer field or
    // element points at (target := me.dst): a path below that parameter.
    auto v = c.st.vars.find(name);
    if (v == c.st.vars.end() || !v->second.ptr) return {};
    auto b = c.st.binds.find(name);
    if (b == c.st.binds.end() || b->second.chanBorrow) return {};
    const auto [head, below] = own::splitHead(b->second.slot);
    if (below.empty() || !paramOrRecv(c, head) || pointerParam(c, head)) return {};
    e.param = paramNo(c, head);
    e.path = below;
  } else {
    e.param = no;
    if (pointerParam(c, name)) {
      auto p = c.st.places.find(name);
      if (p == c.st.places.end() || p->second.life != -1 || p->second.aref < -2 || p->second.aref == -1) return {};
      e.param = p->second.aref == -2 ? -1 : p->second.aref;
    }
  }
  for (std::size_t k = n; k-- > 0;) {
    const std::string_view step = steps[k];
    if (!e.path.empty() && step.front() != '[' && step.front() != '*') e.path += '.';
    e.path += step;
  }
  return e;
}

// How a store into x crosses into storage shared with the caller: the
// pointer, element and dereference steps below its root, and whether the
// only one is the root's own.
struct crossing {
  int count = 0;
  bool atRoot = false;
};

crossing crossingsOf(const qv::Expr* x) {
  crossing r;
  for (std::size_t i = 0; x != nullptr && i <= maxSteps; ++i) {
    const qv::Expr* below = nullptr;
    bool crosses = true;
    if (const auto* s = qv::dyn<const qv::Select>(x)) {
      below = s->X;
      crosses = s->Ptr;
    } else if (const auto* n = qv::dyn<const qv::Index>(x)) {
      below = n->X;
    } else if (const auto* d = qv::dyn<const qv::Deref>(x)) {
      below = d->X;
    } else {
      break;
    }
    if (crosses) {
      ++r.count;
      r.atRoot = qv::isa<qv::Name>(below);
    }
    x = below;
  }
  return r;
}

// An element of a map is read.
bool readsMap(const qv::Expr* x) {
  for (std::size_t i = 0; x != nullptr && i <= maxSteps; ++i) {
    if (const auto* s = qv::dyn<const qv::Select>(x)) {
      x = s->X;
    } else if (const auto* n = qv::dyn<const qv::Index>(x)) {
      if (n->Key != nullptr) return true;
      x = n->X;
    } else if (const auto* d = qv::dyn<const qv::Deref>(x)) {
      x = d->X;
    } else {
      break;
    }
  }
  return false;
}

// The place at path below base, with the pointer marks and types a check
// of it gives; null when the path does not fit base's type.
qv::Expr* placeAt(checker& c, qv::Expr* base, const std::string& path, qv::Pos pos) {
  // The argument itself, as the call passes it (a value it takes the
  // address of, too).
  if (path.empty()) return base;
  qv::Expr* x = const_cast<qv::Expr*>(noAddr(base));
  // A dereferenced pointer's fields are named through the pointer.
  if (auto* d = qv::dyn<qv::Deref>(x)) x = d->X;
  std::optional<typ> t = valueType(c, x, true);
  if (!t) return nullptr;
  for (const std::string& step : stepsOf(path)) {
    if (step == "*") {
      if (!t->ptr) return nullptr;
      t->ptr = false;
      auto* d = qv::node<qv::Deref>(c.arena);
      d->X = x;
      d->Type = ast(c.arena, *t);
      d->Pos = pos;
      x = d;
    } else if (step == "[]") {
      if (t->ptr || t->elem == nullptr) return nullptr;
      // Any element stands for all of them: the first, or a map's zero key.
      qv::Expr* at = nullptr;
      if (t->key != nullptr) {
        auto* key = qv::node<qv::Zero>(c.arena);
        key->Type = ast(c.arena, *t->key);
        key->Pos = pos;
        at = key;
      } else {
        auto* zero = qv::node<qv::IntLit>(c.arena);
        zero->Val = "0";
        zero->Pos = pos;
        at = zero;
      }
      auto* i = qv::node<qv::Index>(c.arena);
      i->X = x;
      i->I = at;
      i->Pos = pos;
      if (t->key != nullptr) i->Key = ast(c.arena, *t->key);
      t = *t->elem;
      i->Type = ast(c.arena, *t);
      x = i;
    } else {
      auto st = t->named() ? c.pkg.structs.find(t->name) : c.pkg.structs.end();
      if (st == c.pkg.structs.end()) return nullptr;
      const qv::Field* field = nullptr;
      for (const qv::Field& f : st->second->Fields) {
        if (f.Name == step && f.Type != nullptr) field = &f;
      }
      if (field == nullptr) return nullptr;
      auto* s = qv::node<qv::Select>(c.arena);
      s->X = x;
      s->Name = c.arena.intern(step);
      s->Ptr = t->ptr;
      s->Pos = pos;
      t = typOf(field->Type);
      s->Type = ast(c.arena, *t);
      x = s;
    }
  }
  return x;
}

// An argument whose fields can be named again without running anything: a
// variable or a field or dereference path below one, or the address of one.
bool plainPath(const qv::Expr* x) {
  x = noAddr(x);
  for (std::size_t i = 0; i <= maxSteps; ++i) {
    if (qv::isa<qv::Name>(x)) return true;
    if (const auto* d = qv::dyn<const qv::Deref>(x)) {
      x = d->X;
      continue;
    }
    // An element at an index read without effects (a name, a constant):
    // the store through it is judged again here as written out.
    if (const auto* e = qv::dyn<const qv::Index>(x)) {
      const qv::Expr* i = e->I;
      if (!qv::isa<qv::Name>(i) && !qv::isa<qv::IntLit>(i) && !qv::isa<qv::StrLit>(i)) return false;
      x = e->X;
      continue;
    }
    const auto* s = qv::dyn<const qv::Select>(x);
    if (s == nullptr) return false;
    x = s->X;
  }
  return false;
}

// The current function's parameter (-1 the receiver); null for none.
const qv::Param* paramAt(const checker& c, int param) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr) return nullptr;
  if (param == -1) return f->Recv;
  if (param >= 0 && static_cast<std::size_t>(param) < f->Params.size()) return &f->Params[static_cast<std::size_t>(param)];
  return nullptr;
}

// The current function's parameter is a pointer, a slice or a map: what
// is read through it is its caller's storage.
bool refParam(const checker& c, int param) {
  const qv::Param* p = paramAt(c, param);
  if (p == nullptr) return false;
  const typ t = typOf(p->Type);
  return t.ptr || t.elem != nullptr || t.key != nullptr;
}

void addFieldSink(checker& c, const qv::FieldSink& s) {
  qv::Fn* f = c.st.curFn;
  if (f == nullptr) return;
  std::vector<qv::FieldSink>& list = f->sum(c.arena).FieldSinks;
  auto at = std::lower_bound(list.begin(), list.end(), s);
  if (at == list.end() || !(*at == s)) list.insert(at, s);
}

// The sink of a store of what from holds into the place into, both ends
// of the current function's parameters: none when the place is the
// function's own copy all the way down.
void noteEnds(checker& c, const end& into, const end& from, const crossing& x) {
  if (into.param == -3 || from.param == -3 || x.count == 0) return;
  if (tooLong(into.path) || tooLong(from.path)) return;
  // The sink between the two parameters judges a store through the
  // destination's own pointer or elements of the source itself, or of
  // anything reached through another parameter's pointer or elements.
  const bool below = from.param != into.param && refParam(c, from.param);
  const bool plain = x.count == 1 && x.atRoot && (from.path.empty() || below);
  addFieldSink(c, qv::FieldSink{into.param, into.path, from.param, from.path, plain});
}

// The current function's parameter (-1 the receiver) as an expression.
qv::Expr* paramName(checker& c, int param, qv::Pos pos) {
  const qv::Param* p = paramAt(c, param);
  if (p == nullptr) return nullptr;
  auto* n = qv::node<qv::Name>(c.arena);
  n->Name = p->Name;
  n->Pos = pos;
  return n;
}

// The callee's sink s, its ends handed in as paths below this function's
// parameters: a field sink of this function too.
void handOn(checker& c, const end& into, const end& from, const qv::FieldSink& s, qv::Pos pos) {
  if (into.param == -3 || from.param == -3) return;
  const end to{into.param, joinPath(into.path, s.Into)};
  const end of{from.param, joinPath(from.path, s.Path)};
  qv::Expr* root = paramName(c, to.param, pos);
  qv::Expr* place = root != nullptr ? placeAt(c, root, to.path, pos) : nullptr;
  if (place != nullptr) {
    noteEnds(c, to, of, crossingsOf(place));
    return;
  }
  // An interface parameter, the receiver of a method it runs: the places
  // are below the value it boxes, as the method's sink names them.
  const qv::Param* p = paramAt(c, into.param);
  if (p == nullptr || p->Type == nullptr || !into.path.empty() || !typOf(p->Type).iface) return;
  if (tooLong(to.path) || tooLong(of.path)) return;
  addFieldSink(c, qv::FieldSink{to.param, to.path, of.param, of.path, false});
}

// The store of x into the interface slot into, which the callee may not
// have made on every path: the slot may still hold what it held.
void holdMaybe(checker& c, qv::Expr* into, qv::Expr* x) {
  const slot at = own::guardPath(c, into);
  auto old = at.ok ? c.st.ifaceHolds.find(at.path) : c.st.ifaceHolds.end();
  const std::optional<ifaceBoxes> before =
      old != c.st.ifaceHolds.end() ? std::optional<ifaceBoxes>(old->second) : std::nullopt;
  noteIfaceHold(c, into, x);
  if (!before) return;
  auto now = c.st.ifaceHolds.find(at.path);
  if (now == c.st.ifaceHolds.end() || isWide(now->second)) return;
  for (const ifaceHold& h : *before) {
    if (!h.wide && addBox(now->second, h)) continue;
    now->second = wideHold(at.path);
    return;
  }
}

// The call was refused at pos already: one report stands for it.
bool refusedAt(const checker& c, qv::Pos pos) {
  if (c.errors.empty()) return false;
  const qv::Error& e = c.errors.back();
  return e.Path == c.curPath && e.Line == pos.Line && e.Col == pos.Col;
}

}  // namespace

void noteFieldSink(checker& c, const qv::Expr* target, const qv::Expr* src) {
  if (c.st.curFn == nullptr || target == nullptr || src == nullptr || qv::isa<qv::Addr>(src)) return;
  // Only a store crossing into shared storage makes a sink.
  const crossing x = crossingsOf(target);
  if (x.count == 0) return;
  const end into = endOf(c, target);
  if (into.param == -3) return;
  // A map's element read is judged at the call only within one argument,
  // where the map is the argument's own field.
  const end from = endOf(c, src);
  if (from.param != into.param && readsMap(src)) return;
  noteEnds(c, into, from, x);
}

void noteIfaceSink(checker& c, const qv::Expr* target, const qv::Expr* src) {
  if (c.st.curFn == nullptr || target == nullptr || src == nullptr || readsMap(src)) return;
  const end into = endOf(c, target);
  const end from = endOf(c, src);
  if (into.param == -3 || from.param == -3 || crossingsOf(target).count == 0) return;
  if (tooLong(into.path) || tooLong(from.path)) return;
  qv::FieldSink s{into.param, into.path, from.param, from.path, false};
  s.Iface = true;
  addFieldSink(c, s);
}

void applyFieldSinks(checker& c, qv::Pos pos, const qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args) {
  if (fn == nullptr || fn->sum().FieldSinks.empty()) return;
  // A value boxed for an interface parameter is the receiver of what the
  // callee runs on it.
  auto argAt = [&](int param) -> qv::Expr* {
    qv::Expr* a = nullptr;
    if (param == -1) a = fn->Recv != nullptr ? recv : nullptr;
    if (param >= 0 && static_cast<std::size_t>(param) < args.size()) a = args[static_cast<std::size_t>(param)];
    if (auto* b = qv::dyn<qv::Box>(a)) return b->X;
    return a;
  };
  // Checking the fields may check another body, which may change the list.
  const std::vector<qv::FieldSink> sinks = fn->sum().FieldSinks;
  for (const qv::FieldSink& s : sinks) {
    qv::Expr* to = argAt(s.Ptr);
    qv::Expr* of = argAt(s.From);
    if (s.Iface) {
      // The place takes what the argument holds (a boxed value, or the
      // holds of the caller's interface slot).
      if (to == nullptr || of == nullptr || !plainPath(to)) continue;
      qv::Expr* into = placeAt(c, to, s.Into, pos);
      qv::Expr* from = s.Path.empty() ? of : plainPath(of) ? placeAt(c, of, s.Path, pos) : nullptr;
      if (into != nullptr && from != nullptr) holdMaybe(c, into, from);
      // Ends of this function's own parameters handed on: its sink too.
      const end t = endOf(c, to);
      const end o = endOf(c, of);
      if (t.param != -3 && o.param != -3) {
        qv::FieldSink h{t.param, joinPath(t.path, s.Into), o.param, joinPath(o.path, s.Path), false};
        h.Iface = true;
        addFieldSink(c, h);
      }
      continue;
    }
    if (to == nullptr || of == nullptr || !plainPath(to) || !plainPath(of)) continue;
    // A store from an argument's place into that same place (one element
    // of its slice into another: a sort, a swap) moves what the place
    // holds already: it makes nothing outlive anything.
    if (s.Ptr == s.From && s.Into == s.Path) continue;
    // An address the call takes, stored itself, is of this call's own
    // storage, not a pointer the function was handed.
    if (!s.Path.empty() || !qv::isa<qv::Addr>(of)) handOn(c, endOf(c, to), endOf(c, of), s, pos);
    if (s.Plain || refusedAt(c, pos)) continue;
    qv::Expr* from = placeAt(c, of, s.Path, pos);
    qv::Expr* into = placeAt(c, to, s.Into, pos);
    // A pointer read out through another pointer or an element lives
    // where that storage does, which the sink between the two parameters
    // judges by the argument's place; one the argument holds by value is
    // known here as it is.
    // Within one argument no such sink is made: a read through a pointer
    // below the argument (its own, a field's) is judged here, by what the
    // pointee's field was given, and an element read by what the field's
    // elements were given.
    if (from == nullptr || into == nullptr) continue;
    const int beyond = crossingsOf(from).count - crossingsOf(noAddr(of)).count;
    if (beyond != 0 && s.Ptr != s.From) continue;
    // The synthetic read reports nothing of its own: the call's arguments
    // were checked already.
    ++c.st.quiet;
    const val v = expr(c, from);
    --c.st.quiet;
    if (!v.ok) continue;
    if (v.t.ptr) {
      holdPtr(c, pos, into, from, v);
      // Into a field through a pointer: the locals it may designate learn it.
      if (auto* sel = qv::dyn<qv::Select>(into)) {
        const std::optional<typ> bt = valueType(c, sel->X, true);
        if (bt && bt->ptr) noteStoreThrough(c, sel->X, std::string(sel->Name), from, v);
      }
    } else if (isStruct(c, v.t)) {
      // A struct copied between the fields, judged by what it holds.
      holdStruct(c, pos, into, from, v);
    } else if (aggregate(v.t) && v.life > 0) {
      // One an arena's lifetime keeps, judged as the store written out.
      keepArena(c, pos, into, v);
    } else if (v.local && aggregate(v.t) && !ifaceStays(c, into)) {
      // A call-local map or slice the field holds, stored where it
      // outlives the call, as the store written out here is.
      leave(c, pos, v);
    }
  }
}

}  // namespace check
