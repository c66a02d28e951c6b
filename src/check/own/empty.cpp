/*
 * Keeps and queries the flow state that tells which channel slots hold nothing and which pointer
 * fields of a zero local were never set. Zero declarations and copies write zeroLocals and mark
 * by-value channel fields as empty in guardState; stores take such marks back. The queries join
 * that state with walks over struct fields, along dotted paths such as a.in.ch. Slot states are
 * mostly looked up twice, under the path as written and under the one chase gives, because a slot
 * may be known by either.
 */
#include "check/own/empty.h"

#include <set>
#include <vector>

#include "check/names.h"
#include "check/own/guards.h"
#include "check/own/open_structs.h"
#include "check/own/ownership.h"
#include "check/own/slots.h"
#include "check/preds.h"

namespace check::own {

namespace {

// Maybe spent counts too: a slot emptied on one path alone cannot be relied on to hold a channel.
bool vacantState(int s) { return s == stateSpent || s == stateMaybeSpent || s == stateEmpty; }

// The struct of t to walk into: held by value, and not one the walk is in.
const qv::Struct* walkInto(const checker& c, const typ& t, const openStructs* open) {
  const qv::Struct* s = valueStruct(c, t);
  return s == nullptr || isOpen(open, t.name) ? nullptr : s;
}

bool chanField(const qv::Type* t) {
  return t != nullptr && !t->Ptr && t->Elem == nullptr && t->Key == nullptr && !t->Iface && t->Name == "chan" &&
         t->Args.size() == 1;
}

// The struct record outlives the walk; the callback only touches slot
// tables. A field's path is made only for a channel or a struct walked
// into.
void chanFields(const checker& c, const std::string& path, const openStructs* open, const qv::Struct* s,
                std::string_view name, const std::function<void(const std::string&)>& step) {
  // The open structs form a chain through the stack frames, so an entry goes away when its call
  // returns. A struct may come up again under a sibling field, but not inside itself.
  const openStructs here{name, open};
  for (const qv::Field& f : s->Fields) {
    if (f.Type == nullptr || f.Type->Ptr) continue;
    if (chanField(f.Type)) {
      // With path a, a field in of struct type and a channel ch inside it, step gets a.in.ch.
      step(path + "." + f.Name);
      continue;
    }
    // Must outlive the recursive call, which keeps a view of its name.
    const typ ft = typOf(f.Type);
    if (const qv::Struct* inner = walkInto(c, ft, &here)) {
      chanFields(c, path + "." + f.Name, &here, inner, ft.name, step);
    }
  }
}

// Whether a type holds a channel by value or reaches one through pointer
// fields; every struct is looked at once per question.
bool structHolds(const checker& c, const std::string& name, strSet& seen, bool viaPtr);

// The pointer mark is not tested here: both callers clear it before they ask about a pointee.
bool typeReaches(const checker& c, const typ& t, strSet& seen) {
  if (t.elem || t.key || t.iface || t.name.empty()) return false;
  if (t.name == "chan") return t.args.size() == 1;
  return structHolds(c, t.name, seen, true);
}

bool structHolds(const checker& c, const std::string& name, strSet& seen, bool viaPtr) {
  // The set is shared by the whole question, so a struct that points back to itself ends the walk
  // instead of looping.
  if (name.empty() || !seen.insert(name).second) return false;
  auto it = c.pkg.structs.find(name);
  if (it == c.pkg.structs.end()) return false;
  for (const qv::Field& f : it->second->Fields) {
    if (f.Type == nullptr) continue;
    if (chanField(f.Type)) return true;
    typ ft = typOf(f.Type);
    if (ft.elem || ft.key || ft.iface) continue;
    if (ft.ptr) {
      if (!viaPtr) continue;
      ft.ptr = false;
      if (typeReaches(c, ft, seen)) return true;
      continue;
    }
    if (structHolds(c, ft.name, seen, viaPtr)) return true;
  }
  return false;
}

// The pointee reaches a channel: a channel itself, or a struct holding or
// reaching one.
bool pointeeReaches(const checker& c, typ t) {
  // t is the function's own copy, so the caller's type keeps its pointer mark.
  t.ptr = false;
  strSet seen;
  return typeReaches(c, t, seen);
}

// op(d, s) for every pointer field reaching a channel, under by-value
// struct fields of dst and src alike.
void ptrFields(const checker& c, const std::string& dst, const std::string& src, const openStructs* open,
               const qv::Struct* s, std::string_view name,
               const std::function<void(const std::string&, const std::string&)>& op) {
  const openStructs here{name, open};
  for (const qv::Field& f : s->Fields) {
    if (f.Type == nullptr) continue;
    if (f.Type->Ptr) {
      // The two paths move in step: for dst a, src b and a pointer p under the field in, op gets
      // a.in.p and b.in.p. The walk does not go on behind the pointer.
      if (pointeeReaches(c, typOf(f.Type))) op(dst + "." + f.Name, src + "." + f.Name);
      continue;
    }
    if (chanField(f.Type)) continue;
    const typ ft = typOf(f.Type);
    if (const qv::Struct* inner = walkInto(c, ft, &here)) {
      ptrFields(c, dst + "." + f.Name, src + "." + f.Name, &here, inner, ft.name, op);
    }
  }
}

void eachPtrPair(const checker& c, const std::string& dst, const std::string& src, const typ& t,
                 const std::function<void(const std::string&, const std::string&)>& op) {
  if (const qv::Struct* s = valueStruct(c, t)) ptrFields(c, dst, src, nullptr, s, t.name, op);
}

bool isParamName(const checker& c, const std::string& name) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr) return false;
  if (f->Recv != nullptr && f->Recv->Name == name) return true;
  for (const qv::Param& p : f->Params) {
    if (p.Name == name) return true;
  }
  return false;
}

// A pointer field no store bound or re-pointed: nil in a zero local.
bool unboundField(const checker& c, const std::string& path) {
  // A binding with an empty slot name does not count as a store, nor does a re-pointing count of
  // zero below.
  if (auto b = c.st.binds.find(path); b != c.st.binds.end() && !b->second.slot.empty()) return false;
  if (c.st.retargets.contains(path)) return false;
  auto r = c.st.reseats.find(path);
  return r == c.st.reseats.end() || r->second <= 0;
}

// Splits in.p.ch into in, p and ch. Two dots in a row, or an empty string, give an empty part,
// which hopWalk refuses.
std::vector<std::string> splitDots(const std::string& rest) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (;;) {
    const std::size_t dot = rest.find('.', at);
    parts.push_back(rest.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
    if (dot == std::string::npos) return parts;
    at = dot + 1;
  }
}

// The walk of a field path from a root of type t. atLast: a pointer field
// that ends the path counts too.
bool hopWalk(const checker& c, const std::string& root, const std::string& rest, typ t, bool atLast) {
  std::string path = root;
  const std::vector<std::string> parts = splitDots(rest);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    // A field can be looked up in a by-value struct alone; at a reference, a channel or an unnamed
    // type the path cannot be followed and the answer is false.
    if (part.empty() || t.ptr || t.elem || t.key || t.name.empty() || t.name == "chan") return false;
    auto s = c.pkg.structs.find(t.name);
    if (s == c.pkg.structs.end()) return false;
    const qv::Field* field = nullptr;
    for (const qv::Field& f : s->second->Fields) {
      if (f.Name == part) {
        field = &f;
        break;
      }
    }
    if (field == nullptr || field->Type == nullptr) return false;
    path += ".";
    path += part;
    // The first pointer field settles the answer, and nothing behind it is looked at. For root a
    // and rest in.p.ch with p a pointer, the question becomes whether a.in.p is unbound. For rest
    // in.p the pointer ends the path: the path names the pointer without passing through it, so
    // the answer is false unless atLast is set.
    if (field->Type->Ptr) {
      if (i + 1 == parts.size() && !atLast) return false;
      return unboundField(c, path);
    }
    t = typOf(field->Type);
  }
  // By-value fields all the way: no pointer that could be nil.
  return false;
}

// The root of a zero local with a by-value struct-like type, or none.
const typ* zeroRoot(const checker& c, const std::string& root) {
  if (!c.st.zeroLocals.contains(root)) return nullptr;
  auto v = c.st.vars.find(root);
  if (v == c.st.vars.end() || v->second.ptr || v->second.elem || v->second.key) return nullptr;
  // Points into the variable table, so it is good only while that entry stays.
  return &v->second;
}

}  // namespace

void eachChanField(checker& c, const std::string& path, const typ& t,
                   const std::function<void(const std::string&)>& step) {
  if (const qv::Struct* s = valueStruct(c, t)) chanFields(c, path, nullptr, s, t.name, step);
}

void markChanEmpty(checker& c, const std::string& name, const typ& t) {
  // Entered even when t has no channel field of its own: zeroRoot needs the name to judge nil
  // pointer fields.
  if (!name.empty()) c.st.zeroLocals[name] = true;
  eachChanField(c, name, t, [&c](const std::string& f) { setGuard(c, f, stateEmpty); });
}

void noteCopiedZero(checker& c, const std::string& dst, const std::string& src, const typ& t) {
  // zeroLocals is asked by root name, so a copy into a.f or a[i] must not make an entry.
  if (dst.find_first_of(".[") != std::string::npos) return;
  if (src.find('.') == std::string::npos && c.st.zeroLocals.contains(src)) {
    c.st.zeroLocals[dst] = true;
  } else if (valueCarriesNil(c, src, t)) {
    c.st.zeroLocals[dst] = true;
  }
}

bool valueCarriesNil(checker& c, const std::string& src, const typ& t) {
  if (src.empty()) return false;
  bool found = false;
  // One path is enough here, so src stands on both sides. The walk cannot be stopped early; found
  // just skips the remaining tests.
  eachPtrPair(c, src, src, t, [&](const std::string& f, const std::string&) {
    if (!found && (nilFieldSrc(c, f) || ptrMarkedEmpty(c, f))) found = true;
  });
  return found;
}

bool ptrMarkedEmpty(const checker& c, const std::string& path) {
  if (path.empty() || c.st.guardState.empty()) return false;
  if (guardEmptyUnder(c, path)) return true;
  const std::string ch = chase(c, path);
  return ch != path && guardEmptyUnder(c, ch);
}

bool guardEmptyUnder(const checker& c, const std::string& path) {
  // The keys equal to the path or below it lie together in key order.
  for (auto it = c.st.guardState.lower_bound(path); it != c.st.guardState.end(); ++it) {
    const std::string& k = it->first;
    if (!k.starts_with(path)) break;
    // For the path a.b, the key a.bc shares the letters but is not below it. Such keys are skipped
    // and do not end the loop, as a key like a.b* sorts before a.b.c.
    if (k.size() != path.size() && k[path.size()] != '.') continue;
    if (vacantState(guardAt(c, k))) return true;
  }
  return false;
}

bool wholeLocalZero(const checker& c, const std::string& path) {
  return !path.empty() && path.find('.') == std::string::npos && c.st.zeroLocals.contains(path);
}

void dropNilReseat(checker& c, const std::string& dst, const std::string& src, const typ& t) {
  if (!wholeLocalZero(c, src)) return;
  // Gathered first, because dropReseat erases from the reseats and retargets tables that
  // nilFieldSrc reads.
  std::vector<std::string> drop;
  eachPtrPair(c, dst, src, t, [&](const std::string& d, const std::string& s) {
    if (nilFieldSrc(c, s)) drop.push_back(d);
  });
  for (const std::string& d : drop) dropReseat(c, d);
}

void dropReseat(checker& c, const std::string& path) {
  if (path.empty()) return;
  // The path itself or anything below it: a.b covers a.b.c but not a.bc.
  auto under = [&path](const std::string& k) {
    return k.starts_with(path) && (k.size() == path.size() || k[path.size()] == '.');
  };
  // The keys are copied out before erasing, since erasing within the loop would invalidate its
  // iterator.
  std::vector<std::string> keys;
  for (const auto& [k, n] : c.st.reseats) {
    if (under(k)) keys.push_back(k);
  }
  for (const std::string& k : keys) c.st.reseats.erase(k);
  keys.clear();
  for (const auto& [k, s] : c.st.retargets) {
    if (under(k)) keys.push_back(k);
  }
  for (const std::string& k : keys) c.st.retargets.erase(k);
}

void carryChanFields(checker& c, const std::string& dst, const std::string& src, const typ& t) {
  // With dst equal to src the steps below would rewrite a spent slot as empty.
  if (dst.empty() || src.empty() || dst == src) return;
  eachChanField(c, dst, t, [&](const std::string& f) {
    // Swaps the root: with dst a and src b, the field a.in.ch is read from b.in.ch.
    const std::string s = src + f.substr(dst.size());
    int state = guardAt(c, s);
    // The chased path is asked just when the path as written has no state.
    if (state == 0) {
      if (const std::string ch = chase(c, s); ch != s) state = guardAt(c, ch);
    }
    if (vacantState(state)) {
      // A spent or maybe spent source arrives as empty too. Otherwise the field's old state is
      // forgotten, or it would outlive the value it described.
      setGuard(c, f, stateEmpty);
    } else {
      forgetSlot(c, f);
    }
  });
}

bool vacantChan(checker& c, const qv::Expr* x) {
  if (const auto* a = qv::dyn<const qv::Addr>(x)) x = a->X;
  if (callYieldEmpty(c, x)) return true;
  const slot g = guardPath(c, x);
  if (!g.ok) return false;
  // Stricter than slotVacant: a spent or maybe spent state does not count here, only an empty one.
  if (guardAt(c, g.path) == stateEmpty) return true;
  if (const std::string ch = chase(c, g.path); ch != g.path && guardAt(c, ch) == stateEmpty) return true;
  return nilPtrHop(c, g.path);
}

bool callYieldEmpty(const checker& c, const qv::Expr* x) {
  if (x == nullptr) return false;
  switch (x->kind) {
    case qv::EK::Call: return qv::as<qv::Call>(x)->YieldEmpty;
    case qv::EK::MethCall: return qv::as<qv::MethCall>(x)->YieldEmpty;
    // The flag sits on the call itself, so an or-return or an address taken around it is looked
    // through.
    case qv::EK::OrReturn: return callYieldEmpty(c, qv::as<qv::OrReturn>(x)->X);
    case qv::EK::Addr: return callYieldEmpty(c, qv::as<qv::Addr>(x)->X);
    default: return false;
  }
}

bool slotVacant(const checker& c, const std::string& path) {
  if (c.st.guardState.empty() || path.empty()) return false;
  if (vacantState(guardAt(c, path))) return true;
  const std::string ch = chase(c, path);
  return ch != path && vacantState(guardAt(c, ch));
}

bool nilPtrHop(const checker& c, const std::string& path) {
  if (path.empty() || c.st.vars.empty()) return false;
  const std::string p = chase(c, path);
  // An element path cannot be followed by field names, so it is not judged.
  if (p.empty() || p.find('[') != std::string::npos) return false;
  const std::size_t dot = p.find('.');
  if (dot == std::string::npos || dot + 1 == p.size() || c.st.curFn == nullptr) return false;
  const std::string root = p.substr(0, dot);
  // A parameter's pointer fields were set by the caller, so they are not taken for nil.
  if (isParamName(c, root)) return false;
  const typ* t = zeroRoot(c, root);
  // A path a.in.p.ch is asked as root a and rest in.p.ch.
  return t != nullptr && valueNilHop(c, root, p.substr(dot + 1), *t);
}

bool valueNilHop(const checker& c, const std::string& root, const std::string& rest, const typ& t) {
  return hopWalk(c, root, rest, t, false);
}

bool nilFieldSrc(const checker& c, const std::string& path) {
  // The path is not chased, unlike in nilPtrHop: the question is about the pointer field itself,
  // not the slot it leads to.
  if (path.empty() || c.st.vars.empty() || path.find('[') != std::string::npos) return false;
  const std::size_t dot = path.find('.');
  if (dot == std::string::npos || dot + 1 == path.size()) return false;
  const std::string root = path.substr(0, dot);
  const typ* t = zeroRoot(c, root);
  return t != nullptr && unboundPtr(c, root, path.substr(dot + 1), *t);
}

bool unboundPtr(const checker& c, const std::string& root, const std::string& rest, const typ& t) {
  // Here a.p counts when p was never set, while valueNilHop needs a path that goes on behind p,
  // such as a.p.ch.
  return hopWalk(c, root, rest, t, true);
}

bool chanFieldDead(checker& c, qv::Expr* x, const typ& t) {
  const slot g = guardPath(c, x);
  if (!g.ok) return false;
  bool dead = false;
  // The fields are listed under the chased path; fieldDead then tries each as given and chased
  // again.
  eachChanField(c, chase(c, g.path), t, [&](const std::string& f) { dead = dead || fieldDead(c, f); });
  return dead;
}

bool fieldDead(const checker& c, const std::string& path) {
  // Beyond what slotVacant tests, a channel behind a nil pointer is dead even when its slot has no
  // state.
  if (vacantState(guardAt(c, path)) || nilPtrHop(c, path)) return true;
  const std::string ch = chase(c, path);
  return ch != path && vacantState(guardAt(c, ch));
}

void clearChanEmpty(checker& c, const qv::Expr* target) {
  if (c.st.guardState.empty()) return;
  const slot g = guardPath(c, target);
  if (!g.ok) return;
  // Only the empty mark is taken back; a spent state is left as it is.
  if (guardAt(c, g.path) == stateEmpty) forgetSlot(c, g.path);
  if (const std::string ch = chase(c, g.path); ch != g.path && guardAt(c, ch) == stateEmpty) forgetSlot(c, ch);
}

void noteGuardField(checker& c, qv::Select* x, val& v, const typ& field) {
  if (!isGuardTyp(c, field) || field.ptr) return;
  const slot p = ptrSlot(x);
  if (!p.ok) return;
  // The value now lives where its path does, so the reference and local marks it came with are
  // reset and no older origin stays with it.
  v.life = placeLife(c, p.path);
  v.aref = -1;
  v.local = false;
}

}  // namespace check::own
