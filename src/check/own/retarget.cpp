/*
 * Records what a body does to pointers that lead to channels: a pointer path now designates the
 * slot another path names. Struct copies are split into their pointer fields, and retargetStruct
 * takes each field pair through clearIncoming, bindPtrUse and notePtrFrom in that order.
 * notePtrFrom resolves both paths to parameters, then writes the retargets table and, inside a
 * function, an operation in c.st.ops. Paths into slice and map parameters are first brought by
 * indexSlot to one canonical form such as "m[].p", so that aliases share a key in the tables of
 * c.st.
 */
#include "check/own/retarget.h"

#include <tuple>
#include <utility>
#include <vector>

#include "check/names.h"
#include "check/own/empty.h"
#include "check/own/ownership.h"
#include "check/own/nil_values.h"
#include "check/own/open_structs.h"

namespace check::own {

namespace {

bool chanOfOne(const typ& t) { return t.name == "chan" && t.args.size() == 1 && t.named() && !t.iface; }

bool chanValueType(const qv::Type* t) {
  return t != nullptr && t->Name == "chan" && t->Args.size() == 1 && !t->Ptr && t->Elem == nullptr &&
         t->Key == nullptr && !t->Iface;
}

// Null means "do not descend". Refusing a struct that is already open further up the walk ends the
// recursion on types that contain themselves.
const qv::Struct* walkedStruct(const checker& c, const typ& t, const openStructs* open) {
  if (t.ptr || !t.named() || t.iface || t.name.empty() || t.name == "chan" || isOpen(open, t.name)) return nullptr;
  auto it = c.pkg.structs.find(t.name);
  return it == c.pkg.structs.end() ? nullptr : it->second;
}

// The fields of s, the struct of the type named name. every: each pointer
// field, not only those reaching a channel. A field's paths are made only
// for a field op is given or a struct walked into.
void ptrFields(checker& c, const std::string& dst, const std::string& src, const openStructs* open,
               const pathPairStep& op, const qv::Struct* s, std::string_view name, bool every) {
  // The chain of open structs lives on the call stack, and name is only a view of the caller's
  // ft.name, so neither may be kept after the walk returns.
  const openStructs here{name, open};
  for (const qv::Field& f : s->Fields) {
    if (f.Type == nullptr) continue;
    if (f.Type->Ptr) {
      // The reach tests ask about the pointee, hence the copy with ptr cleared. With dst "a" and
      // src "b", a pointer field p inside a by-value field in gives op("a.in.p", "b.in.p").
      typ pointee = typOf(f.Type);
      pointee.ptr = false;
      if (every || chanOfOne(pointee) || ptrReaches(c, pointee)) op(dst + "." + f.Name, src + "." + f.Name);
      continue;
    }
    if (chanValueType(f.Type)) continue;
    const typ ft = typOf(f.Type);
    if (const qv::Struct* inner = walkedStruct(c, ft, &here)) {
      ptrFields(c, dst + "." + f.Name, src + "." + f.Name, &here, op, inner, ft.name, every);
    }
  }
}

void ptrFieldsOf(checker& c, const std::string& dst, const std::string& src, const typ& t, const pathPairStep& op,
                 bool every) {
  if (const qv::Struct* s = walkedStruct(c, t, nullptr)) ptrFields(c, dst, src, nullptr, op, s, t.name, every);
}

void ptrUses(checker& c, const std::string& path, const openStructs* open, const pathStep& op, const qv::Struct* s,
             std::string_view name) {
  const openStructs here{name, open};
  for (const qv::Field& f : s->Fields) {
    if (f.Type == nullptr) continue;
    if (f.Type->Ptr) {
      const std::string p = path + "." + f.Name;
      typ pointee = typOf(f.Type);
      pointee.ptr = false;
      if (chanOfOne(pointee)) {
        op(p);
      } else {
        // A pointer to a channel is reported by its own path; for other pointees eachChanField is
        // given the same op and starts from the pointer's path p.
        eachChanField(c, p, pointee, op);
      }
      continue;
    }
    if (chanValueType(f.Type)) continue;
    const typ ft = typOf(f.Type);
    if (const qv::Struct* inner = walkedStruct(c, ft, &here)) {
      ptrUses(c, path + "." + f.Name, &here, op, inner, ft.name);
    }
  }
}

// The written type of an aggregate: present, not a pointer, with elements.
bool aggregateType(const qv::Type* t) { return t != nullptr && !t->Ptr && t->Elem != nullptr; }

}  // namespace

// An empty result does not mean that nothing changed: a nil source leaves its marks on dst, and a
// source that leads to no parameter has still raised the reseat count. Callers get a key only when
// an entry was put in retargets.
std::string notePtrFrom(checker& c, const std::string& dstIn, const std::string& srcIn) {
  std::string dst = dstIn;
  std::string src = srcIn;
  if (dst.empty() || dst == src) return {};
  // A source that holds nil: the pointer now reaches nothing.
  if (nilFieldSrc(c, src) || (src.find('.') != std::string::npos && ptrMarkedEmpty(c, src))) {
    markNilPointee(c, dst);
    noteNilSlot(c, dst);
    return {};
  }
  forgetValueFrom(c, dst);
  // Slot states are stamped with the sum of these counts along their path. A state stored at "p.q"
  // with sum 0 reads as 0 once reseats["p"] is 1, so what was known of the old target is not
  // applied to the new one. This must happen before the early returns below.
  ++c.st.reseats[dst];
  // Each path is split, and its root asked about, once for each value it
  // takes: nothing in between changes what useParam answers.
  auto [srcRoot, srcRest] = splitSlot(src);
  paramAt from = useParam(c, srcRoot);
  if (!from) {
    // The source may be a local that is bound to caller storage. A chase that goes nowhere, or
    // comes back to dst, gives no new target to record.
    std::string chased = chase(c, src);
    if (chased == src || chased == dst) return {};
    src = std::move(chased);
    std::tie(srcRoot, srcRest) = splitSlot(src);
    from = useParam(c, srcRoot);
  }
  if (!from) return {};
  auto [dstRoot, dstRest] = splitSlot(dst);
  paramAt into = useParam(c, dstRoot);
  if (!into) {
    // When dst is a local name for a pointer under a parameter, the work moves to the parameter's
    // path: that path gets its own reseat and binding, and becomes the key of the retarget.
    std::string a = chaseAlias(c, dst);
    if (a != dst && a != src) {
      auto [aRoot, aRest] = splitSlot(a);
      if (const paramAt at = useParam(c, aRoot)) {
        ++c.st.reseats[a];
        copyBindPath(c, a, dst);
        dst = std::move(a);
        dstRoot = std::move(aRoot);
        dstRest = std::move(aRest);
        into = at;
      }
    }
  }
  int param = 0;
  std::string path;
  if (into) {
    param = into.index;
    path = dstRest;
  } else {
    // The last chance for dst is an element of a slice or map parameter. If its canonical path
    // differs from dst, the count and binding are needed there too, because later lookups may use
    // either name.
    indexAt at = indexSlot(c, dst);
    if (!at.ok) return {};
    if (!at.full.empty() && at.full != dst) {
      ++c.st.reseats[at.full];
      copyBindPath(c, at.full, dst);
      dst = at.full;
    }
    param = at.idx;
    path = std::move(at.tail);
  }
  // The table keeps only the latest target of a key, while the ops list below keeps each
  // re-pointing in the order it was noted. If a is parameter 0 and b parameter 1, pointing "a.p"
  // at "b.q" stores index 1 with the rest of "b.q" under "a.p".
  c.st.retargets[dst] = ptrSrc{from.index, srcRest};
  if (c.st.curFn != nullptr) {
    qv::ChanOp op;
    op.Kind = 2;
    op.Param = param;
    op.Path = std::move(path);
    op.From = from.index;
    op.FromPath = srcRest;
    c.st.ops.push_back(std::move(op));
  }
  return dst;
}

void retargetStruct(checker& c, const std::string& dst, const std::string& src, const typ& t) {
  if (dst.empty() || src.empty() || dst == src) return;
  eachPtrField(c, dst, src, t, [&c](const std::string& d, const std::string& s) {
    // Clearing comes before bindPtrUse, which writes fresh origins under the same d.
    clearIncoming(c, d);
    bindPtrUse(c, d, s);
    notePtrFrom(c, d, s);
  });
}

void publishPointee(checker& c, const std::string& dst, const std::string& src, const typ& t) {
  if (dst.empty() || src.empty() || dst == src || !t.ptr || t.name.empty() || t.name == "chan") return;
  // This is the mark noteSoft sets. No retarget is recorded here, so an earlier entry for dst
  // stands.
  c.st.altMarked[dst] = true;
  typ pointee = t;
  pointee.ptr = false;
  publishFields(c, dst, src, pointee);
}

void bindPtrUse(checker& c, const std::string& dst, const std::string& src) {
  // Pairs are gathered before anything is written: the scan walks incomingFrom itself, and if dst
  // lay under src, new keys could turn up in the range being walked.
  std::vector<std::pair<std::string, std::string>> pairs;
  if (std::optional<std::string> o = originOf(c, src)) pairs.emplace_back(src, *o);
  const std::string under = src + ".";
  auto scan = [&](const auto& table) {
    for (auto it = table.lower_bound(under); it != table.end() && it->first.starts_with(under); ++it) {
      if (std::optional<std::string> o = originOf(c, it->first)) pairs.emplace_back(it->first, *o);
    }
  };
  scan(c.st.incoming);
  scan(c.st.incomingFrom);
  for (const auto& [k, o] : pairs) {
    // The suffix keeps its leading dot, so with src "b" and dst "a" the origin of "b.in" goes to
    // "a.in". A key found in both tables is just written twice with the same origin.
    const std::string rel = k == src ? std::string() : k.substr(src.size());
    c.st.incomingFrom[dst + rel] = o;
  }
}

void eachPtrField(checker& c, const std::string& dst, const std::string& src, const typ& t, const pathPairStep& op) {
  ptrFieldsOf(c, dst, src, t, op, false);
}

void eachAnyPtrField(checker& c, const std::string& dst, const std::string& src, const typ& t,
                     const pathPairStep& op) {
  ptrFieldsOf(c, dst, src, t, op, true);
}

void eachPtrUse(checker& c, const std::string& path, const typ& t, const pathStep& op) {
  if (const qv::Struct* s = walkedStruct(c, t, nullptr)) ptrUses(c, path, nullptr, op, s, t.name);
}

// Accepts leading "[]" pairs followed by nothing or by plain fields: "[][]" and "[].p.q" pass,
// "[].p[]" does not, since an index after a field has no canonical form here.
bool indexTail(const std::string& tail) {
  if (tail.empty()) return false;
  std::size_t i = 0;
  while (tail.compare(i, 2, "[]") == 0) i += 2;
  if (i == tail.size()) return true;
  return tail[i] == '.' && tail.find('[', i) == std::string::npos;
}

bool keepIndexPath(const std::string& path) {
  const std::size_t at = path.find("[]");
  if (at == std::string::npos || at == 0) return false;
  // The root must be a bare name: "m[].p" passes, "s.m[]" fails because its "." comes before the
  // "[]".
  if (path.find_first_of(".[") < at) return false;
  return indexTail(path.substr(at));
}

std::optional<int> aggregateParam(const checker& c, const std::string& name) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr || name.empty()) return std::nullopt;
  // The receiver is asked first and answers -1, so it can't be confused with parameter 0. A
  // pointer to a slice or map does not count.
  if (f->Recv != nullptr && f->Recv->Name == name && aggregateType(f->Recv->Type)) return -1;
  for (std::size_t i = 0; i < f->Params.size(); ++i) {
    if (f->Params[i].Name == name && aggregateType(f->Params[i].Type)) return static_cast<int>(i);
  }
  return std::nullopt;
}

bool ptrElemCarrier(const checker& c, const typ& t) {
  if (t.ptr || !t.elem) return false;
  const typ& e = *t.elem;
  if (e.ptr) {
    if (e.name.empty()) return false;
    // Pointers to channels are bound like pointers to guard structs.
    if (e.name == "chan") return chanOfOne(e);
    typ pointee = e;
    pointee.ptr = false;
    return ptrReaches(c, pointee);
  }
  // Nested aggregates are peeled one level per call, so a slice of slices of channel pointers is
  // judged by its innermost element.
  if (e.elem || e.key) return ptrElemCarrier(c, e);
  strSet visited;
  return structReachesChan(c, e.name, visited);
}

indexAt indexSlot(const checker& c, const std::string& path) {
  if (path.empty() || path.find("[]") == std::string::npos) return {};
  std::string s = chaseAlias(c, path);
  // If following the alias loses the "[]", the path as written is used instead.
  if (s.find("[]") == std::string::npos) s = path;
  const std::size_t at = s.find("[]");
  if (at == 0 || s.find_first_of(".[") < at) return {};
  const std::string root = s.substr(0, at);
  std::string tail = s.substr(at);
  if (!indexTail(tail)) return {};
  const std::optional<int> i = aggregateParam(c, root);
  if (!i) return {};
  auto v = c.st.vars.find(root);
  // The elements of a slice or map of interfaces hold the caller's values.
  const bool ifaceElems = v != c.st.vars.end() && !v->second.ptr && v->second.elem &&
                          (v->second.elem->iface || c.pkg.ifaces.contains(v->second.elem->name));
  if (v == c.st.vars.end() || (!ptrElemCarrier(c, v->second) && !ifaceElems)) return {};
  // For "m[].p" with m as parameter 1 and no alias, this is index 1, tail "[].p" and full path
  // "m[].p".
  return indexAt{*i, tail, root + tail, true};
}

std::optional<std::string> indexCanon(const checker& c, const std::string& path) {
  if (path.empty()) return std::nullopt;
  if (indexAt at = indexSlot(c, path); at.ok) return at.full;
  const auto [head, rest] = splitHead(path);
  auto vp = c.st.valuePath.find(head);
  if (vp == c.st.valuePath.end() || vp->second.empty()) return std::nullopt;
  const std::string& from = vp->second;
  // A copy of an element of a local aggregate.
  if (from[0] != '[' && from.find("[]") != std::string::npos) {
    // If e was copied from "s[]" of a local s, "e.p" becomes "s[].p".
    std::string joined = joinSlot(from, rest);
    if (keepIndexPath(joined)) return joined;
  }
  auto k = c.st.valueParam.find(head);
  const qv::Fn* f = c.st.curFn;
  if (k == c.st.valueParam.end() || f == nullptr) return std::nullopt;
  std::string name;
  if (k->second == -1) {
    if (f->Recv != nullptr) name = f->Recv->Name;
  } else if (k->second >= 0 && static_cast<std::size_t>(k->second) < f->Params.size()) {
    name = f->Params[k->second].Name;
  }
  if (name.empty()) return std::nullopt;
  const std::string joined = joinSlot(from, rest);
  // The joined path must begin with "[" because it is appended directly to the parameter's name:
  // "m" and "[].p" make an element path, whereas "m" and "p" would make the unrelated name "mp".
  if (joined.empty() || joined[0] != '[') return std::nullopt;
  if (indexAt at = indexSlot(c, name + joined); at.ok) return at.full;
  return std::nullopt;
}

}  // namespace check::own
