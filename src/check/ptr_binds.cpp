#include "check/ptr_binds.h"

#include <algorithm>
#include <set>
#include <vector>

#include "check/let.h"
#include "check/names.h"
#include "check/own/cands.h"
#include "check/own/ownership.h"
#include "check/own/paths.h"
#include "check/own/ret_cands.h"
#include "check/own/retarget.h"
#include "check/own/slots.h"
#include "check/resolve.h"
#include "check/preds.h"
#include "check/write_marks.h"

namespace check {

namespace {

// Bindings exist only while a body is checked.
bool bindsExist(const checker& c) { return c.st.curFn != nullptr; }

std::string headOf(const std::string& path) { return path.substr(0, path.find_first_of(".[")); }

// A key that stands for any element of an aggregate.
bool elemKey(const std::string& key) { return key.find("[]") != std::string::npos; }

// The binding part of copyBind.
void copyMainBind(checker& c, const std::string& key, const slot& src);

// A binding no address made, of a pointer read from slotPath. Unless it is
// the pointer parameter root itself, it designates what the pointer at
// that path points at, not the storage that holds it.
ptrBind fresh(const checker& c, std::string root, std::string slotPath) {
  ptrBind b;
  if (slotPath != root) b.desRoot = untracedDes(slotPath).root;
  b.root = std::move(root);
  b.slot = std::move(slotPath);
  b.depth = c.st.blockDepth;
  b.aref = 0;
  return b;
}

// A parameter or the receiver held by value, not a local declared with
// its name.
bool valueParam(const checker& c, const std::string& name) {
  return !pointerParam(c, name) && paramOrRecv(c, name);
}

qv::Expr* stripAddr(qv::Expr* x) {
  if (auto* a = qv::dyn<qv::Addr>(x)) return a->X;
  return x;
}

// The package function or method a call calls, with its arguments.
struct callee {
  const qv::Fn* fn = nullptr;
  const std::vector<qv::Expr*>* args = nullptr;
  qv::MethCall* meth = nullptr;
};

callee calleeOf(const checker& c, qv::Expr* x) {
  // A call under `or return` gives its plain result.
  while (auto* o = qv::dyn<qv::OrReturn>(x)) x = o->X;
  if (auto* k = qv::dyn<qv::Call>(x)) {
    auto f = c.pkg.funcs.find(k->Name);
    if (f == c.pkg.funcs.end() || f->second == nullptr) return {};
    return {f->second, &k->Args, nullptr};
  }
  if (auto* m = qv::dyn<qv::MethCall>(x)) {
    // An imported function is read as the package's own are; it takes no
    // receiver.
    if (const qv::Fn* fn = importedFn(c, m)) return {fn, &m->Args, nullptr};
    if (m->TypeName.empty()) return {};
    auto t = c.pkg.methods.find(m->TypeName);
    if (t == c.pkg.methods.end()) return {};
    auto f = t->second.find(m->Name);
    if (f == t->second.end() || f->second == nullptr) return {};
    return {f->second, &m->Args, m};
  }
  return {};
}

// The variable at the root of src, a place inside the call x's receiver
// or an argument, was given to it by address.
bool givenByAddr(const checker& c, qv::Expr* x, const qv::Expr* src) {
  const callee k = calleeOf(c, x);
  const std::string_view root = rootView(src);
  if (k.fn == nullptr || root.empty()) return false;
  auto byAddr = [root](const qv::Expr* e) { return qv::isa<qv::Addr>(e) && rootView(e) == root; };
  if (k.meth != nullptr && byAddr(k.meth->Recv)) return true;
  return std::any_of(k.args->begin(), k.args->end(), byAddr);
}

// src, a place inside the call x's argument, lies in what a pointer the
// caller holds points at (t.rows[i] with t a pointer): an address of it
// made in the callee is a new pointer, as t.rows[i] taken here would be.
bool insidePointee(const checker& c, const qv::Expr* src) {
  if (src == nullptr || qv::isa<qv::Name>(src)) return false;
  const std::string_view root = rootView(src);
  if (root.empty()) return false;
  auto v = c.st.vars.find(std::string(root));
  return v != c.st.vars.end() && v->second.ptr;
}

// The call x hands back the address of src as a pointer of its own: src
// was given by address, or lies inside what a pointer variable points at
// (`t.rows[0]` of `t *Table`), as an address taken there in place is.
bool handsNewPointer(const checker& c, qv::Expr* x, const qv::Expr* src) {
  return givenByAddr(c, x, src) || insidePointee(c, src);
}

// The callee's result points into argument RetParam.
bool intoArg(const qv::Fn* fn, std::size_t nargs) {
  const qv::Summary& s = fn->sum();
  return s.RetParam >= 0 && static_cast<std::size_t>(s.RetParam) < nargs && (escapesArg(fn) || s.RetRecv);
}

}  // namespace

bool escapesArg(const qv::Fn* fn) {
  const qv::Summary& s = fn->sum();
  return escapesArg(fn, s.RetEscapes, s.RetParam);
}

bool escapesArg(const qv::Fn* fn, bool escapes, int param) {
  if (!escapes) return false;
  if (fn->Result == nullptr || fn->Result->Ptr) return true;
  if (param < 0 || static_cast<std::size_t>(param) >= fn->Params.size()) return true;
  const qv::Type* t = fn->Params[param].Type;
  if (t == nullptr) return true;
  const typ pt = typOf(t);
  return pt.ptr || pt.elem || pt.key || pt.iface || pt.name == "arena";
}

namespace {

// A new pointer at key to the storage while another pointer wrote through it.
bool writtenElsewhere(checker& c, const std::string& key, const std::string& root, const std::string& path = {}) {
  return c.st.binds.writtenElsewhere(key, root, path);
}

// The place x holds a value that is no pointer: a call returning x hands
// back the address of x.
bool placeIsValue(const checker& c, const qv::Expr* x) {
  const std::optional<typ> t = valueType(c, x, true);
  return t && !t->ptr;
}

// The binding at key, a copy of the pointer given, designates the place
// src inside what that pointer points at.
void designateStorage(checker& c, const std::string& key, const qv::Expr* src) {
  auto b = c.st.binds.find(key);
  if (b == c.st.binds.end()) return;
  if (const designation d = designate(c, src); d.ok()) {
    b->second.desRoot = d.root;
    b->second.desPath = d.path;
  }
}

// Calls nested in each other's arguments followed to the one whose
// argument the result is, as the return summaries follow them.
constexpr int kNestedCalls = 8;

// The binding the last return of a call gives, or that of a plain copy.
// The pointer made may be one to what any return gives: a variable written
// through another pointer is reported whichever return names it.
void trackResult(checker& c, qv::Pos pos, const std::string& key, qv::Expr* x, const val& v, int depth = 0) {
  qv::Expr* src = returnedSrc(c, x);
  if (src == nullptr) {
    copyBind(c, key, x);
    return;
  }
  if (auto* a = qv::dyn<qv::Addr>(src)) {
    const slot s = ptrSlot(a->X);
    noteAddr(c, key, rootName(src), s.ok ? s.path : std::string(), pos, v, designate(c, a->X));
    return;
  }
  // The result is the result of the call given as the argument: bound as
  // that call's would be.
  if (isCallish(src) && depth < kNestedCalls) {
    trackResult(c, pos, key, src, v, depth + 1);
    return;
  }
  if (noteReturnedAddr(c, key, x, src, pos, v)) return;
  // A call handing back the address of storage inside an argument (an
  // inline field, an element of a slice it holds by value) gives a pointer
  // to that storage, not a copy of a pointer stored there: a new one when
  // the argument was given by address, a copy of the pointer given else.
  if (auto* s = qv::dyn<qv::Select>(src);
      s != nullptr && inlineFieldAddr(c, s, v.t) && handsNewPointer(c, x, src)) {
    if (const slot g = own::guardPath(c, s); g.ok) {
      noteAddr(c, key, rootName(s), g.path, pos, v, designate(c, s));
      return;
    }
  }
  if (placeIsValue(c, src)) {
    if (const designation d = designate(c, src); d.ok() && handsNewPointer(c, x, src)) {
      const slot at = own::guardPath(c, src);
      noteAddr(c, key, rootName(src), at.ok ? at.path : std::string(), pos, v, d);
      return;
    }
    copyBind(c, key, src);
    designateStorage(c, key, src);
    return;
  }
  copyBind(c, key, src);
}

bool ptrValued(const checker& c, const qv::Expr* x) {
  const std::optional<typ> t = valueType(c, x, true);
  return t && t->ptr;
}

// The place whose address the call x hands back as the return source src:
// an address it was given, a variable given by address, or storage inside
// an argument held by value (an element of a slice); null when src is a
// pointer, or storage no address of the caller's names (an arena).
const qv::Expr* addrOf(const checker& c, qv::Expr* x, const qv::Expr* src) {
  if (const auto* a = qv::dyn<const qv::Addr>(src)) return a->X;
  if (const auto* n = qv::dyn<const qv::Name>(src)) {
    const callee k = calleeOf(c, x);
    if (k.fn == nullptr) return nullptr;
    for (const qv::Expr* e : *k.args) {
      const auto* a = qv::dyn<const qv::Addr>(e);
      const auto* op = a != nullptr ? qv::dyn<const qv::Name>(a->X) : nullptr;
      if (op != nullptr && op->Name == n->Name) return op;
    }
    return nullptr;
  }
  return placeIsValue(c, src) ? src : nullptr;
}

// The pointers the other returns of the call x may hand back, which the
// key may hold instead of its binding: an address given is a pointer of
// its own, a pointer given is held as it is.
void holdReturns(checker& c, qv::Pos pos, const std::string& key, qv::Expr* x) {
  if (!bindsExist(c)) return;
  const std::vector<qv::Expr*> srcs = returnedSrcs(c, x, true);
  if (srcs.size() < 2 && (srcs.empty() || srcs.front() == returnedSrc(c, x))) return;
  const std::vector<heldPtr> bound = c.st.binds.heldAt(key);
  std::vector<heldPtr> more;
  if (const std::vector<heldPtr>* was = c.st.binds.alsoAt(key)) more = *was;
  bool refused = false;
  for (qv::Expr* e : srcs) {
    std::vector<heldPtr> held;
    if (const qv::Expr* at = addrOf(c, x, e)) {
      const designation d = designate(c, at);
      if (!d.ok()) continue;
      if (std::any_of(bound.begin(), bound.end(), [&d](const heldPtr& h) { return h.root == d.root && h.at == d.path; })) {
        continue;
      }
      // Storage inside a pointer given is reached by a copy of it, as the
      // pointers no address made are one; an address given is a new one.
      if (!qv::isa<qv::Addr>(e) && !qv::isa<qv::Name>(e) && !handsNewPointer(c, x, e)) {
        held.push_back({d.root, d.path, 0, nextBindSerial(), -1});
      } else {
        if (!refused && c.st.binds.writtenElsewhere(key, d.root, d.path)) {
          c.error(pos, "pointeur mutable");
          refused = true;
        }
        held.push_back({d.root, d.path, ++c.lastBindID, nextBindSerial(), -1});
      }
    } else if (!ptrValued(c, e)) {
      continue;
    } else if (const std::string k = ptrKey(c, e); !k.empty()) {
      held = c.st.binds.heldAt(k);
    } else if (const designation d = pointeeDes(c, e); d.ok()) {
      held.push_back({d.root, d.path, 0, nextBindSerial(), -1});
    }
    for (heldPtr& h : held) {
      if (std::find(bound.begin(), bound.end(), h) == bound.end()) more.push_back(std::move(h));
    }
  }
  c.st.binds.setAlso(key, std::move(more));
}

}  // namespace

void trackPtr(checker& c, qv::Pos pos, const std::string& key, qv::Expr* x, const val& v) {
  if (auto* a = qv::dyn<qv::Addr>(x)) {
    const slot s = ptrSlot(a->X);
    noteAddr(c, key, rootName(x), s.ok ? s.path : std::string(), pos, v, designate(c, a->X));
    return;
  }
  trackResult(c, pos, key, x, v);
  own::resultCands(c, key, x, v);
  holdReturns(c, pos, key, x);
}

void noteAddr(checker& c, const std::string& key, const std::string& root, const std::string& slotPath, qv::Pos pos,
              const val& v, designation des) {
  if (root.empty() || !bindsExist(c)) return;
  if (!des.ok()) des = {root, {}};
  own::dropCands(c, key);
  // A store into one element leaves the others' pointers bound: they are
  // judged with the new one.
  const bool elem = elemKey(key);
  std::vector<heldPtr> kept = elem ? c.st.binds.heldAt(key) : std::vector<heldPtr>{};
  if (writtenElsewhere(c, elem ? std::string() : key, des.root, des.path)) c.error(pos, "pointeur mutable");
  ptrBind b;
  b.root = root;
  if (des.root != root || !des.path.empty()) {
    b.desRoot = std::move(des.root);
    b.desPath = std::move(des.path);
  }
  b.elem = elem ? c.st.storeIndex : -1;
  b.id = ++c.lastBindID;
  b.depth = c.st.blockDepth;
  b.life = v.life;
  b.aref = v.aref;
  b.stack = v.local && v.life == 0;
  b.slot = slotPath;
  c.st.binds[key] = std::move(b);
  c.st.binds.setAlso(key, std::move(kept));
}

void copyBind(checker& c, const std::string& key, const qv::Expr* x) {
  if (!bindsExist(c)) return;
  own::dropCands(c, key);
  slot src = ptrSlot(x);
  if (!src.ok) src = own::guardPath(c, x);
  // For the rule the key holds what the source may hold besides its
  // binding, and an element key keeps its other elements' pointers.
  const bool elem = elemKey(key);
  std::vector<heldPtr> held = elem ? c.st.binds.heldAt(key) : std::vector<heldPtr>{};
  if (src.ok) {
    if (const std::vector<heldPtr>* more = c.st.binds.alsoAt(src.path)) held.insert(held.end(), more->begin(), more->end());
  }
  copyMainBind(c, key, src);
  if (elem && c.st.storeIndex >= 0) {
    if (auto b = c.st.binds.find(key); b != c.st.binds.end()) b->second.elem = c.st.storeIndex;
  }
  c.st.binds.setAlso(key, std::move(held));
}

namespace {

void copyMainBind(checker& c, const std::string& key, const slot& src) {
  if (!src.ok) {
    c.st.binds.erase(key);
    return;
  }
  // A pointer with candidates hands them on.
  own::copyCands(c, key, src.path, false);
  if (!c.st.cands.contains(key)) own::copyCands(c, key, own::chase(c, src.path), false);
  if (auto b = c.st.binds.find(src.path); b != c.st.binds.end()) {
    ptrBind copy = b->second;
    copy.depth = c.st.blockDepth;
    // An element whose elements point at several slots: the copy stays on
    // the element, which stands for each of them. A copy of a pointer
    // already bound to such an element keeps that element.
    if (src.path.find("[]") != std::string::npos && !own::elemTargets(c, src.path).empty()) copy.slot = src.path;
    c.st.binds[key] = std::move(copy);
    return;
  }
  const std::string ch = own::chase(c, src.path);
  // The parameter itself, or a path below it through its pointee.
  if (const std::string head = ch.substr(0, ch.find('.')); pointerParam(c, head)) {
    c.st.binds[key] = fresh(c, head, ch);
    return;
  }
  if (const std::optional<std::string> k = own::indexCanon(c, ch)) {
    c.st.binds[key] = fresh(c, headOf(*k), *k);
    return;
  }
  if (ch != src.path) {
    if (const std::optional<std::string> k = own::indexCanon(c, src.path)) {
      c.st.binds[key] = fresh(c, headOf(*k), *k);
      return;
    }
  }
  if (own::keepIndexPath(ch)) {
    c.st.binds[key] = fresh(c, headOf(ch), ch);
    return;
  }
  if (ch != src.path && own::keepIndexPath(src.path)) {
    c.st.binds[key] = fresh(c, headOf(src.path), src.path);
    return;
  }
  // A pointer field of a by-value parameter, or an element of its slice
  // field, points into the caller's storage, as the pointer parameter
  // itself would.
  if (const std::size_t dot = ch.find('.'); dot != std::string::npos && ch.find('[') >= ch.rfind("[]")) {
    const std::string head = ch.substr(0, dot);
    if (valueParam(c, head) && own::pathCrossesPtr(c, head, ch.substr(dot + 1))) {
      c.st.binds[key] = fresh(c, head, ch);
      return;
    }
  }
  // An element of a slice or map a local holds in a field by value: what
  // that field's elements point at.
  if (const std::size_t at = ch.find("[]"); at != std::string::npos && ch.find('[') == at) {
    const auto [head, below] = own::splitHead(ch.substr(0, at));
    auto v = c.st.vars.find(head);
    if (!below.empty() && v != c.st.vars.end() && !v->second.ptr && !paramOrRecv(c, head) &&
        !own::pathCrossesPtr(c, head, below)) {
      c.st.binds[key] = fresh(c, head, ch);
      return;
    }
  }
  c.st.binds.erase(key);
}

}  // namespace

void copyStructBinds(checker& c, const std::string& dst, const std::string& src) {
  if (!bindsExist(c) || dst.empty() || src.empty() || dst == src) return;
  own::dropCands(c, dst);
  own::copyCands(c, dst, src, true);
  bindMap& binds = c.st.binds;
  std::vector<std::pair<std::string, ptrBind>> copied;
  if (auto b = binds.find(src); b != binds.end() && b->second.slot != src) copied.emplace_back(dst, b->second);
  const std::string under = src + ".";
  for (auto it = binds.lower_bound(under); it != binds.end() && it->first.starts_with(under); ++it) {
    copied.emplace_back(dst + it->first.substr(src.size()), it->second);
  }
  std::optional<ptrBind> kept;
  if (dst.ends_with("[]")) {
    if (auto b = binds.find(dst); b != binds.end() && b->second.slot.find("[]") != std::string::npos) kept = b->second;
  }
  // The old bindings under dst go first; the keys are collected before
  // any is erased.
  std::vector<std::string> stale;
  if (binds.contains(dst)) stale.push_back(dst);
  const std::string below = dst + ".";
  for (auto it = binds.lower_bound(below); it != binds.end() && it->first.starts_with(below); ++it) {
    stale.push_back(it->first);
  }
  // What the rule knows the source's pointers may hold goes with them.
  std::vector<std::pair<std::string, std::vector<heldPtr>>> held;
  const auto& also = binds.alsoAll();
  std::vector<heldPtr> atDst = elemKey(dst) ? binds.heldAt(dst) : std::vector<heldPtr>{};
  if (auto a = also.find(src); a != also.end()) atDst.insert(atDst.end(), a->second.begin(), a->second.end());
  if (!atDst.empty()) held.emplace_back(dst, std::move(atDst));
  for (auto it = also.lower_bound(under); it != also.end() && it->first.starts_with(under); ++it) {
    held.emplace_back(dst + it->first.substr(src.size()), it->second.list());
  }
  if (also.contains(dst)) stale.push_back(dst);
  for (auto it = also.lower_bound(below); it != also.end() && it->first.starts_with(below); ++it) {
    stale.push_back(it->first);
  }
  for (const std::string& k : stale) binds.erase(k);
  for (auto& [k, b] : copied) binds[k] = std::move(b);
  if (kept) binds[dst] = std::move(*kept);
  for (auto& [k, list] : held) binds.setAlso(k, std::move(list));
}

std::string ptrKey(const checker& c, const qv::Expr* x) {
  const bindMap& binds = c.st.binds;
  auto bound = [&binds](const std::string& k) { return binds.contains(k) || binds.alsoAt(k) != nullptr; };
  if (const auto* n = qv::dyn<const qv::Name>(x)) return bound(n->Name) ? n->Name : std::string();
  // A pointer held in a field or an element: its binding is the path's.
  const slot p = ptrSlot(x);
  if (!p.ok) return {};
  if (bound(p.path)) return p.path;
  if (const std::string k = own::canonIndex(c, p.path); bound(k)) return k;
  // A field reached through a pointer to its holder is the holder's
  // field (hp.p, hp bound to h, is h.p): the first bound slot the path
  // leads to through the bindings of its prefixes.
  own::chainSeen seen(p.path);
  for (std::string at = p.path;;) {
    const std::string next = own::chaseOnce(c, at);
    if (next == at || seen.stops(next)) return {};
    if (bound(next)) return next;
    at = next;
  }
}

const qv::Expr* writtenPtr(const qv::Expr* target) {
  // A write below any field of the pointee goes through the pointer: the
  // walk crosses the fields to the first pointer hop. An element of a
  // slice is storage of its own, not of the value holding the slice.
  for (const qv::Expr* x = target; x != nullptr;) {
    if (const auto* s = qv::dyn<const qv::Select>(x)) {
      if (s->Ptr) return s->X;
      x = s->X;
    } else if (const auto* d = qv::dyn<const qv::Deref>(x)) {
      return d->X;
    } else {
      break;
    }
  }
  return nullptr;
}

std::string writeKey(const checker& c, const qv::Expr* target) {
  const qv::Expr* p = writtenPtr(target);
  return p != nullptr ? ptrKey(c, p) : std::string();
}

namespace {

// The storages a write through key reaches, in order, each once: what
// each pointer it may hold designates, with below that part of it the
// write reaches ("" the whole).
std::vector<designation> heldStorage(const checker& c, const std::string& key, const std::vector<std::string>& below) {
  std::vector<designation> out;
  for (const heldPtr& h : c.st.binds.heldAt(key)) {
    for (const std::string& b : below) {
      designation d{h.root, h.at + b};
      if (std::none_of(out.begin(), out.end(), [&d](const designation& o) { return o.root == d.root && o.path == d.path; })) {
        out.push_back(std::move(d));
      }
    }
  }
  return out;
}

const std::vector<std::string> kWhole{std::string()};


// A write through the pointer at key: refused where pointers of several
// addresses of storage it may reach are bound, else marked. The write may
// still reach storage held by one pointer only, which is then written
// through.
void writeThrough(checker& c, const std::string& key, qv::Pos pos, const std::vector<std::string>& below = kWhole) {
  std::vector<std::pair<std::string, std::vector<int>>> marks;
  bool refused = false;
  for (const designation& d : heldStorage(c, key, below)) {
    if (c.st.binds.twoAddrs(d.root, d.path)) {
      refused = true;
      continue;
    }
    marks.emplace_back(d.root, c.st.binds.idsOf(d.root, d.path));
  }
  if (refused) c.error(pos, "pointeur mutable");
  for (const auto& [root, ids] : marks) {
    for (int id : ids) c.st.binds.markWritten(root, id);
  }
}

}  // namespace

void markWrite(checker& c, qv::Expr* target, qv::Pos pos) {
  if (!bindsExist(c)) return;
  const std::string key = writeKey(c, target);
  if (!key.empty()) writeThrough(c, key, pos);
}

namespace {

// The keys of the caller's pointers a callee's write reaches: the one at
// its path, and with under every bound one below it too.
std::vector<std::string> keysAt(const checker& c, const writtenAt& w) {
  std::vector<std::string> keys;
  if (std::string k = ptrKey(c, w.ptr); !k.empty()) keys.push_back(std::move(k));
  const slot s = w.under ? ptrSlot(w.ptr) : slot{};
  if (!s.ok) return keys;
  const bindMap& binds = c.st.binds;
  for (auto it = binds.lower_bound(s.path); it != binds.end() && it->first.starts_with(s.path); ++it) {
    const std::string& k = it->first;
    const bool below = k.size() > s.path.size() && (k[s.path.size()] == '.' || k[s.path.size()] == '[');
    if (below && std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
  }
  return keys;
}

// Whether the callee's result may point into its parameter idx (-1 the
// receiver): the address given for it is then judged where the result is
// bound, as the pointer it becomes.
bool mayReturn(const qv::Fn* fn, int idx) {
  const qv::Summary& s = fn->sum();
  if (fn->Result == nullptr) return false;
  if (s.RetWide) return true;
  auto names = [idx](bool self, bool recv, int param) { return idx < 0 ? self || recv : param == idx; };
  if (names(s.RetSelf, s.RetRecv, s.RetParam)) return true;
  return std::any_of(s.RetSrcs.begin(), s.RetSrcs.end(),
                     [&names](const qv::RetSrc& r) { return names(r.Self, r.Recv, r.Param); });
}

// The address a call was given and hands back as its result, through
// calls nested in its arguments; null when it hands back none.
const qv::Addr* handedAddr(checker& c, qv::Expr* x) {
  for (int depth = 0; depth < kNestedCalls && isCallish(x); ++depth) {
    qv::Expr* src = returnedSrc(c, x);
    qv::Expr* arg = returnedArg(c, x);
    if (src == nullptr || arg == nullptr) return nullptr;
    if (const auto* a = qv::dyn<const qv::Addr>(arg)) {
      const auto* n = qv::dyn<const qv::Name>(src);
      const auto* op = qv::dyn<const qv::Name>(a->X);
      return n != nullptr && op != nullptr && n->Name == op->Name ? a : nullptr;
    }
    // Another call's result, handed back whole.
    if (src != arg) return nullptr;
    x = arg;
  }
  return nullptr;
}

}  // namespace

void ptrCall(checker& c, qv::Pos pos, const qv::Fn* fn, qv::Expr* recvPassed, const std::vector<qv::Expr*>& args) {
  if (!bindsExist(c) || fn == nullptr || fn->Extern) return;
  // The variables this call was given by address so far, and whether the
  // callee writes through the pointer it got: two addresses of one
  // variable in one call are two pointers, as in a literal.
  std::vector<std::pair<designation, bool>> given;
  // One pointer argument; true when it was refused. A call that hands back
  // the address it was given gives that address.
  auto one = [&c, pos, fn, &given](qv::Expr* e, int idx) {
    const bool wrote = writesThrough(c, fn, idx);
    const std::vector<std::string> below = wrote ? writtenParts(c, fn, idx) : kWhole;
    const qv::Addr* handed = isCallish(e) ? handedAddr(c, e) : nullptr;
    if (const auto* a = handed != nullptr ? handed : qv::dyn<qv::Addr>(e)) {
      const designation d = designate(c, a);
      if (!d.ok()) return false;
      const bool twice = std::any_of(given.begin(), given.end(), [&d, wrote](const auto& g) {
        return g.first.root == d.root && overlaps(g.first.path, d.path) && (wrote || g.second);
      });
      given.emplace_back(d, wrote);
      if (twice) {
        c.error(pos, "pointeur mutable");
        return true;
      }
      // A new pointer for the call, as noteAddr makes one; a write through
      // it meets every pointer already bound to the storage it writes.
      const bool made = !mayReturn(fn, idx) && writtenElsewhere(c, std::string(), d.root, d.path);
      // A pointer parameter or receiver bound to what it points at is the
      // very pointer the address is taken through, no other one.
      const bool met = wrote && std::any_of(below.begin(), below.end(), [&c, &d](const std::string& p) {
        return c.st.binds.boundBesides(d.root, d.root, d.path + p);
      });
      if (!made && !met) return false;
      c.error(pos, "pointeur mutable");
      return true;
    }
    const std::string key = wrote ? ptrKey(c, e) : std::string();
    if (key.empty()) return false;
    const std::size_t before = c.errors.size();
    writeThrough(c, key, pos, below);
    return c.errors.size() != before;
  };
  if (recvPassed != nullptr && fn->Recv != nullptr && fn->Recv->Type != nullptr && fn->Recv->Type->Ptr &&
      one(recvPassed, -1)) {
    return;
  }
  for (std::size_t i = 0; i < args.size() && i < fn->Params.size(); ++i) {
    const qv::Type* t = fn->Params[i].Type;
    if (t == nullptr || !t->Ptr) continue;
    if (one(args[i], static_cast<int>(i))) return;
  }
  // The callee's writes through pointers held below its receiver or
  // parameters go through the caller's pointers at those fields, as the
  // stores written out here would.
  for (const writtenAt& w : writtenBelow(c, fn, recvPassed, args)) {
    for (const std::string& key : keysAt(c, w)) {
      const std::size_t before = c.errors.size();
      writeThrough(c, key, pos);
      if (c.errors.size() != before) return;
    }
  }
}

qv::Expr* returnedSrc(checker& c, qv::Expr* x) {
  const callee k = calleeOf(c, x);
  if (k.fn == nullptr) return nullptr;
  const qv::Fn* fn = k.fn;
  if (k.meth != nullptr && fn->sum().RetSelf) {
    if (fn->sum().RetPath.empty()) return k.meth->Recv != nullptr ? k.meth->Recv : k.meth->X;
    return followArg(c.arena, k.meth->X, fn->sum().RetPath);
  }
  const std::size_t n = k.args->size();
  const bool intoElem = fn->sum().RetPath.find('[') != std::string::npos;
  if (fn->sum().RetParam < 0 || static_cast<std::size_t>(fn->sum().RetParam) >= n) return nullptr;
  if (!escapesArg(fn) && !fn->sum().RetRecv && !intoElem) return nullptr;
  return followArg(c.arena, (*k.args)[fn->sum().RetParam], fn->sum().RetPath);
}

std::vector<qv::Expr*> returnedSrcs(checker& c, qv::Expr* x, bool named) {
  std::vector<qv::Expr*> out;
  const callee k = calleeOf(c, x);
  if (k.fn == nullptr) return out;
  const qv::Fn* fn = k.fn;
  const qv::Summary& s = fn->sum();
  const std::size_t n = k.args->size();
  auto one = [&](const qv::RetSrc& r) -> qv::Expr* {
    if (k.meth != nullptr && r.Self) {
      if (r.Path.empty()) return k.meth->Recv != nullptr ? k.meth->Recv : k.meth->X;
      return followArg(c.arena, k.meth->X, r.Path);
    }
    // A slice or map held in a field of the receiver.
    if (k.meth != nullptr && r.Recv && !r.Copy && r.Param < 0 && !r.Path.empty()) {
      return followArg(c.arena, k.meth->X, r.Path);
    }
    const bool intoElem = r.Path.find('[') != std::string::npos;
    if (r.Param < 0 || static_cast<std::size_t>(r.Param) >= n) return nullptr;
    if (!escapesArg(fn, r.Escapes, r.Param) && !r.Recv && !intoElem) return nullptr;
    return followArg(c.arena, (*k.args)[r.Param], r.Path);
  };
  auto add = [&out](qv::Expr* e) {
    if (e != nullptr && std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
  };
  add(returnedSrc(c, x));
  for (const qv::RetSrc& r : s.RetSrcs) {
    if (!named || !r.Owner) add(one(r));
  }
  if (s.RetWide) {
    // Past the bound of sources the result may be in any argument or the
    // receiver.
    if (k.meth != nullptr) add(k.meth->Recv != nullptr ? k.meth->Recv : k.meth->X);
    for (qv::Expr* a : *k.args) add(stripAddr(a));
  }
  return out;
}

qv::Expr* returnedArg(const checker& c, qv::Expr* x) {
  const callee k = calleeOf(c, x);
  if (k.fn == nullptr) return nullptr;
  if (k.meth != nullptr && k.fn->sum().RetSelf) return nullptr;
  if (!intoArg(k.fn, k.args->size())) return nullptr;
  return (*k.args)[k.fn->sum().RetParam];
}

bool noteReturnedAddr(checker& c, const std::string& key, qv::Expr* x, qv::Expr* src, qv::Pos pos, const val& v) {
  const auto* n = qv::dyn<const qv::Name>(src);
  if (n == nullptr) return false;
  auto* a = qv::dyn<qv::Addr>(returnedArg(c, x));
  if (a == nullptr) return false;
  const auto* op = qv::dyn<const qv::Name>(a->X);
  if (op == nullptr || op->Name != n->Name) return false;
  const std::string root = rootName(a);
  const slot p = ptrSlot(a->X);
  if (root.empty() || !p.ok) return false;
  noteAddr(c, key, root, p.path, pos, v, designate(c, a));
  return true;
}


}  // namespace check

namespace check {

void bindRetFields(checker& c, const std::string& dst, qv::Expr* x, qv::Pos pos) {
  if (dst.empty() || !bindsExist(c)) return;
  const callee k = calleeOf(c, x);
  if (k.fn == nullptr || k.fn->sum().RetFields.empty()) return;
  const std::vector<qv::RetField> fields = k.fn->sum().RetFields;
  auto argOf = [&k](int param) -> qv::Expr* {
    if (param == -1) return k.meth == nullptr ? nullptr : k.meth->Recv != nullptr ? k.meth->Recv : k.meth->X;
    if (param < 0 || static_cast<std::size_t>(param) >= k.args->size()) return nullptr;
    return (*k.args)[param];
  };
  // The entries are sorted: those of one field stand together.
  for (std::size_t i = 0; i < fields.size();) {
    std::size_t j = i;
    while (j < fields.size() && fields[j].Field == fields[i].Field) ++j;
    const std::string key = own::joinSlot(dst, fields[i].Field);
    if (j - i == 1) {
      // One source: the field is bound as the local store of the argument
      // would bind it.
      const qv::RetField& f = fields[i];
      qv::Expr* a = argOf(f.Param);
      val v;
      v.local = true;
      v.ok = true;
      if (auto* addr = qv::dyn<qv::Addr>(a); addr != nullptr && f.Path.empty()) {
        const slot s = ptrSlot(addr->X);
        if (s.ok) noteAddr(c, key, rootName(addr->X), s.path, pos, v, designate(c, addr));
      } else if (f.Path.empty() && isCallish(a)) {
        // A call's pointer result given: the field holds what it returns.
        trackPtr(c, pos, key, a, v);
      } else if (a != nullptr) {
        qv::Expr* from = followArg(c.arena, a, f.Path);
        copyBind(c, key, from);
        // The address of storage inside the argument, not a pointer in it.
        if (placeIsValue(c, from)) designateStorage(c, key, from);
      }
    } else {
      // Several: the field may point at any of them.
      ptrCands u;
      for (std::size_t n = i; n < j; ++n) {
        qv::Expr* a = argOf(fields[n].Param);
        if (a == nullptr) continue;
        copyBind(c, key, followArg(c.arena, a, fields[n].Path));
        auto b = c.st.binds.find(key);
        if (b != c.st.binds.end() && !b->second.slot.empty() && !b->second.chanBorrow) {
          own::addCand(u, b->second.slot);
        } else if (const slot s = own::guardPath(c, stripAddr(a)); s.ok) {
          own::addCand(u, own::joinSlot(s.path, fields[n].Path));
        }
      }
      c.st.binds.erase(key);
      own::dropCands(c, key);
      if (!u.slots.empty()) c.st.cands.insert_or_assign(key, std::move(u));
    }
    i = j;
  }
}

}  // namespace check
