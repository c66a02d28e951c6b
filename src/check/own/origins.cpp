/*
 * Works out which caller slots a channel value may have come from, and turns what a body returns
 * into its summary. chanOrigins resolves an expression through the chanFrom table, a callee's
 * RetGuards or the slot itself; rememberChan and publishFields store such answers in chanFrom for
 * assignments and struct copies. On a return, noteGuardReturn collects yields, which noteGuardLive
 * later folds into RetGuards. A call is traced through those entries, so a callee whose RetGuards
 * are still empty contributes no origins to its callers.
 */
#include "check/own/origins.h"

#include <algorithm>

#include "check/iface_impls.h"
#include "check/names.h"
#include "check/own/open_structs.h"
#include "check/own/ownership.h"
#include "check/own/slots.h"

namespace check::own {

namespace {

bool isReplaced(const checker& c, const std::string& k) {
  auto it = c.st.replaced.find(k);
  return it != c.st.replaced.end() && it->second;
}

// Strict on purpose: a pointer to a channel, a slice or map of channels and an interface all fail,
// leaving only the by-value channel.
bool chanType(const qv::Type* t) {
  return t != nullptr && t->Name == "chan" && t->Args.size() == 1 && !t->Ptr && t->Elem == nullptr &&
         t->Key == nullptr && !t->Iface;
}

// The current function returns a channel held by value.
bool returnsChan(const checker& c) {
  return c.st.curFn != nullptr && chanType(c.st.curFn->Result);
}

qv::Fn* methodNamed(const checker& c, const std::string& type, const std::string& name) {
  auto t = c.pkg.methods.find(type);
  if (t == c.pkg.methods.end()) return nullptr;
  auto m = t->second.find(name);
  return m == t->second.end() ? nullptr : m->second;
}

// A struct that holds a channel field by value, itself or through any of
// its fields, by value or behind pointers: only such fields get origins.
bool reachesChanField(const checker& c, const std::string& name, strSet& seen) {
  // seen is shared by the whole walk, which ends recursion on self-referring structs. A repeated
  // name may answer false, because its first visit already reports any channel it finds.
  if (name.empty() || !seen.insert(name).second) return false;
  auto s = c.pkg.structs.find(name);
  if (s == c.pkg.structs.end()) return false;
  for (const qv::Field& f : s->second->Fields) {
    const qv::Type* t = f.Type;
    if (t == nullptr || t->Elem != nullptr || t->Key != nullptr || t->Iface) continue;
    if (t->Name == "chan" && t->Args.size() == 1) {
      if (!t->Ptr) return true;
      // A pointer to a channel is not a channel held by value, so the search goes on with the next
      // field.
      continue;
    }
    if (reachesChanField(c, t->Name, seen)) return true;
  }
  return false;
}

// Asked for each pointer field of every struct stored through a pointer:
// the answer is remembered, as a struct of many pointer fields would
// otherwise walk all of them again for each of them.
bool pointeeReachesChan(const checker& c, const typ& t) {
  if (!t.named() || t.iface) return false;
  const std::string name(t.name);
  return remembered(c, c.pkg.chanFieldMemo, name, [&c, &name] {
    strSet seen;
    return reachesChanField(c, name, seen);
  });
}

}  // namespace

// Tries the most specific source first: a name's own entry, then a call that returns a parameter's
// channel, then the entry for the path or its chased form. Only when none applies is the origin
// derived from the slot's position. An empty list means no caller slot is known.
std::vector<chanOrigin> chanOrigins(checker& c, const qv::Expr* x) {
  while (x != nullptr) {
    // Unwrapping repeats because the two forms can nest; both leave the designated channel
    // unchanged.
    if (const auto* o = qv::dyn<const qv::OrReturn>(x)) {
      x = o->X;
    } else if (const auto* a = qv::dyn<const qv::Addr>(x)) {
      x = a->X;
    } else {
      break;
    }
  }
  if (x == nullptr) return {};
  if (const auto* n = qv::dyn<const qv::Name>(x)) {
    if (auto it = c.st.chanFrom.find(n->Name); it != c.st.chanFrom.end()) return it->second;
  }
  if (guardCall g = callGuard(c, x); g.found) return retargetGuards(c, g.fn, g.recv, g.args);
  const slot p = guardPath(c, x);
  if (!p.ok) return {};
  if (auto it = c.st.chanFrom.find(p.path); it != c.st.chanFrom.end()) {
    std::vector<chanOrigin> list = it->second;
    // The recorded origins may describe only some of the ways here, so the slot's own carrier is
    // added where it still applies.
    return withUnmovedCarrier(c, p.path, std::move(list));
  }
  const std::string ch = chase(c, p.path);
  if (ch != p.path) {
    if (auto it = c.st.chanFrom.find(ch); it != c.st.chanFrom.end()) {
      std::vector<chanOrigin> list = it->second;
      return withUnmovedCarrier(c, p.path, std::move(list));
    }
  }
  return originAt(c, ch);
}

// Adds the parameter slot that path itself names, unless it is listed already. For "a.b.c" the
// loop tests "a.b" and "a": if either pointer was re-pointed, the path no longer leads into the
// caller's structure and the list is returned unchanged.
std::vector<chanOrigin> withUnmovedCarrier(checker& c, const std::string& path, std::vector<chanOrigin> origins) {
  // A re-pointed pointer on the way: the slot is no longer the carrier's.
  for (std::string p = path;;) {
    const std::size_t dot = p.rfind('.');
    if (dot == std::string::npos || dot == 0) break;
    p.resize(dot);
    if (c.st.retargets.contains(p)) return origins;
  }
  auto [root, rest] = splitSlot(path);
  std::optional<int> param = carrierSlot(c, root, rest);
  // The literal path is tried before the chased one, so a parameter's own name wins over what it
  // aliases.
  if (!param) {
    if (const std::string ch = chase(c, path); ch != path) {
      std::tie(root, rest) = splitSlot(ch);
      param = carrierSlot(c, root, rest);
    }
  }
  if (!param) return origins;
  for (const chanOrigin& o : origins) {
    if (o.Param == *param && o.Path == rest) return origins;
  }
  origins.push_back({*param, rest, path, isReplaced(c, path), slotVacant(c, path), ""});
  return origins;
}

std::vector<chanOrigin> originAt(const checker& c, const std::string& path) {
  // An element slot is asked for first, as indexSlot gives its own index and tail; a plain carrier
  // and then an owned slot follow.
  if (const indexAt e = indexSlot(c, path); e.ok) return {{e.idx, e.tail, path, isReplaced(c, path), false, ""}};
  auto [root, rest] = splitSlot(path);
  std::optional<int> param = carrierSlot(c, root, rest);
  if (!param) param = ownedSlot(c, root, rest);
  if (!param) return {};
  return {{*param, rest, path, isReplaced(c, path), false, ""}};
}

// Unlike chanOrigins this starts from a path and returns a table entry as it stands, without
// adding the carrier.
std::vector<chanOrigin> fieldOrigins(checker& c, const std::string& path) {
  const std::string ch = chase(c, path);
  if (auto it = c.st.chanFrom.find(ch); it != c.st.chanFrom.end()) return it->second;
  return originAt(c, ch);
}

// Found is set only when the callee's summary lists returned guards; otherwise chanOrigins goes on
// to treat x as a slot.
guardCall callGuard(checker& c, const qv::Expr* x) {
  if (const auto* call = qv::dyn<const qv::Call>(x)) {
    auto it = c.pkg.funcs.find(call->Name);
    if (it == c.pkg.funcs.end() || it->second == nullptr || it->second->sum().RetGuards.empty()) return {};
    return {it->second, nullptr, call->Args, true};
  }
  const auto* m = qv::dyn<const qv::MethCall>(x);
  if (m == nullptr) return {};
  if (!m->Iface.empty()) return ifaceMethGuard(c, m);
  if (m->TypeName.empty()) return {};
  qv::Fn* fn = methodNamed(c, m->TypeName, m->Name);
  if (fn == nullptr || fn->sum().RetGuards.empty()) return {};
  // Recv is preferred and X is the fallback, the same choice ifaceMethGuard makes.
  return {fn, m->Recv != nullptr ? m->Recv : m->X, m->Args, true};
}

// An interface call can be resolved only when the concrete type held is known. The receiver passed
// on is then the held expression, so that later paths start at the concrete value and not at the
// interface.
guardCall ifaceMethGuard(checker& c, const qv::MethCall* m) {
  const qv::Expr* recv = m->Recv != nullptr ? m->Recv : m->X;
  const std::optional<ifaceHold> held = heldIface(c, recv);
  if (!held || held->concrete.empty()) return {};
  qv::Fn* fn = methodNamed(c, held->concrete, m->Name);
  if (fn == nullptr || fn->sum().RetGuards.empty()) return {};
  return {fn, held->expr, m->Args, true};
}

// Rewrites the callee's returned slots in terms of this body. If the callee returns path "c" of
// parameter 0 and is called with s, the slot looked at is "c" below s, chased; when that belongs
// to a parameter here, the entry names that parameter, and otherwise the origins recorded for the
// slot are passed on.
std::vector<chanOrigin> retargetGuards(checker& c, const qv::Fn* fn, const qv::Expr* recv,
                                       const std::vector<qv::Expr*>& args) {
  std::vector<chanOrigin> out;
  if (fn == nullptr) return out;
  // A copy: the checks below may not reach another body, but the entries
  // are read while the caller's tables change.
  const std::vector<qv::GuardRet> guards = fn->sum().RetGuards;
  for (const qv::GuardRet& g : guards) {
    const qv::Expr* actual = nullptr;
    if (g.Param == -1) {
      actual = recv;
    } else if (g.Param >= 0 && static_cast<std::size_t>(g.Param) < args.size()) {
      actual = args[g.Param];
    }
    // A missing actual or one without a slot is skipped, and the other entries still count.
    if (actual == nullptr) continue;
    const slot base = closeBase(c, const_cast<qv::Expr*>(actual));
    if (!base.ok) continue;
    const std::string s = chase(c, joinSlot(base.path, g.Path));
    auto [root, rest] = splitSlot(s);
    if (std::optional<int> param = carrierSlot(c, root, rest)) {
      out.push_back({*param, rest, s, g.Live || isReplaced(c, s), false, ""});
      continue;
    }
    // Live accumulates along the chain: it is set if either the callee or an earlier step here had
    // replaced the channel.
    for (const chanOrigin& o : fieldOrigins(c, s)) out.push_back({o.Param, o.Path, s, g.Live || o.Live, o.Spent, ""});
  }
  return out;
}

void rememberChan(checker& c, const qv::Expr* target, const qv::Expr* src) {
  const slot p = slotPath(c, target);
  if (p.ok) rememberChanAt(c, p.path, src);
}

void rememberChanAt(checker& c, const std::string& path, const qv::Expr* src) {
  // Computed before the table changes, because src may read the very entry that is about to be
  // overwritten.
  std::vector<chanOrigin> origins = chanOrigins(c, src);
  if (path.empty()) return;
  if (origins.empty()) {
    // Erasing matters: an old entry would tie the new channel to the former one's parameter.
    c.st.chanFrom.erase(path);
  } else {
    c.st.chanFrom[path] = std::move(origins);
  }
}

namespace {

// The struct of t whose channel fields publish, or null.
const qv::Struct* publishable(const checker& c, const typ& t, const openStructs* open) {
  if (!t.named() || t.iface || t.name.empty() || t.name == "chan" || isOpen(open, t.name)) return nullptr;
  auto st = c.pkg.structs.find(t.name);
  return st == c.pkg.structs.end() ? nullptr : st->second;
}

// The fields of st, the struct of the type named name; a field's paths
// are made only for a channel or a struct walked into.
void publishIn(checker& c, const std::string& dst, const std::string& src, const openStructs* open, int depth,
               const qv::Struct* st, std::string_view name) {
  // Lives on this call's stack and is handed down by address, so it is valid just for the nested
  // walks.
  const openStructs here{name, open};
  for (const qv::Field& f : st->Fields) {
    if (f.Type == nullptr) continue;
    const typ ft = typOf(f.Type);
    if (!f.Type->Ptr && ft.name == "chan" && ft.args.size() == 1 && ft.named() && !ft.iface) {
      const std::string d = dst + "." + f.Name;
      const std::string s = src + "." + f.Name;
      std::vector<chanOrigin> copy = fieldOrigins(c, s);
      // Spent is taken at the moment of the copy. Witness keeps the source path so that
      // noteRetEmpty can ask again at the return, when the source may have become vacant since.
      const bool vacant = slotVacant(c, s);
      for (chanOrigin& o : copy) {
        o.Spent = vacant;
        o.Witness = s;
      }
      if (copy.empty()) {
        c.st.chanFrom.erase(d);
      } else {
        c.st.chanFrom[d] = std::move(copy);
      }
    } else if (f.Type->Ptr) {
      // A pointee that reaches no channel field writes no origin: walking
      // it would only cost, two or three self pointers doubling it at
      // every level. Behind the pointer the walk starts afresh.
      if (depth > 15 || !pointeeReachesChan(c, ft)) continue;
      if (const qv::Struct* inner = publishable(c, ft, nullptr)) {
        publishIn(c, dst + "." + f.Name, src + "." + f.Name, nullptr, depth + 1, inner, ft.name);
      }
    } else if (const qv::Struct* inner = publishable(c, ft, &here)) {
      // Passing here lets publishable refuse a struct that is already being walked by value.
      publishIn(c, dst + "." + f.Name, src + "." + f.Name, &here, depth, inner, ft.name);
    }
  }
}

}  // namespace

void publishFields(checker& c, const std::string& dst, const std::string& src, const typ& t) {
  if (const qv::Struct* st = publishable(c, t, nullptr)) publishIn(c, dst, src, nullptr, 0, st, t.name);
}

void noteGuardReturn(checker& c, const qv::Expr* x) {
  if (!returnsChan(c)) return;
  // One yield per origin, so a return that may give either of two parameters' channels records
  // both.
  for (const chanOrigin& o : chanOrigins(c, x)) c.st.yields.push_back({o.Param, o.Path, o.Live});
}

void noteRetEmpty(checker& c, const qv::Expr* x) {
  if (!returnsChan(c)) return;
  for (const chanOrigin& o : chanOrigins(c, x)) {
    // Vacant at the copy or vacant now is enough, and one such origin sets the flag for the whole
    // function; nothing here clears it again.
    if (o.Spent || (!o.Witness.empty() && witnessVacant(c, o.Witness))) {
      c.st.curFn->sum(c.arena).RetEmpty = true;
      return;
    }
  }
}

// Folds the yields into one entry per slot, in the order first seen. Live starts true and falls as
// soon as one yield was not replaced: yields of (0, "c") with Replaced true and then false give a
// single entry with Live false.
void noteGuardLive(checker& c) {
  qv::Fn* fn = c.st.curFn;
  if (fn == nullptr) return;
  std::vector<qv::GuardRet> out;
  strMap<std::size_t> at;
  for (const guardYield& y : c.st.yields) {
    // The number ends at the first colon, so different pairs cannot produce the same key.
    const std::string key = std::to_string(y.Param) + ":" + y.Path;
    auto [it, fresh] = at.emplace(key, out.size());
    if (fresh) out.push_back({y.Param, y.Path, true});
    if (!y.Replaced) out[it->second].Live = false;
  }
  // The list is replaced, not extended, so a body without yields ends with no RetGuards.
  fn->sum(c.arena).RetGuards = std::move(out);
}

}  // namespace check::own
