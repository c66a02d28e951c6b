/*
 * Tracks which channel slots reachable from the current function's parameters still hold what the
 * caller left there, and adds each use of one to the function's ChanUses as a parameter index and
 * a path. Marks made from the parameter types go into c.st.incoming, while c.st.incomingFrom maps
 * a slot to the caller slot its value came from. The clearing functions drop both kinds of entry,
 * so snapshotUses finds origins only while the entries it reads still stand. A use is looked up
 * under the path as written and then under its chased path, and addUse is the one place that
 * writes the summary.
 */
#include "check/own/incoming.h"

#include <algorithm>
#include "check/names.h"
#include "check/own/ownership.h"
#include "check/own/slots.h"

namespace check::own {

namespace {

// A channel held by value; a pointer to one fails here, so callers strip the pointer first when
// they mean to accept both. chanType is the same test on the declared type.
bool chanTyp(const typ& t) {
  return t.name == "chan" && t.args.size() == 1 && !t.ptr && t.named() && !t.iface;
}

bool chanType(const qv::Type* t) {
  return t != nullptr && t->Name == "chan" && t->Args.size() == 1 && !t->Ptr && t->Elem == nullptr &&
         t->Key == nullptr && !t->Iface;
}

// A recorded source is enough by itself, even when the slot has no mark of its own.
bool isIncoming(const checker& c, const std::string& p) {
  if (auto f = c.st.incomingFrom.find(p); f != c.st.incomingFrom.end() && !f->second.empty()) return true;
  auto i = c.st.incoming.find(p);
  return i != c.st.incoming.end() && i->second;
}

// An empty result means no recorded source, and callers then fall back on the path itself.
std::string fromOf(const checker& c, const std::string& p) {
  auto f = c.st.incomingFrom.find(p);
  return f != c.st.incomingFrom.end() ? f->second : std::string();
}

void enter(checker& c, const std::string& p) {
  if (!p.empty()) c.st.incoming[p] = true;
}

// The body has re-pointed the pointer at the slot, or one on its way.
bool rePointed(const checker& c, int param, const std::string& path) {
  if (c.st.retargets.empty()) return false;
  std::string p = paramPath(c, param, path);
  // Tests the slot and then each shorter prefix: for s.a.b that is s.a.b, s.a and s. An empty
  // path, from a parameter without a name, skips the loop and gives false.
  for (std::size_t dot = p.rfind('.'); !p.empty(); dot = p.rfind('.')) {
    if (c.st.retargets.contains(p)) return true;
    if (dot == std::string::npos || dot == 0) return false;
    p.resize(dot);
  }
  return false;
}

// kept: the path is where a copy came from, as the slot held it then.
void addUse(checker& c, int param, const std::string& path, bool kept = false) {
  qv::Fn* fn = c.st.curFn;
  if (fn == nullptr) return;
  // The caller's wish to mark the use as kept holds only if the body re-pointed that slot or a
  // pointer on the way to it; otherwise the path still names the same slot and the flag stays
  // false.
  const qv::ChanUse use{param, path, kept && rePointed(c, param, path)};
  for (const qv::ChanUse& u : fn->sum().ChanUses) {
    if (u == use) return;
  }
  fn->sum(c.arena).ChanUses.push_back(use);
}

// Strictly below base, at a dot: s.a.c is under s.a, but s.ab, s.a[] and s.a itself are not.
bool under(const std::string& k, const std::string& base) {
  return k.size() > base.size() && k[base.size()] == '.' && k.compare(0, base.size(), base) == 0;
}

}  // namespace

void noteChanParam(checker& c, const std::string& name, const qv::Type* t, const typ& tt) {
  if (t == nullptr || !t->Ptr) return;
  typ pt = tt;
  pt.ptr = false;
  if (!reachesChan(c, pt)) return;
  ptrBind b;
  b.root = name;
  b.slot = name;
  // chanParamUse relies on this flag to tell a pointer straight to a channel from a pointer to a
  // struct that holds one.
  b.chanBorrow = chanTyp(pt);
  c.st.binds[name] = std::move(b);
  if (pt.name == "chan") return;  // its uses are recorded as bare uses of the pointer
  markIncoming(c, name, pt);
}

void noteChanValue(checker& c, const std::string& name, const qv::Type* t, const typ& tt) {
  // A by-value channel parameter is the callee's own, never incoming.
  if (valueChanCarrier(c, t, tt)) markIncoming(c, name, tt);
}

void markIncoming(checker& c, const std::string& path, const typ& t) {
  // Two walks are needed: this one enters the channels held by value, the next goes on through
  // pointer fields.
  eachChanField(c, path, t, [&c](const std::string& p) { enter(c, p); });
  markPtrIncoming(c, path, nullptr, t);
}

// Enters the channels behind pointer fields, at any depth, with walking holding the struct names
// on the current chain so that a recursive type ends. For a struct with a channel v and a pointer
// next to its own type, walked at p, p.next.v is entered but nothing below p.next.next.
void markPtrIncoming(checker& c, const std::string& path, strSet* walking, const typ& t) {
  if (t.ptr || !t.named() || t.iface || t.name.empty() || t.name == "chan") return;
  strSet fresh;
  if (walking == nullptr) walking = &fresh;
  if (walking->contains(t.name)) return;
  auto s = c.pkg.structs.find(t.name);
  if (s == c.pkg.structs.end()) return;
  walking->insert(t.name);
  for (const qv::Field& f : s->second->Fields) {
    if (f.Type == nullptr) continue;
    const std::string fp = path + "." + f.Name;
    if (f.Type->Ptr) {
      typ ft = typOf(f.Type);
      // With the pointer left on, both chanTyp and the recursive call would turn this type away.
      ft.ptr = false;
      if (chanTyp(ft)) {
        enter(c, fp);
      } else {
        eachChanField(c, fp, ft, [&c](const std::string& p) { enter(c, p); });
      }
      markPtrIncoming(c, fp, walking, ft);
    } else if (chanType(f.Type)) {
      continue;  // entered with the by-value channels
    } else {
      markPtrIncoming(c, fp, walking, typOf(f.Type));
    }
  }
  // Only the names on the current chain stop the walk.
  walking->erase(t.name);
}

// Turns a recorded use back into the body's own spelling: -1 is the receiver, other values index
// Params. The result is empty when there is no such parameter or it has no name.
std::string paramPath(const checker& c, int param, const std::string& path) {
  const qv::Fn* fn = c.st.curFn;
  if (fn == nullptr) return {};
  std::string name;
  if (param == -1) {
    if (fn->Recv == nullptr) return {};
    name = fn->Recv->Name;
  } else if (param >= 0 && static_cast<std::size_t>(param) < fn->Params.size()) {
    name = fn->Params[param].Name;
  }
  if (name.empty()) return {};
  return joinSlot(name, path);
}

std::optional<std::string> originOf(const checker& c, const std::string& path) {
  auto test = [&c](const std::string& p) -> std::optional<std::string> {
    // The recorded source goes before the mark, since a copy has to be reported under the caller
    // slot it came from and not under its own name. A mark alone counts only when its root is a
    // parameter.
    if (std::string from = fromOf(c, p); !from.empty()) return from;
    auto i = c.st.incoming.find(p);
    if (i != c.st.incoming.end() && i->second && useParam(c, splitSlot(p).first)) return p;
    return std::nullopt;
  };
  if (std::optional<std::string> o = test(path)) return o;
  if (const std::string ch = chase(c, path); ch != path) return test(ch);
  return std::nullopt;
}

// Pairs each channel in src that has a caller origin with its path relative to src, so the result
// can be applied to another slot; a channel itself gets the empty path.
std::vector<chanUseAt> snapshotUses(checker& c, const std::string& src, const typ& t) {
  std::vector<chanUseAt> out;
  if (chanTyp(t)) {
    if (std::optional<std::string> o = originOf(c, src)) out.push_back({"", *o});
    return out;
  }
  auto add = [&](const std::string& p) {
    // For src s and p s.a.c the stored suffix is .a.c. The min keeps substr from throwing should p
    // be shorter than src.
    if (std::optional<std::string> o = originOf(c, p)) out.push_back({p.substr(std::min(p.size(), src.size())), *o});
  };
  eachChanField(c, src, t, add);
  eachPtrUse(c, src, t, add);
  return out;
}

void clearIncoming(checker& c, const std::string& path) {
  if (path.empty()) return;
  std::vector<std::string> gone;
  for (auto it = c.st.incomingFrom.lower_bound(path); it != c.st.incomingFrom.end(); ++it) {
    if (it->first != path && !under(it->first, path)) {
      // Keys that share the prefix without lying under path, such as s.ab for s.a, are stepped
      // over; the first key without the prefix ends the walk, as the table is sorted.
      if (it->first.compare(0, path.size(), path) != 0) break;
      continue;
    }
    gone.push_back(it->first);
  }
  for (const std::string& k : gone) c.st.incomingFrom.erase(k);
  gone.clear();
  const std::string ch = chase(c, path);
  auto hit = [&](const std::string& k) { return k == path || k == ch || under(k, path) || under(k, ch); };
  // This table is scanned whole because a key spelled quite differently can chase to the cleared
  // slot, which a prefix walk would miss. Keys are gathered first, since erasing inside the loop
  // would invalidate its iterator.
  for (const auto& [k, on] : c.st.incoming) {
    if (hit(k) || hit(chase(c, k))) gone.push_back(k);
  }
  for (const std::string& k : gone) c.st.incoming.erase(k);
}

// Unlike clearIncoming, this does not chase the final slot, so what a pointer stored there used to
// designate keeps its marks. Only the parent is chased: if a chases to s.b, a store into a.c drops
// the entries at and under a.c and s.b.c.
void clearStoredIncoming(checker& c, const std::string& path) {
  if (path.empty()) return;
  std::vector<std::string> keys{path};
  // The slot as its parent's binding names it.
  if (const std::size_t dot = path.rfind('.'); dot != std::string::npos && dot > 0) {
    const std::string up = chase(c, path.substr(0, dot));
    if (!up.empty() && up != path.substr(0, dot)) keys.push_back(up + path.substr(dot));
  }
  auto drop = [&keys](auto& table) {
    std::vector<std::string> gone;
    for (const std::string& p : keys) {
      for (auto it = table.lower_bound(p); it != table.end() && it->first.starts_with(p); ++it) {
        if (it->first == p || under(it->first, p)) gone.push_back(it->first);
      }
    }
    for (const std::string& k : gone) table.erase(k);
  };
  drop(c.st.incomingFrom);
  drop(c.st.incoming);
}

void clearIncomingExpr(checker& c, const qv::Expr* target) {
  slot p = guardPath(c, target);
  if (!p.ok) p = ptrSlot(target);
  if (p.ok) clearIncoming(c, p.path);
}

void noteIncomingUse(checker& c, const qv::Expr* x) {
  const slot g = guardPath(c, x);
  if (!g.ok) return;
  const std::string& path = g.path;
  // The order matters: known origins are the most exact answer and end the lookup, then a mark on
  // the written path, then one on the chased path. Only when all of these fail are bare channel
  // pointers and indexed elements tried.
  if (noteOriginUses(c, path)) return;
  if (isIncoming(c, path)) {
    noteUsePath(c, path);
    return;
  }
  const std::string ch = chase(c, path);
  if (isIncoming(c, ch)) {
    noteUsePath(c, ch);
    return;
  }
  if (!chanParamUse(c, path)) chanParamUse(c, ch);
  if (!noteIndexUse(c, path)) noteIndexUse(c, ch);
}

void noteIncomingFields(checker& c, qv::Expr* x, const typ& t) {
  const slot g = guardPath(c, x);
  if (!g.ok) return;
  if (chanTyp(t)) {
    noteIfIncoming(c, g.path);
    return;
  }
  std::vector<std::string> fields;
  eachChanField(c, g.path, t, [&fields](const std::string& p) { fields.push_back(p); });
  for (const std::string& p : fields) noteIfIncoming(c, p);
}

// A use below a parameter of interface type: the caller's value behind it
// holds the channel, as a by-value struct parameter's fields do.
bool ifaceParamUse(checker& c, const std::string& path) {
  const qv::Fn* f = c.st.curFn;
  auto [root, rest] = splitSlot(path);
  if (f == nullptr || rest.empty()) return false;
  for (std::size_t i = 0; i < f->Params.size(); ++i) {
    const qv::Type* t = f->Params[i].Type;
    if (f->Params[i].Name != root || t == nullptr) continue;
    if (t->Ptr || t->Elem != nullptr || t->Key != nullptr) return false;
    // An interface counts whether the type itself is flagged or its name is found among the
    // package's interfaces; for other parameter types the caller goes on with the ordinary marks.
    if (!t->Iface && !c.pkg.ifaces.contains(std::string(t->Name))) return false;
    addUse(c, static_cast<int>(i), rest);
    return true;
  }
  return false;
}

// Differs from noteIncomingUse in that an interface parameter is tried first, and an incoming slot
// is recorded as an indexed use as well.
void forwardUse(checker& c, const std::string& path) {
  const std::string ch = chase(c, path);
  if (ifaceParamUse(c, path)) return;
  if (isIncoming(c, path)) {
    noteUsePath(c, path);
    noteIndexUse(c, path);
  } else if (isIncoming(c, ch)) {
    noteUsePath(c, ch);
    noteIndexUse(c, ch);
  } else {
    if (!chanParamUse(c, path)) chanParamUse(c, ch);
    if (!noteIndexUse(c, path)) noteIndexUse(c, ch);
  }
}

bool noteOriginUses(checker& c, const std::string& path) {
  std::vector<chanOrigin> origins = publishedOrigins(c, path);
  if (origins.empty()) return false;
  // Kept apart because withUnmovedCarrier may change the list, and the loop below must know which
  // origins were published before that.
  const std::vector<chanOrigin> published = origins;
  origins = withUnmovedCarrier(c, path, std::move(origins));
  // The slot's own carrier names the slot as it is now, not a copy's source.
  auto [root, rest] = splitSlot(path);
  paramAt carrier = carrierSlot(c, root, rest);
  const bool chased = !carrier;
  if (chased) {
    std::tie(root, rest) = splitSlot(chase(c, path));
    carrier = carrierSlot(c, root, rest);
  }
  const std::string carrierRest = rest;
  // The origin that is simply this slot, seen from the caller: for p.c with p as parameter 0, the
  // pair 0 and c.
  auto isOwn = [&](const chanOrigin& o) { return carrier && o.Param == carrier.index && o.Path == carrierRest; };
  auto other = [&](const chanOrigin& o) { return !o.Live && !isOwn(o); };
  // A pointer the body re-pointed holds what its sources held, not what
  // the caller's slot designates.
  const bool moved = c.st.retargets.contains(path) && std::any_of(origins.begin(), origins.end(), other);
  // So does a copy of a pointer the body re-pointed since: the chase
  // follows that pointer to its new target, which the copy holds only
  // where its sources name it too.
  const bool copyMoved = chased && std::any_of(origins.begin(), origins.end(), [&](const chanOrigin& o) {
    return other(o) && rePointed(c, o.Param, o.Path);
  });
  auto listed = [&](const chanOrigin& o) {
    return std::any_of(published.begin(), published.end(),
                       [&](const chanOrigin& p) { return p.Param == o.Param && p.Path == o.Path; });
  };
  bool used = false;
  for (const chanOrigin& o : origins) {
    // A Live origin holds the function's own channel, not the caller's.
    if (o.Live) continue;
    const bool own = isOwn(o);
    // Suppose p.c was re-pointed and has the origins 0, c and 1, d: the first is its own and is
    // skipped, so only 1, d is recorded. If its own origin were the only one, moved would be false
    // and it would still be recorded.
    if (own && (moved || (copyMoved && !listed(o)))) continue;
    addUse(c, o.Param, o.Path, !own);
    used = true;
  }
  // False when every origin was Live or skipped, which lets the caller go on to the marks.
  return used;
}

void noteUsePath(checker& c, const std::string& path) {
  std::string base = fromOf(c, path);
  bool kept = !base.empty();
  if (base.empty()) base = path;
  auto [root, rest] = splitSlot(base);
  // When the root is no parameter, the path is chased once and its source looked up again: with q
  // bound to s.a, q.c becomes s.a.c and is recorded on s with path a.c. If that gives no parameter
  // either, nothing is recorded.
  std::optional<int> p = useParam(c, root);
  if (!p) {
    const std::string a = chase(c, base);
    base = fromOf(c, a);
    kept = !base.empty();
    if (base.empty()) base = a;
    std::tie(root, rest) = splitSlot(base);
    p = useParam(c, root);
  }
  if (p) addUse(c, *p, rest, kept);
}

// True means the path names an indexed element of a parameter, even if a refill left nothing to
// record, so callers do not try the chased path after it.
bool noteIndexUse(checker& c, const std::string& path) {
  indexAt e = indexSlot(c, path);
  std::string used = path;
  if (!e.ok) {
    if (const std::optional<std::string> canon = indexCanon(c, path)) {
      e = indexSlot(c, *canon);
      used = *canon;
    }
  }
  if (!e.ok) return false;
  if (indexReplaced(c, used, e.full)) return true;  // refilled by the body itself
  addUse(c, e.idx, e.tail);
  return true;
}

// Looks under each spelling a refill may have been stored by: the path, the full element path when
// there is one, and the chased path. An entry set to false counts as not refilled.
bool indexReplaced(const checker& c, const std::string& path, const std::string& full) {
  auto on = [&c](const std::string& p) {
    auto it = c.st.replaced.find(p);
    return it != c.st.replaced.end() && it->second;
  };
  if (on(path) || (!full.empty() && on(full))) return true;
  const std::string ch = chase(c, path);
  return ch != path && on(ch);
}

void noteIfIncoming(checker& c, const std::string& p) {
  // The chased path serves only for the test; noteUsePath gets p itself, so that a source recorded
  // for p is still found.
  if (isIncoming(c, p) || isIncoming(c, chase(c, p))) noteUsePath(c, p);
}

// Guard reads come in through here too, so they share ChanUses and its duplicate check with the
// channel uses.
void noteParamUse(checker& c, int param, const std::string& path) { addUse(c, param, path); }

// Covers the parameters that noteChanParam binds but leaves unmarked, pointers straight to a
// channel. Only the bare name qualifies, and the empty path in the use stands for the channel it
// points to.
bool chanParamUse(checker& c, const std::string& path) {
  auto [root, rest] = splitSlot(path);
  if (!rest.empty()) return false;
  const std::optional<int> i = paramSlot(c, path);
  if (!i) return false;
  auto b = c.st.binds.find(path);
  if (b == c.st.binds.end() || !b->second.chanBorrow) return false;
  addUse(c, *i, "");
  return true;
}

}  // namespace check::own
