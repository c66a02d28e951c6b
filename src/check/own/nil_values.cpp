/*
 * Seals the channel slots behind pointers that hold nil, and keeps the tables that trace a local
 * back to the parameter it was copied from. A nil store goes through markNilPointee, which changes
 * guard states in the current body; noteNilSlot also appends an operation to the body's list, and
 * replayNil applies such an operation to the actual argument at a call. The type walk of
 * fieldTypeAt underlies storedElem, which decides whether there is a pointee to seal at all.
 * valueParam and valuePath are cleared together before noteValueFrom refills them.
 */
#include "check/own/nil_values.h"

#include "check/own/aggregates.h"
#include "check/own/empty.h"
#include "check/summary.h"
#include "check/own/ownership.h"
#include "check/own/retarget.h"
#include "check/preds.h"
#include "check/own/slots.h"

namespace check::own {

namespace {

// p names the pointer while pointee must be the type behind it, with ptr already cleared, as
// markNilPointee passes it.
void seal(checker& c, const std::string& p, const typ& pointee) {
  eachChanField(c, p, pointee, [&c](const std::string& f) { setGuard(c, f, stateEmpty); });
}

// Null for interfaces, unnamed types and names without an entry in the struct table; fieldTypeAt
// takes null as a step that cannot be followed.
const qv::Struct* structOf(const checker& c, const typ& t) {
  if (t.iface || !t.named() || t.name.empty()) return nullptr;
  auto it = c.pkg.structs.find(t.name);
  return it == c.pkg.structs.end() ? nullptr : it->second;
}

}  // namespace

std::optional<typ> storedElem(const checker& c, const std::string& path) {
  std::string root = path;
  std::string rest;
  if (const std::size_t dot = path.find('.'); dot != std::string::npos) {
    root = path.substr(0, dot);
    rest = path.substr(dot + 1);
  }
  // Variables are keyed by bare name, so index marks move from the root to the rest, one per step
  // as fieldTypeAt reads them: "g[][].p" gives root "g" and rest "[].[].p".
  while (root.ends_with("[]")) {
    root.resize(root.size() - 2);
    rest = rest.empty() ? "[]" : "[]." + rest;
  }
  auto v = c.st.vars.find(root);
  if (v == c.st.vars.end()) return std::nullopt;
  std::optional<typ> pointee = fieldPtrElem(c, rest, v->second);
  if (!pointee) return std::nullopt;
  // fieldPtrElem hands back the pointee with ptr cleared; the flag is set again because this
  // function promises the pointer type.
  pointee->ptr = true;
  return pointee;
}

std::optional<typ> fieldPtrElem(const checker& c, const std::string& path, const typ& t) {
  std::optional<typ> cur = fieldTypeAt(c, path, t);
  if (!cur || !cur->ptr || !cur->named() || cur->name.empty() || cur->name == "chan") return std::nullopt;
  cur->ptr = false;
  return cur;
}

bool fieldPtrChan(const checker& c, const std::string& path, const typ& t) {
  const std::optional<typ> cur = fieldTypeAt(c, path, t);
  return cur && cur->ptr && cur->named() && cur->name == "chan" && cur->args.size() == 1;
}

// Follows the path one dotted step at a time, replacing cur by the field's type and then, for a
// step ending in "[]", by the element type. For "xs[].p" the first step finds field xs and takes
// its element, the second finds p. An unknown field or an index into a type without elements gives
// nullopt.
std::optional<typ> fieldTypeAt(const checker& c, const std::string& path, const typ& t) {
  typ cur = t;
  if (!path.empty()) {
    // Fields are named straight through a pointer variable. With an empty path this is skipped, so
    // t comes back with its ptr flag intact.
    if (cur.ptr) cur.ptr = false;
    std::size_t start = 0;
    for (;;) {
      const std::size_t dot = path.find('.', start);
      const bool last = dot == std::string::npos;
      std::string step = path.substr(start, last ? std::string::npos : dot - start);
      bool indexes = false;
      if (step.ends_with("[]")) {
        step.resize(step.size() - 2);
        indexes = true;
      }
      // A bare "[]" step has no field name left and indexes the current type directly.
      if (!step.empty()) {
        const qv::Struct* s = cur.ptr ? nullptr : structOf(c, cur);
        if (s == nullptr) return std::nullopt;
        const qv::Field* found = nullptr;
        for (const qv::Field& f : s->Fields) {
          if (f.Name == step) {
            found = &f;
            break;
          }
        }
        if (found == nullptr || found->Type == nullptr) return std::nullopt;
        cur = typOf(found->Type);
      }
      if (indexes) {
        if (!cur.elem) return std::nullopt;
        // The element is copied out before cur is overwritten, since it is reached through cur
        // itself.
        const typ e = *cur.elem;
        cur = e;
      }
      // Leaving before the flag is cleared keeps the last step's ptr, which fieldPtrElem and
      // fieldPtrChan test.
      if (last) break;
      // A pointer's fields are named through it.
      if (cur.ptr) cur.ptr = false;
      start = dot + 1;
    }
  }
  return cur;
}

void markNilPointee(checker& c, const std::string& p) {
  std::optional<typ> t = storedElem(c, p);
  if (!t) return;
  typ pointee = *t;
  pointee.ptr = false;
  seal(c, p, pointee);
  // An element can be reached through several aggregates that share storage. When p is an element,
  // the same tail is sealed under each such header, so a read through another one sees the empty
  // state too.
  const elemSplit k = elemKey(c, p);
  if (!k.ok) return;
  for (const std::string& h : aggregateHeaders(c, k.prefix)) seal(c, h + k.rest, pointee);
}

void noteNilSlot(checker& c, const std::string& p) {
  const indexAt at = indexSlot(c, p);
  if (!at.ok) return;
  // The slot's full spelling may differ from p; it is marked as well, so both spellings agree
  // within this body.
  if (!at.full.empty() && at.full != p) markNilPointee(c, at.full);
  if (c.st.curFn == nullptr) return;
  qv::ChanOp op;
  op.Kind = 2;
  op.Param = at.idx;
  op.Path = at.tail;
  op.From = -2;
  op.Nil = true;
  c.st.ops.push_back(std::move(op));
}

// A negative Param selects the receiver, otherwise it indexes args. An index past the arguments,
// or an argument without a usable slot, leaves the caller's state untouched.
void replayNil(checker& c, qv::Expr* recv, const std::vector<qv::Expr*>& args, const qv::ChanOp& op) {
  qv::Expr* x = nullptr;
  if (op.Param < 0) {
    x = recv;
  } else if (static_cast<std::size_t>(op.Param) < args.size()) {
    x = args[op.Param];
  }
  if (x == nullptr) return;
  const slot base = closeBase(c, x);
  if (!base.ok) return;
  markNilPointee(c, joinSlot(base.path, op.Path));
}

void noteNilPointeeValue(checker& c, const std::string& dst, const std::string& src, const typ& t) {
  if (dst.empty() || !t.ptr || !wholeLocalZero(c, src)) return;
  typ pointee = t;
  pointee.ptr = false;
  eachPtrField(c, dst, src, pointee, [&c](const std::string& d, const std::string& s) {
    // Only pointer fields that still hold nil in src are marked; the ones it filled keep their
    // state under dst.
    if (!nilFieldSrc(c, s)) return;
    markNilPointee(c, d);
    noteNilSlot(c, d);
  });
}

void recordPointee(checker& c, const std::string& dst, const std::string& src) {
  // A nil source has no pointee to publish from, so it is sealed and the function stops there.
  // Otherwise notePtrFrom yields the path to publish under, and an empty one ends the work.
  if (nilFieldSrc(c, src)) {
    markNilPointee(c, dst);
    return;
  }
  const std::string d = notePtrFrom(c, dst, src);
  if (d.empty()) return;
  if (std::optional<typ> t = storedElem(c, d)) publishPointee(c, d, src, *t);
}

void clearPathIncoming(checker& c, const std::string& p) {
  if (p.empty()) return;
  // The dot keeps siblings apart: clearing "a" removes "a" and "a.b" but not "ab". Entries under p
  // are contiguous in the ordered table, so the erase loop stops at the first key without the
  // prefix.
  const std::string under = p + ".";
  auto clear = [&](auto& table) {
    table.erase(p);
    auto it = table.lower_bound(under);
    while (it != table.end() && it->first.starts_with(under)) it = table.erase(it);
  };
  clear(c.st.incomingFrom);
  clear(c.st.incoming);
}

void forgetValueFrom(checker& c, const std::string& p) {
  if (p.empty()) return;
  const std::string root = p.substr(0, p.find('.'));
  c.st.valueParam.erase(root);
  c.st.valuePath.erase(root);
}

// Parameters and the receiver (-1) answer for themselves before the table of copies is asked.
std::optional<int> valueRoot(const checker& c, const std::string& name) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr || name.empty()) return std::nullopt;
  if (const int i = paramIndex(c, name); i >= 0) return i;
  if (f->Recv != nullptr && f->Recv->Name == name) return -1;
  if (auto it = c.st.valueParam.find(name); it != c.st.valueParam.end()) return it->second;
  return std::nullopt;
}

bool localAggregate(const checker& c, const std::string& name) {
  if (name.empty() || c.st.curFn == nullptr || aggregateParam(c, name)) return false;
  auto v = c.st.vars.find(name);
  return v != c.st.vars.end() && v->second.elem && !v->second.ptr;
}

void noteValueFrom(checker& c, const std::string& name, const std::string& src, const typ& t) {
  const qv::Fn* f = c.st.curFn;
  if (name.empty() || name.find_first_of(".[") != std::string::npos || f == nullptr) return;
  // The old entries go first, so that a source matching none of the cases below leaves name
  // without a stale origin.
  c.st.valueParam.erase(name);
  c.st.valuePath.erase(name);
  const auto [head, rest] = splitHead(src);
  if (!rest.empty()) {
    if (std::optional<int> i = valueRoot(c, head)) {
      // A copy of a part extends the path of its head. With parameter 0 named p, taking p.a into q
      // records 0 and "a"; taking q.b into r then records 0 and the join of "a" and "b".
      auto bp = c.st.valuePath.find(head);
      const std::string base = bp == c.st.valuePath.end() ? std::string() : bp->second;
      c.st.valueParam[name] = *i;
      c.st.valuePath[name] = base.empty() ? rest : joinSlot(base, rest);
      return;
    }
    // Here valuePath holds the full source path, root included, and valueParam has no entry;
    // readers must not take such a path as relative to a parameter.
    if (localAggregate(c, head) && src.find("[]") != std::string::npos) c.st.valuePath[name] = src;
    return;
  }
  // A whole copy counts only while paramStill holds for the parameter; it needs no path.
  if (const int i = paramIndex(c, head); i >= 0 && paramStill(c, head, t)) {
    c.st.valueParam[name] = i;
    return;
  }
  if (f->Recv != nullptr && f->Recv->Name == head && f->Recv->Type != nullptr && !f->Recv->Type->Ptr &&
      paramStill(c, head, t)) {
    c.st.valueParam[name] = -1;
    return;
  }
  // A copy of a copy inherits both the index and the path of its head.
  auto vp = c.st.valueParam.find(head);
  if (vp == c.st.valueParam.end()) return;
  const int idx = vp->second;
  c.st.valueParam[name] = idx;
  if (auto p = c.st.valuePath.find(head); p != c.st.valuePath.end() && !p->second.empty()) {
    const std::string path = p->second;
    c.st.valuePath[name] = path;
  }
}

}  // namespace check::own
