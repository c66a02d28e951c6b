/*
 * Finds the ports inside a value by following its type through by-value fields and collections,
 * and either reports their labels or carries them from a source to a destination. Both walks make
 * Select and Index nodes for places the program never wrote out, then put them to sourceOwner and
 * portKey. The eachPort functions only report, while carryPorts checks each port it pairs with
 * badLink before recording it with noteOwner. Slice and map literals and append calls are opened
 * to reach their actual elements; other collections are represented by a single element, which
 * slotHolds tests first in most cases.
 */
#include "check/own/port_walk.h"

#include <memory>
#include <set>

#include "check/names.h"
#include "check/own/port_owner.h"

namespace check::own {

bool portish(checker& c, const typ& t) { return portTyp(t) || holdsPort(c, t); }

namespace {

// Values more than this many levels below the start are not descended into.
constexpr int maxPortDepth = 9;

using visited = strSet;

// The node lives in the arena and carries the field's type, so the type of this made-up place can
// be asked like that of a written one.
qv::Select* fieldNode(checker& c, qv::Expr* x, const std::string& name, const typ& t, qv::Pos pos) {
  auto* s = qv::node<qv::Select>(c.arena);
  s->X = x;
  s->Name = c.arena.intern(name);
  s->Type = ast(c.arena, t);
  s->Pos = pos;
  return s;
}

// No index is set: portKey never reads one, and writes "[]" for any element.
qv::Index* anyElem(checker& c, qv::Expr* x, qv::Pos pos) {
  auto* i = qv::node<qv::Index>(c.arena);
  i->X = x;
  i->Pos = pos;
  return i;
}

typ sliceOf(const typ& e) {
  typ t;
  t.elem = part(e);
  return t;
}

const qv::MethCall* appendCall(const qv::Expr* x) {
  const auto* m = qv::dyn<const qv::MethCall>(x);
  return m != nullptr && m->Name == "append" && m->Args.size() >= 2 ? m : nullptr;
}

// The struct fields of t, walked in order; true when t is a struct entered
// now.
bool enterStruct(checker& c, visited& seen, const typ& t, std::vector<qv::Field>& fields) {
  if (t.name.empty() || seen.contains(t.name)) return false;
  seen.insert(t.name);
  auto s = c.pkg.structs.find(t.name);
  if (s == c.pkg.structs.end()) return false;
  // A copy, because the callers go on to substitute field types, which may grow the struct table.
  fields = s->second->Fields;
  return true;
}

// The path of each port below the start value is passed along: "" for
// the value itself, then "." and a field, or "[]" for any element.
void walkPortAt(checker& c, qv::Expr* x, visited& seen, const portPathVisit& visit, int depth, const typ& t,
                const std::string& path);

void walkSeq(checker& c, qv::Expr* x, bool keySide, const portPathVisit& visit, int depth, const typ& E,
             const std::string& path) {
  const std::string at = path + "[]";
  if (auto* l = qv::dyn<qv::SliceLit>(x)) {
    if (keySide) return;
    for (qv::Expr* e : std::vector<qv::Expr*>(l->Elts)) {
      // Elements share one type, so a common set would skip the struct fields of those after the
      // first. With fresh sets per element, the depth limit is what ends the walk on a type that
      // contains itself through a collection.
      visited fresh;
      walkPortAt(c, e, fresh, visit, depth + 1, E, at);
    }
    return;
  }
  if (auto* m = qv::dyn<qv::MapLit>(x)) {
    for (const qv::MapElem& e : std::vector<qv::MapElem>(m->Elts)) {
      visited fresh;
      walkPortAt(c, keySide ? e.K : e.V, fresh, visit, depth + 1, E, at);
    }
    return;
  }
  if (const qv::MethCall* a = appendCall(x); a != nullptr && !keySide) {
    qv::Expr* first = a->Args[0];
    qv::Expr* second = a->Args[1];
    visited one;
    // The first argument is the same sequence, so it keeps depth and path, and nested appends
    // unroll one by one. The added value is an element, one level deeper and at "[]".
    walkPortAt(c, first, one, visit, depth, sliceOf(E), path);
    visited two;
    walkPortAt(c, second, two, visit, depth + 1, E, at);
    return;
  }
  qv::Index* e = anyElem(c, x, qv::exprPos(x));
  // Without this test an empty collection would still report a port: an element of a Zero value,
  // for one, gets "?" from sourceOwner.
  if (!slotHolds(c, e, E)) return;
  visited fresh;
  walkPortAt(c, e, fresh, visit, depth + 1, E, at);
}

void walkColl(checker& c, qv::Expr* x, const portPathVisit& visit, int depth, const typ& t, const std::string& path) {
  // The two sides of a map are asked separately, since its values may hold ports while its keys
  // hold none. A slice's element is walked without asking.
  if (t.elem && (!t.key || portish(c, *t.elem))) walkSeq(c, x, false, visit, depth, *t.elem, path);
  if (t.key && portish(c, *t.key)) walkSeq(c, x, true, visit, depth, *t.key, path);
}

void walkPortAt(checker& c, qv::Expr* x, visited& seen, const portPathVisit& visit, int depth, const typ& t,
                const std::string& path) {
  // Tested before the port type, so even a port sitting exactly at level 9 is reported as "?",
  // which means unknown rather than absent.
  if (depth >= maxPortDepth) {
    if (portish(c, t)) visit("?", path);
    return;
  }
  if (portTyp(t)) {
    visit(sourceOwner(c, x), path);
    return;
  }
  if (t.ptr || t.iface || t.name == "chan") return;
  if (t.elem || t.key) {
    walkColl(c, x, visit, depth, t, path);
    return;
  }
  std::vector<qv::Field> fields;
  if (!enterStruct(c, seen, t, fields)) return;
  for (const qv::Field& f : fields) {
    if (f.Type == nullptr) continue;
    const typ ft = fieldTyp(c, f, t);
    if (!portish(c, ft)) continue;
    // Paths are relative to the start value: the port out in the elements of field b arrives as
    // ".b[].out".
    walkPortAt(c, fieldNode(c, x, f.Name, ft, qv::exprPos(x)), seen, visit, depth + 1, ft, path + "." + f.Name);
  }
}

void zipPorts(checker& c, qv::Pos pos, qv::Expr* dst, qv::Expr* src, visited& seen, int depth, const typ& t);

// The destination has one slot for all its elements, so the source elements are merged into it in
// turn. A literal holding ports of two local channels, "c:a" and then "c:b", is therefore refused
// at the second.
void zipElems(checker& c, qv::Pos pos, qv::Expr* dst, qv::Expr* src, bool keySide, int depth, const typ& E) {
  qv::Index* di = anyElem(c, dst, pos);
  auto into = [&](qv::Expr* s) {
    visited fresh;
    zipPorts(c, pos, di, s, fresh, depth + 1, E);
  };
  if (auto* l = qv::dyn<qv::SliceLit>(src)) {
    if (keySide) return;
    for (qv::Expr* e : std::vector<qv::Expr*>(l->Elts)) into(e);
    return;
  }
  if (auto* m = qv::dyn<qv::MapLit>(src)) {
    for (const qv::MapElem& e : std::vector<qv::MapElem>(m->Elts)) into(keySide ? e.K : e.V);
    return;
  }
  if (const qv::MethCall* a = appendCall(src); a != nullptr && !keySide) {
    qv::Expr* second = a->Args[1];
    // In xs = append(xs, p) the old elements are stored onto themselves: an equal label passes the
    // merge and an empty one changes nothing. Only p can bring a new label.
    into(anyElem(c, a->Args[0], pos));
    into(second);
    return;
  }
  qv::Index* si = anyElem(c, src, pos);
  if (slotHolds(c, si, E)) into(si);
}

void zipColl(checker& c, qv::Pos pos, qv::Expr* dst, qv::Expr* src, int depth, const typ& t) {
  if (t.elem && (!t.key || portish(c, *t.elem))) zipElems(c, pos, dst, src, false, depth, *t.elem);
  if (t.key && portish(c, *t.key)) zipElems(c, pos, dst, src, true, depth, *t.key);
}

void zipPorts(checker& c, qv::Pos pos, qv::Expr* dst, qv::Expr* src, visited& seen, int depth, const typ& t) {
  // Ports this deep cannot be tracked, so the store is refused instead of being passed over.
  if (depth >= maxPortDepth) {
    if (portish(c, t)) c.error(pos, "le pointeur ne sort pas");
    return;
  }
  if (portTyp(t)) {
    const std::string label = sourceOwner(c, src);
    const portAt k = portKey(c, dst);
    // A destination without a key is judged as indirect and at depth 0, the strictest case: only
    // unlinked, "b:" and "p:" labels get through.
    const bool indirect = k.ok ? k.indirect : true;
    if (badLink(c, pos, label, indirect, k.ok ? k.depth : 0)) return;
    // The place may belong to something outside the body, so the parameter the port came from is
    // flagged as kept.
    if (indirect) markKeptOwner(c, label);
    if (k.ok) noteOwner(c, pos, k.key, label);
    return;
  }
  if (t.ptr || t.iface || t.name == "chan") return;
  if (t.elem || t.key) {
    zipColl(c, pos, dst, src, depth, t);
    return;
  }
  std::vector<qv::Field> fields;
  if (!enterStruct(c, seen, t, fields)) return;
  for (const qv::Field& f : fields) {
    if (f.Type == nullptr) continue;
    const typ ft = fieldTyp(c, f, t);
    if (!portish(c, ft)) continue;
    // The same field is selected on both sides, which pairs each source port with its own slot.
    zipPorts(c, pos, fieldNode(c, dst, f.Name, ft, pos), fieldNode(c, src, f.Name, ft, pos), seen, depth + 1, ft);
  }
}

}  // namespace

void eachPort(checker& c, qv::Expr* x, const portVisit& visit, const typ& t) {
  eachPortPath(c, x, [&visit](const std::string& label, const std::string&) { visit(label); }, t);
}

void eachPortPath(checker& c, qv::Expr* x, const portPathVisit& visit, const typ& t) {
  if (x == nullptr || !portish(c, t)) return;
  visited seen;
  walkPortAt(c, x, seen, visit, 0, t, "");
}

// Goes straight into the walk without the null test of eachPortPath, so x must be an expression.
void eachPortOf(checker& c, qv::Expr* x, const portVisit& visit, const typ& t) {
  visited seen;
  walkPortAt(c, x, seen, [&visit](const std::string& label, const std::string&) { visit(label); }, 0, t, "");
}

// Tells whether the single element standing for a collection may hold a linked port. With a key
// the owner table decides; without one, only a Zero value at the base is taken as empty.
bool slotHolds(checker& c, qv::Expr* e, const typ& E) {
  if (const portAt k = portKey(c, e); k.ok) {
    const auto& owners = c.st.portOwner;
    // The table is ordered, so keys starting with k.key lie together from here on: for "xs[]",
    // both "xs[]" itself and "xs[].out" count if their label is not empty.
    for (auto it = owners.lower_bound(k.key); it != owners.end() && it->first.starts_with(k.key); ++it) {
      const std::string& key = it->first;
      if (key.size() != k.key.size() && key[k.key.size()] != '.') continue;
      if (!it->second.empty()) return true;
    }
    const std::size_t cut = k.key.find_first_of(".[");
    const std::string root = cut == std::string::npos ? k.key : k.key.substr(0, cut);
    const qv::Fn* f = c.st.curFn;
    bool param = f != nullptr && f->Recv != nullptr && f->Recv->Name == root;
    for (std::size_t i = 0; f != nullptr && i < f->Params.size() && !param; ++i) param = f->Params[i].Name == root;
    // A local with no linked entry holds nothing. The receiver and parameters arrive with ports
    // that have no entry, so for them the element type decides.
    if (!param) return false;
    return portish(c, E);
  }
  const qv::Expr* base = e;
  for (;;) {
    if (const auto* s = qv::dyn<const qv::Select>(base)) {
      base = s->X;
    } else if (const auto* d = qv::dyn<const qv::Deref>(base)) {
      base = d->X;
    } else if (const auto* a = qv::dyn<const qv::Addr>(base)) {
      base = a->X;
    } else if (const auto* i = qv::dyn<const qv::Index>(base)) {
      base = i->X;
    } else {
      break;
    }
  }
  return !qv::isa<qv::Zero>(base);
}

void carryPorts(checker& c, qv::Pos pos, qv::Expr* dst, qv::Expr* src, const typ& t) {
  if (!portish(c, t)) return;
  visited seen;
  zipPorts(c, pos, dst, src, seen, 0, t);
}

}  // namespace check::own
