/*
 * Turns expressions into slot paths, strings such as s.items[].ch, and ties those paths to pointer
 * bindings and to the parameters of the current function. An expression query starts a walk, which
 * recurses over the expression and, at a call, goes on with the argument or receiver that the
 * callee's return summary names. The chase functions rewrite a path through c.st.binds, and the
 * parameter functions match its root against c.st.curFn, with index -1 for the receiver. A slot or
 * parameter query without an answer returns a value whose ok is false. Answers hold only for the
 * checker state at the time of the call, because bindings, variables and literal names are read
 * anew.
 */
#include "check/own/paths.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "check/names.h"
#include "check/own/ops.h"
#include "check/let.h"
#include "check/paths.h"
#include "check/preds.h"
#include "check/ptr_binds.h"
#include "check/own/guards.h"
#include "check/own/pins.h"
#include "check/own/port_owner.h"
#include "check/own/retarget.h"

namespace check::own {

namespace {

// The expression a call's pointer or aggregate result comes from, through
// the callee's return summary.
qv::Expr* returnedSrc(checker& c, const qv::Expr* x) { return check::returnedSrc(c, const_cast<qv::Expr*>(x)); }

// Writes index only on a match, so a caller must test the returned pointer before using the
// number. A null f yields null, which lets callers pass c.st.curFn unchecked.
const qv::Param* namedParam(const qv::Fn* f, const std::string& root, int& index) {
  if (f == nullptr) return nullptr;
  for (std::size_t i = 0; i < f->Params.size(); ++i) {
    if (f->Params[i].Name == root) {
      index = static_cast<int>(i);
      return &f->Params[i];
    }
  }
  return nullptr;
}

// A binding counts only if it has a slot and is not a chanBorrow; otherwise the path is treated as
// unbound. The result points into c.st.binds and must not be kept once that entry may be removed.
const ptrBind* boundSlot(const checker& c, const std::string& path) {
  auto it = c.st.binds.find(path);
  if (it == c.st.binds.end() || it->second.slot.empty() || it->second.chanBorrow) return nullptr;
  return &it->second;
}

// A call read through a chosen return: the index of its source (in
// returnedSrcs for a pointer or slice result, in valueResults for a copy).
using sourcePicks = std::map<const qv::Expr*, std::size_t>;
// The pick that stands for the last return, as a plain query reads it.
constexpr std::size_t lastReturn = static_cast<std::size_t>(-1);

// One top-level path query. Calls whose results copy an argument are
// followed argument by argument; each (call, depth) is worked out once, so
// a chain of copying calls costs its length, not two to its length.
struct walk {
  checker& c;
  // Depth is part of the key because copyRoot gives up past a depth limit, so the same call can
  // succeed near the top and fail further down.
  std::map<std::pair<const qv::Expr*, int>, slot> memo;
  // Set while every return is followed: the source chosen for each call,
  // and the calls read through their last return, in the order met.
  const sourcePicks* picks = nullptr;
  // Belongs to the caller. picked adds a call at most once, so one call reached along two routes
  // is branched on once per walk.
  std::vector<const qv::Expr*>* read = nullptr;

  slot path(const qv::Expr* x);
  slot copyRoot(const qv::Expr* x, int depth);
  slot pointee(qv::Expr* src);
  slot deref(const qv::Deref* d);
  slot call(const qv::Expr* x);
  qv::Expr* source(const qv::Expr* x);
  std::optional<copiedAt> copied(const qv::Expr* x);
  std::optional<std::size_t> picked(const qv::Expr* x);
};

// An index means a source was chosen for this call; nullopt means the caller should read it the
// plain way, through its last return. While returns are being enumerated, such a plain read is
// also noted in read, so pickEach learns which calls have alternatives.
std::optional<std::size_t> walk::picked(const qv::Expr* x) {
  if (picks == nullptr || !isCallish(x)) return std::nullopt;
  if (auto it = picks->find(x); it != picks->end() && it->second != lastReturn) return it->second;
  if (read != nullptr && std::find(read->begin(), read->end(), x) == read->end()) read->push_back(x);
  return std::nullopt;
}

// An index past the end of returnedSrcs gives null, which the callers take as no source.
qv::Expr* walk::source(const qv::Expr* x) {
  const std::optional<std::size_t> i = picked(x);
  if (!i) return returnedSrc(c, x);
  const std::vector<qv::Expr*> srcs = returnedSrcs(c, const_cast<qv::Expr*>(x));
  return *i < srcs.size() ? srcs[*i] : nullptr;
}

// A plain query may use entry 0 only when it is flagged last, because valueResults puts the last
// return's source first if it has one. When the last return copies nothing but an earlier one
// does, the plain query therefore fails instead of answering with the wrong return.
std::optional<copiedAt> walk::copied(const qv::Expr* x) {
  const std::optional<std::size_t> i = picked(x);
  const std::vector<copiedAt> from = valueResults(c, x);
  const std::size_t at = i ? *i : 0;
  if (at >= from.size() || (!i && !from[0].last)) return std::nullopt;
  return from[at];
}

// Maps a pointer-valued expression to the slot it points at. For &s.a the address cancels out and
// the answer is s.a; a field select stands for its pointee under its own path; the rest is wrapped
// in a new Deref from the arena, so that bindings and nested calls are handled in deref.
slot walk::pointee(qv::Expr* src) {
  if (const auto* a = qv::dyn<qv::Addr>(src)) return path(a->X);
  if (qv::isa<qv::Select>(src)) return path(src);
  auto* d = qv::node<qv::Deref>(c.arena);
  d->X = src;
  d->Pos = qv::exprPos(src);
  return path(d);
}

// Follows at most one binding: with p bound to s.buf, *p gives s.buf, and with p unbound it gives
// p itself. Further hops are left to chase. Once a call has a source, its pointee is the final
// answer, even when that has no path.
slot walk::deref(const qv::Deref* d) {
  slot base = ptrSlot(d->X);
  if (!base.ok) {
    if (qv::Expr* src = source(d->X)) return pointee(src);
    base = path(d->X);
    if (!base.ok) return {};
  }
  if (const ptrBind* b = boundSlot(c, base.path)) return {b->slot, true};
  return base;
}

// The kind of result decides how the source is read: a pointer leads to its pointee, a result with
// an element type shares the path of its source, and other values are copies. A call with no known
// callee or result type also lands in copyRoot, where it finds no source and fails.
slot walk::call(const qv::Expr* x) {
  const qv::Fn* fn = resultFn(c, x);
  const qv::Type* r = fn != nullptr ? fn->Result : nullptr;
  if (r != nullptr && r->Ptr) {
    if (qv::Expr* src = source(x)) return pointee(src);
    return {};
  }
  if (r != nullptr && r->Elem != nullptr) {
    if (qv::Expr* src = source(x)) return path(src);
    return {};
  }
  return copyRoot(x, 0);
}

// Builds the path from the root outwards, so a failure at the root fails the whole expression,
// except where a select can still be split by addrBase.
slot walk::path(const qv::Expr* x) {
  if (x == nullptr) return {};
  switch (x->kind) {
    case qv::EK::Name: return {qv::as<qv::Name>(x)->Name, true};
    case qv::EK::Select: {
      const auto* s = qv::as<qv::Select>(x);
      slot base = path(s->X);
      if (base.ok) {
        base.path += '.';
        base.path += s->Name;
        return base;
      }
      const check::baseAt b = check::addrBase(const_cast<qv::Expr*>(x));
      if (b.base == nullptr || !b.crossed) return {};
      slot p = path(b.base);
      if (!p.ok) return {};
      return {p.path + "." + b.path, true};
    }
    case qv::EK::Index: {
      slot base = path(qv::as<qv::Index>(x)->X);
      if (!base.ok) return {};
      // The index value is dropped: xs[0] and xs[i] both become xs[], so the elements of one
      // container cannot be told apart by path.
      base.path += "[]";
      return base;
    }
    case qv::EK::SliceExpr: {
      // Slicing adds nothing to the path, since the result shares its operand's elements:
      // v[1:3][0] is v[], just like v[0].
      const auto* s = qv::as<qv::SliceExpr>(x);
      if (s->Str) return {};
      return path(s->X);
    }
    case qv::EK::Freezed: return path(qv::as<qv::Freezed>(x)->X);
    case qv::EK::SliceLit:
    case qv::EK::MapLit: {
      // Literals are named once published; none is published yet.
      auto it = c.litNames.find(x);
      if (it == c.litNames.end() || it->second.empty()) return {};
      return {it->second, true};
    }
    case qv::EK::Deref: return deref(qv::as<qv::Deref>(x));
    case qv::EK::Call:
    case qv::EK::MethCall: return call(x);
    default: return {};
  }
}

// Finds the slot a by-value call result was copied from. If the callee returns field ch of its
// first parameter, a call on s has path(s) = s and from->path = ch, giving s.ch. The limit counts
// only the direct recursion here; a nested call reached through path starts again at depth 0.
slot walk::copyRoot(const qv::Expr* x, int depth) {
  if (x == nullptr || depth > 8) return {};
  const auto key = std::make_pair(x, depth);
  if (auto it = memo.find(key); it != memo.end()) return it->second;
  slot out;
  if (const std::optional<copiedAt> from = copied(x)) {
    const qv::Expr* e = from->x;
    while (const auto* a = qv::dyn<const qv::Addr>(e)) e = a->X;
    if (slot p = path(e); p.ok) {
      out = {joinSlot(p.path, from->path), true};
    } else {
      out = copyRoot(e, depth + 1);
    }
  }
  // Failures are stored as well. A nested call is tried both through path and through the deeper
  // copyRoot, so a failing chain would otherwise double its work at each level.
  memo[key] = out;
  return out;
}

}  // namespace

// Cuts at the first dot only, so brackets stay with the root: xs[].ch splits into xs[] and ch. Use
// splitHead when the bare variable name is needed.
std::pair<std::string, std::string> splitSlot(const std::string& path) {
  const std::size_t dot = path.find('.');
  if (dot == std::string::npos) return {path, ""};
  return {path.substr(0, dot), path.substr(dot + 1)};
}

// Cuts at the first dot or bracket. The dot is dropped but the bracket is kept: s.a gives s and a,
// while xs[].ch gives xs and [].ch. That difference is what lets joinSlot put the path together
// again.
std::pair<std::string, std::string> splitHead(const std::string& path) {
  const std::size_t cut = path.find_first_of(".[");
  if (cut == std::string::npos || cut == 0) return {path, ""};
  if (path[cut] == '.') return {path.substr(0, cut), path.substr(cut + 1)};
  return {path.substr(0, cut), path.substr(cut)};
}

// Undoes splitHead: a rest that starts with a bracket is appended directly, and another non-empty
// rest gets a dot in front.
std::string joinSlot(const std::string& base, const std::string& rest) {
  if (rest.empty()) return base;
  if (rest.front() == '[') return base + rest;
  return base + "." + rest;
}

// Makes one step: the first prefix found with a usable binding is replaced by its slot and the
// remainder is kept. With p bound to s.head, p.next.ch becomes s.head.next.ch. If no prefix
// qualifies, path comes back unchanged, which callers use as the sign to stop.
std::string chaseSkip(const checker& c, const std::string& path, const std::string& skip) {
  if (c.st.binds.empty()) return path;
  // The prefixes of path, longest first, each looked up in place.
  std::string_view p = path;
  for (;;) {
    auto it = c.st.binds.find(p);
    if (it != c.st.binds.end()) {
      const ptrBind& b = it->second;
      const bool whole = p.size() == path.size();
      // The binding of skip itself is passed over, with one exception for elements: when skip is
      // the whole path, xs[] bound to ys[] is still followed, but xs[] bound to y is not.
      const bool passes = p != skip || (whole && path.ends_with("[]") && b.slot.find("[]") != std::string::npos);
      if (!b.slot.empty() && !b.chanBorrow && b.slot != p && passes) {
        // The remainder starts with its own dot or bracket, so plain concatenation is right here
        // and joinSlot would add a second dot.
        return whole ? b.slot : b.slot + path.substr(p.size());
      }
    }
    const std::size_t dot = p.rfind('.');
    if (dot != std::string_view::npos && dot != 0) {
      p = p.substr(0, dot);
    } else if (p.size() > 2 && p.ends_with("[]")) {
      p.remove_suffix(2);
    } else {
      return path;
    }
  }
}

std::string chaseOnce(const checker& c, const std::string& path) { return chaseSkip(c, path, ""); }

std::string chase(const checker& c, const std::string& path) {
  // With nothing bound no step moves the path.
  if (c.st.binds.empty()) return path;
  std::string p = chaseOnce(c, path);
  if (p == path) return p;
  chainSeen seen(path);
  if (seen.stops(p)) return path;
  for (;;) {
    std::string next = chaseOnce(c, p);
    if (next == p || seen.stops(next)) return p;
    p = std::move(next);
  }
}

// Like chase, but each step skips the binding of the whole current path and uses those of its
// prefixes. With p bound to s.a, p stays p while p.x becomes s.a.x, so a pointer variable keeps
// its own name and only what lies below it is renamed.
std::string chaseAlias(const checker& c, const std::string& path) {
  std::string p = chaseSkip(c, path, path);
  if (p == path) return path;
  chainSeen seen(p);
  for (;;) {
    std::string next = chaseSkip(c, p, p);
    if (next == p || seen.stops(next)) return p;
    p = std::move(next);
  }
}

// Hands out the alias only when its root is a pointer parameter or pointer receiver of the current
// function. In other cases the caller gets path back and need not check for failure.
std::string paramAlias(const checker& c, const std::string& path) {
  const std::string a = chaseAlias(c, path);
  if (!a.empty() && a != path && paramSlot(c, splitSlot(a).first).ok) return a;
  return path;
}

// Accepts pointer types only, because a store through a by-value parameter's own slot stays in the
// callee's copy. The receiver is tried before the parameters.
paramAt paramSlot(const checker& c, const std::string& root) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr) return {};
  if (f->Recv != nullptr && f->Recv->Name == root && f->Recv->Type != nullptr && f->Recv->Type->Ptr) {
    return {-1, true};
  }
  int i = 0;
  const qv::Param* p = namedParam(f, root, i);
  if (p != nullptr && p->Type != nullptr && p->Type->Ptr) return {i, true};
  return {};
}

// Widens paramSlot to by-value parameters and receivers whose type valueChanCarrier accepts, with
// the same numbering.
paramAt useParam(const checker& c, const std::string& root) {
  if (paramAt p = paramSlot(c, root); p.ok) return p;
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr) return {};
  if (f->Recv != nullptr && f->Recv->Name == root && valueChanCarrier(c, f->Recv->Type)) return {-1, true};
  int i = 0;
  const qv::Param* p = namedParam(f, root, i);
  if (p != nullptr && valueChanCarrier(c, p->Type)) return {i, true};
  return {};
}

namespace {

// What the field walk from root along rest meets first of what leaves the
// root's own storage: a pointer (or a shared element), or an interface
// whose boxed value the rest of the path reaches into.
enum class crossing { none, ptr, iface };

// Stops at the first crossing, and a pointer field counts even as the last step. Unknown
// variables, structs and fields give none, so none can also mean that the walk could not go on.
crossing pathCrossing(const checker& c, const std::string& root, const std::string& rest) {
  if (rest.empty()) return crossing::none;
  auto v = c.st.vars.find(root);
  if (v == c.st.vars.end()) return crossing::none;
  typ cur = v->second;
  std::size_t at = 0;
  while (at <= rest.size()) {
    const std::size_t dot = rest.find('.', at);
    std::string step = rest.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    if (cur.ptr) return crossing::ptr;
    // An element of a slice or map field lies in storage its copies share.
    const std::size_t open = step.find('[');
    const bool elem = open != std::string::npos && open > 0;
    if (elem) step.resize(open);
    if (cur.iface) return crossing::iface;
    if (cur.name.empty() || cur.name == "chan" || cur.elem || cur.key) return crossing::none;
    const qv::Struct* s = structOf(c, structKey(cur));
    if (s == nullptr) return crossing::none;
    const qv::Field* field = nullptr;
    for (const qv::Field& f : s->Fields) {
      if (f.Name == step) {
        field = &f;
        break;
      }
    }
    if (field == nullptr || field->Type == nullptr) return crossing::none;
    if (field->Type->Ptr) return crossing::ptr;
    // For a by-value s, items[].ch stops here: the copy has its own slice header but the same
    // elements as the caller, so the step counts as a pointer.
    if (elem) return field->Type->Elem != nullptr || field->Type->Key != nullptr ? crossing::ptr : crossing::none;
    cur = typOf(field->Type);
    // An interface field that ends the path is not a crossing. It becomes one only when another
    // step reaches into the boxed value, which the test at the top of the loop then sees.
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  return crossing::none;
}

}  // namespace

bool pathCrossesPtr(const checker& c, const std::string& root, const std::string& rest) {
  return pathCrossing(c, root, rest) == crossing::ptr;
}

// Answers false only when a known struct on the way lacks the named field. Whatever cannot be
// followed, such as an unknown type, a bracket or a field with elements or keys, gives true, so
// true means not ruled out.
bool boxedHas(const checker& c, const qv::Box* b, const std::string& path) {
  const qv::Struct* s = structOf(c, std::string(b->Concrete));
  std::size_t at = 0;
  while (s != nullptr && at < path.size() && path[at] != '[') {
    const std::size_t end = path.find_first_of(".[", at);
    const std::string_view step = std::string_view(path).substr(at, end == std::string::npos ? end : end - at);
    const qv::Field* field = nullptr;
    for (const qv::Field& f : s->Fields) {
      if (f.Name == step) {
        field = &f;
        break;
      }
    }
    if (field == nullptr) return false;
    if (end == std::string::npos || path[end] != '.' || field->Type == nullptr) return true;
    const qv::Type* t = field->Type;
    s = t->Elem == nullptr && t->Key == nullptr ? structOf(c, structKey(t)) : nullptr;
    at = end + 1;
  }
  return true;
}

namespace {

// The parameter of interface type named root: the value boxed for it is
// the caller's, so a slot below it is the caller's slot.
paramAt ifaceParam(const checker& c, const std::string& root) {
  const qv::Fn* f = c.st.curFn;
  int i = 0;
  const qv::Param* p = namedParam(f, root, i);
  if (p == nullptr || p->Type == nullptr) return {};
  const qv::Type* t = p->Type;
  if (t->Ptr || t->Elem != nullptr || t->Key != nullptr) return {};
  if (!t->Iface && !c.pkg.ifaces.contains(std::string(t->Name))) return {};
  return {i, true};
}

}  // namespace

// Finds the parameter through which a slot reaches storage of the caller. The order matters: a
// pointer parameter answers for any rest, then a pointer crossed on the way, and only then, for a
// non-empty rest, a boxed interface value. For a by-value s that carries channels, p.ch through a
// pointer field p belongs to s, while n.ch in a plain nested struct n gives no answer.
paramAt carrierSlot(const checker& c, const std::string& root, const std::string& rest) {
  if (paramAt p = paramSlot(c, root); p.ok) return p;
  const crossing x = pathCrossing(c, root, rest);
  if (x == crossing::ptr) return useParam(c, root);
  if (rest.empty()) return {};
  if (paramAt p = ifaceParam(c, root); p.ok) return p;
  // A path into the value an interface field of a by-value parameter (or
  // receiver) holds: that value is boxed by the caller, as for a parameter
  // of interface type.
  if (x == crossing::iface) {
    const qv::Fn* f = c.st.curFn;
    if (f == nullptr) return {};
    if (f->Recv != nullptr && f->Recv->Name == root) return {-1, true};
    int i = 0;
    if (namedParam(f, root, i) != nullptr) return {i, true};
  }
  return {};
}

// Covers slots held inside the callee's own copy of a by-value parameter or receiver. In the
// example at carrierSlot the answers swap: n.ch is found here and p.ch is not.
paramAt ownedSlot(const checker& c, const std::string& root, const std::string& rest) {
  if (rest.empty() || pathCrossesPtr(c, root, rest)) return {};
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr) return {};
  if (f->Recv != nullptr && f->Recv->Name == root && valueChanCarrier(c, f->Recv->Type)) return {-1, true};
  int i = 0;
  const qv::Param* p = namedParam(f, root, i);
  if (p != nullptr && valueChanCarrier(c, p->Type)) return {i, true};
  return {};
}

// Each query gets a fresh walk, so its memo cannot carry an answer over to a time when the
// bindings have changed.
slot guardPath(checker& c, const qv::Expr* x) {
  walk w{c, {}};
  return w.path(x);
}

// Falls back to the plain pointer slot only when the walk finds nothing, so a path resolved
// through bindings or calls wins.
slot slotPath(checker& c, const qv::Expr* x) {
  slot g = guardPath(c, x);
  if (g.ok) return g;
  return ptrSlot(x);
}

slot valueCopyRootDepth(checker& c, const qv::Expr* x, int depth) {
  walk w{c, {}};
  return w.copyRoot(x, depth);
}

slot valueCopyRoot(checker& c, const qv::Expr* x) { return valueCopyRootDepth(c, x, 0); }

// Names the operand that the last return copies. A null fn means no answer, but x may be null with
// fn set, when the summary says receiver and the call has none, so callers must check both. A
// parameter with a RetPath is accepted directly; a whole parameter only if it does not escape and
// the receiver is not returned too.
copiedFrom valueResult(checker& c, const qv::Expr* x) {
  qv::Fn* fn = nullptr;
  qv::Expr* recv = nullptr;
  const std::vector<qv::Expr*>* args = nullptr;
  if (const auto* call = qv::dyn<const qv::Call>(x)) {
    fn = resultFn(c, x);
    args = &call->Args;
  } else if (const auto* m = qv::dyn<const qv::MethCall>(x)) {
    fn = resultFn(c, x);
    // A method-style call that resolves to an imported function has no receiver, so recv stays
    // null there.
    if (importedFn(c, m) == nullptr) recv = m->Recv != nullptr ? m->Recv : m->X;
    args = &m->Args;
  } else {
    return {};
  }
  if (fn == nullptr || fn->Result == nullptr || fn->Result->Ptr) return {};
  if (fn->sum().RetCopy) return {fn, recv};
  const int n = static_cast<int>(args->size());
  // RetParam may be negative or exceed the arguments of this call; both indexing returns below
  // rely on this check.
  const bool inRange = fn->sum().RetParam >= 0 && fn->sum().RetParam < n;
  if (!fn->sum().RetPath.empty() && inRange) return {fn, (*args)[fn->sum().RetParam]};
  if (!escapesArg(fn) && !fn->sum().RetRecv && inRange) return {fn, (*args)[fn->sum().RetParam]};
  return {};
}

// Lists the last return's source first, then those of the other returns. Position is meaningful:
// copied trusts entry 0, and picks store indexes into this list. For a callee that returns a and
// later b, the list is b with last set, then a.
std::vector<copiedAt> valueResults(checker& c, const qv::Expr* x) {
  std::vector<copiedAt> out;
  qv::Expr* recv = nullptr;
  const std::vector<qv::Expr*>* args = nullptr;
  if (const auto* k = qv::dyn<const qv::Call>(x)) {
    args = &k->Args;
  } else if (const auto* m = qv::dyn<const qv::MethCall>(x)) {
    if (importedFn(c, m) == nullptr) recv = m->Recv != nullptr ? m->Recv : m->X;
    args = &m->Args;
  } else {
    return out;
  }
  const qv::Fn* fn = resultFn(c, x);
  if (fn == nullptr || fn->Result == nullptr || fn->Result->Ptr) return out;
  auto add = [&out](qv::Expr* e, const std::string& path, bool last) {
    if (e == nullptr) return;
    // The last return is added first, so when RetSrcs names the same source and path again, the
    // entry that survives is the one flagged last.
    for (const copiedAt& have : out) {
      if (have.x == e && have.path == path) return;
    }
    out.push_back({e, path, last});
  };
  if (const copiedFrom from = valueResult(c, x); from.fn != nullptr) add(from.x, fn->sum().RetPath, true);
  for (const qv::RetSrc& r : fn->sum().RetSrcs) {
    const bool inRange = r.Param >= 0 && static_cast<std::size_t>(r.Param) < args->size();
    if (r.Copy) {
      add(recv, r.Path, false);
    } else if (inRange && (!r.Path.empty() || (!escapesArg(fn, r.Escapes, r.Param) && !r.Recv))) {
      add((*args)[r.Param], r.Path, false);
    }
  }
  return out;
}

namespace {

// Sources followed for one query of every return, so that calls with
// several returns nested in each other stay bounded.
constexpr int everyReturnBudget = 64;

// The slot x designates with the picks made, then with each other source
// of the calls read through their last return: the calls met before one
// keep their last return, so every choice is walked once.
void pickEach(checker& c, const qv::Expr* x, sourcePicks picks, guardSlots& out, int& budget) {
  // Picks is this call's own copy, while out and budget are shared by the whole recursion, so the
  // bound applies to the query and not to each branch.
  std::vector<const qv::Expr*> read;
  walk w{c, {}, &picks, &read};
  if (const slot s = w.path(x); s.ok && std::find(out.paths.begin(), out.paths.end(), s.path) == out.paths.end()) {
    out.paths.push_back(s.path);
  }
  for (const qv::Expr* k : read) {
    const qv::Fn* fn = resultFn(c, k);
    const qv::Type* r = fn != nullptr ? fn->Result : nullptr;
    const bool byCopy = r != nullptr && !r->Ptr && r->Elem == nullptr;
    // Which sources the last return is: those the plain walk already took.
    std::vector<bool> taken;
    // The flags must come from the same list that the picks index, valueResults for copies and
    // returnedSrcs for pointers and slices, or index i would select a different source in the next
    // walk.
    if (byCopy) {
      for (const copiedAt& a : valueResults(c, k)) taken.push_back(a.last);
    } else {
      const qv::Expr* last = returnedSrc(c, k);
      for (const qv::Expr* e : returnedSrcs(c, const_cast<qv::Expr*>(k))) taken.push_back(e == last);
    }
    for (std::size_t i = 0; i < taken.size(); ++i) {
      if (taken[i]) continue;
      // With a budget of 64, the 64th alternative is still walked and the next one sets wide,
      // which then unwinds all levels.
      if (--budget < 0) {
        out.wide = true;
        return;
      }
      sourcePicks next = picks;
      next[k] = i;
      pickEach(c, x, std::move(next), out, budget);
      if (out.wide) return;
    }
    picks[k] = lastReturn;
  }
}

}  // namespace

guardSlots everyGuardPath(checker& c, const qv::Expr* x) {
  guardSlots out;
  int budget = everyReturnBudget;
  pickEach(c, x, {}, out, budget);
  // A partial list could pass for a complete one, so it is dropped. Callers must test wide,
  // because empty paths alone also mean that x has no slot.
  if (out.wide) out.paths.clear();
  return out;
}

slot pointeePath(checker& c, qv::Expr* src) {
  walk w{c, {}};
  return w.pointee(src);
}

// Stricter than guardPath: for *p with p an unbound pointer variable, guardPath would answer p,
// whereas here the query fails because the real target is unknown.
slot closeBase(checker& c, qv::Expr* x) {
  while (const auto* a = qv::dyn<qv::Addr>(x)) x = a->X;
  if (x == nullptr || untracedDeref(c, x)) return {};
  return guardPath(c, x);
}

namespace {

// untracedDeref with a bound on the return sources followed: past it the
// pointer counts as untraced.
bool untracedIn(checker& c, qv::Expr* x, int& budget) {
  // A call's result is traced only when every return's source is.
  auto viaCall = [&c, &budget](qv::Expr* k) {
    // Without a source for the last return nothing is known about the result, so the other returns
    // need no look.
    if (returnedSrc(c, k) == nullptr) return true;
    for (qv::Expr* s : returnedSrcs(c, k)) {
      if (--budget < 0) return true;
      // Splits the sources in the same way as walk::pointee, so the check follows the route that
      // the path query would take.
      if (auto* a = qv::dyn<qv::Addr>(s)) {
        if (untracedIn(c, a->X, budget)) return true;
        continue;
      }
      if (qv::isa<qv::Select>(s)) {
        if (untracedIn(c, s, budget)) return true;
        continue;
      }
      auto* d = qv::node<qv::Deref>(c.arena);
      d->X = s;
      d->Pos = qv::exprPos(s);
      if (untracedIn(c, d, budget)) return true;
    }
    return false;
  };
  if (x == nullptr) return false;
  switch (x->kind) {
    case qv::EK::Select: return untracedIn(c, qv::as<qv::Select>(x)->X, budget);
    case qv::EK::Index: return untracedIn(c, qv::as<qv::Index>(x)->X, budget);
    case qv::EK::Addr: return untracedIn(c, qv::as<qv::Addr>(x)->X, budget);
    case qv::EK::Deref: {
      qv::Expr* y = qv::as<qv::Deref>(x)->X;
      if (slot b = ptrSlot(y); b.ok) {
        // A bound pointer is traced as far as its target goes; what remains is whether the
        // expression holding the pointer is itself reached through an untraced one.
        if (boundSlot(c, b.path) != nullptr) return untracedIn(c, y, budget);
        if (const auto* n = qv::dyn<const qv::Name>(y)) {
          auto v = c.st.vars.find(n->Name);
          // A name known to have a non-pointer type is let through. A name missing from vars
          // counts as untraced.
          if (v != c.st.vars.end() && !v->second.ptr) return false;
        }
        return true;
      }
      return viaCall(y);
    }
    case qv::EK::Call:
    case qv::EK::MethCall: {
      const qv::Fn* fn = resultFn(c, x);
      // A by-value result is a copy, so no pointer is followed and nothing can be untraced.
      if (fn == nullptr || fn->Result == nullptr || !fn->Result->Ptr) return false;
      return viaCall(x);
    }
    default: return false;
  }
}

}  // namespace

// The budget is new for each query and shared by its nested calls; running out makes the answer
// true, the cautious one.
bool untracedDeref(checker& c, qv::Expr* x) {
  int budget = everyReturnBudget;
  return untracedIn(c, x, budget);
}

bool namedDeref(checker& c, const qv::Deref* d) {
  if (slot b = ptrSlot(d->X); b.ok) {
    auto it = c.st.binds.find(b.path);
    if (it == c.st.binds.end() || it->second.chanBorrow) return false;
    // The target must lie below a variable: p bound to s.a or xs[] passes, p bound to plain s does
    // not. An empty slot fails here too.
    if (it->second.slot.find_first_of(".[") == std::string::npos) return false;
  }
  return guardPath(c, d).ok;
}

}  // namespace check::own
