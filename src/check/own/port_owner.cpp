/*
 * Keeps the table c.st.portOwner, which maps the path of a port slot to an owner label, and
 * answers what an expression's port is linked to. portKey turns a place into a path, lookupOwner
 * reads its label, and noteOwner and mergeOwner write it. sourceOwner builds on these and also
 * handles calls, whose ports have no slot. badLink then decides from label, depth and indirection
 * whether the port may be stored. Where two paths meet, joinOwner folds their labels into one that
 * lists the candidate channels. keepIndex, markKeptOwner and noteRelay turn labels that name a
 * parameter into indexes for the summary.
 */
#include "check/own/port_owner.h"

#include <algorithm>

#include "check/let_types.h"
#include "check/own/chan_types.h"
#include "check/names.h"
#include "check/own/paths.h"
#include "check/own/port_links.h"
#include "check/subst.h"

namespace check::own {

namespace {

// The root variable of a path, up to the first "." or "[": "a.b[]" gives "a", and a bare name
// gives itself.
std::string headOf(const std::string& path) {
  const std::size_t cut = path.find_first_of(".[");
  return cut == std::string::npos ? path : path.substr(0, cut);
}

bool recvOrParam(const checker& c, const std::string& name) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr || name.empty()) return false;
  if (f->Recv != nullptr && f->Recv->Name == name) return true;
  for (const qv::Param& p : f->Params) {
    if (p.Name == name) return true;
  }
  return false;
}

// A root with no recorded declaration counts as living in the current block.
int depthOf(const checker& c, const std::string& root) {
  auto d = c.st.declDepth.find(root);
  return d != c.st.declDepth.end() ? d->second : c.st.blockDepth;
}

bool chanByValue(const typ& t) {
  return t.name == "chan" && t.args.size() == 1 && !t.ptr && t.named() && !t.iface;
}

// One step towards the root of a place. Calls and names give null, which is what ends the loops
// and recursion that use it.
const qv::Expr* inner(const qv::Expr* x) {
  switch (x->kind) {
    case qv::EK::Select: return qv::as<qv::Select>(x)->X;
    case qv::EK::Deref: return qv::as<qv::Deref>(x)->X;
    case qv::EK::Addr: return qv::as<qv::Addr>(x)->X;
    case qv::EK::Index: return qv::as<qv::Index>(x)->X;
    case qv::EK::OrReturn: return qv::as<qv::OrReturn>(x)->X;
    default: return nullptr;
  }
}

}  // namespace

bool portTyp(const typ& t) {
  return t.named() && !t.ptr && !t.iface && t.args.size() == 1 && (t.name == "entree" || t.name == "sortie");
}

// Walks the type by value. A struct name already in seen answers false, which ends the walk on
// recursive types.
bool hasPortSeen(checker& c, strSet& seen, const typ& t) {
  if (portTyp(t)) return true;
  // What lies behind a pointer, an interface or a channel is not held by value, so the walk stops
  // there.
  if (t.ptr || t.iface || t.name == "chan") return false;
  if (!t.name.empty() && seen.contains(t.name)) return false;
  if (t.elem && hasPortSeen(c, seen, *t.elem)) return true;
  if (t.key && hasPortSeen(c, seen, *t.key)) return true;
  if (t.elem || t.key || t.name.empty()) return false;
  if (t.name == "entree" || t.name == "sortie") return false;
  // Marked before its fields are walked, so that a field leading back to the same struct stops at
  // the test above.
  seen.insert(t.name);
  auto s = c.pkg.structs.find(t.name);
  if (s == c.pkg.structs.end()) return false;
  // A copy of the field list: a generic field's type is made in the arena,
  // which may grow the struct table.
  const std::vector<qv::Field> fields = s->second->Fields;
  for (const qv::Field& f : fields) {
    if (f.Type == nullptr) continue;
    if (hasPortSeen(c, seen, fieldTyp(c, f, t))) return true;
  }
  return false;
}

bool holdsPort(checker& c, const typ& t) {
  if (scalar(t)) return false;
  if (portTyp(t)) return true;
  if (t.ptr || t.iface || t.name == "chan") return false;
  // A slice or map holds one where its elements or keys do, each asked
  // of the memo on its own.
  if (t.name.empty() && (t.elem || t.key)) {
    return (t.elem && holdsPort(c, *t.elem)) || (t.key && holdsPort(c, *t.key));
  }
  // The walk starts with an empty set, so the answer kept under a name does not depend on how far
  // some outer walk had got.
  auto walk = [&c, &t] {
    strSet seen;
    return hasPortSeen(c, seen, t);
  };
  const bool plain = !t.name.empty() && t.args.empty() && !t.ptr && !t.elem && !t.key && !t.iface;
  if (plain) return remembered(c, c.pkg.holdsPortMemo, t.name, walk);
  // An instance (Box[Node]) is walked as its generic struct with the
  // arguments put in: the answer is one of its name and arguments, kept
  // apart from the plain names.
  if (!t.name.empty() && t.named()) return remembered(c, c.pkg.holdsPortArgsMemo, structKey(t), walk);
  return walk();
}

// In an instance such as Box[int], a field declared as the type parameter comes back as int.
// Without bindings the declared type is used as it stands.
typ fieldTyp(checker& c, const qv::Field& f, const typ& t) {
  if (std::optional<bindings> env = typeEnv(c, t)) return typOf(substType(c.arena, f.Type, &*env));
  return typOf(f.Type);
}

// The index value is dropped, so xs[0].p and xs[i].p share the key "xs[].p". Addr adds nothing to
// the key. A Deref, a call or any other kind has no key, and one such step makes the whole place
// fail.
portAt portKey(checker& c, const qv::Expr* x) {
  if (x == nullptr) return {};
  switch (x->kind) {
    case qv::EK::Name: {
      const std::string& n = qv::as<qv::Name>(x)->Name;
      auto v = c.st.vars.find(n);
      // Depth is that of the root variable and stays so for the places below it, while indirect
      // can only go from false to true on the way down.
      return {n, v != c.st.vars.end() && v->second.ptr, depthOf(c, n), true};
    }
    case qv::EK::Select: {
      const auto* s = qv::as<qv::Select>(x);
      portAt k = portKey(c, s->X);
      if (!k.ok) return {};
      k.key += ".";
      k.key += s->Name;
      k.indirect = k.indirect || s->Ptr;
      return k;
    }
    case qv::EK::Addr: return portKey(c, qv::as<qv::Addr>(x)->X);
    case qv::EK::Index: {
      portAt k = portKey(c, qv::as<qv::Index>(x)->X);
      if (!k.ok) return {};
      // An element reached from the receiver or a parameter counts as indirect even when no
      // pointer was crossed. An element of a local collection keeps the value it had.
      k.indirect = k.indirect || recvOrParam(c, headOf(k.key));
      k.key += "[]";
      return k;
    }
    default: return {};
  }
}

// Works from the text of the key alone: "xs[].p" is indirect when xs is a parameter, but for a
// local xs only when the variable itself is a pointer.
placeAt placeOfPath(const checker& c, const std::string& path) {
  const std::string root = headOf(path);
  placeAt p;
  p.depth = depthOf(c, root);
  auto v = c.st.vars.find(root);
  p.indirect = (path.find("[]") != std::string::npos && recvOrParam(c, root)) ||
               (v != c.st.vars.end() && v->second.ptr);
  return p;
}

// A written entry wins. Otherwise a path below the receiver or a parameter gets its "p:" label
// here, so such ports need no entry when the body starts. An empty label with found true means
// known to be unlinked, which differs from nothing known.
ownerAt lookupOwner(const checker& c, const std::string& path) {
  if (auto it = c.st.portOwner.find(path); it != c.st.portOwner.end()) return {it->second, true};
  if (recvOrParam(c, headOf(path))) return {"p:" + path, true};
  return {};
}

void noteOwner(checker& c, qv::Pos pos, const std::string& path, const std::string& label) {
  // A "[]" key stands for all the elements at once, so a store into one must not replace what the
  // others hold. Other keys name a single slot and are overwritten, even with an empty label,
  // which is how a slot becomes unlinked.
  if (path.find("[]") != std::string::npos) {
    mergeOwner(c, pos, path, label);
    return;
  }
  if (path.empty()) return;
  c.st.portOwner[path] = label;
  noteStoredLink(c, path, label);
}

void mergeOwner(checker& c, qv::Pos pos, const std::string& path, const std::string& label) {
  // Storing an unlinked port changes nothing, since another element may still carry the earlier
  // label.
  if (path.empty() || label.empty()) return;
  noteStoredLink(c, path, label);
  // Only a written entry counts as the earlier label. The "p:" default of lookupOwner is not
  // consulted, so the first linked store into a parameter's collection meets no conflict.
  const ownerAt had = {c.st.portOwner.contains(path) ? c.st.portOwner.at(path) : std::string(), true};
  if (!had.label.empty() && had.label != label) {
    c.error(pos, "le pointeur ne sort pas");
    c.st.portOwner.insert_or_assign(path, std::string(1, '?'));
    return;
  }
  c.st.portOwner.insert_or_assign(path, label);
}

// The receiver, when there is one, takes index 0 and shifts the parameters by one. With receiver s
// and parameters a and b, "p:b.out" gives 2; in a plain function with the same parameters it gives
// 1.
std::optional<std::size_t> keepIndex(const checker& c, const std::string& label) {
  if (!label.starts_with("p:") && !label.starts_with("b:") && !label.starts_with("r:")) return std::nullopt;
  const std::string root = headOf(label.substr(2));
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr || root.empty()) return std::nullopt;
  if (f->Recv != nullptr && f->Recv->Name == root) return 0;
  for (std::size_t i = 0; i < f->Params.size(); ++i) {
    if (f->Params[i].Name == root) return i + (f->Recv != nullptr ? 1 : 0);
  }
  return std::nullopt;
}

void markKeptOwner(checker& c, const std::string& label) {
  // A port received through p is not p's own port, so it sets no keep flag for p.
  if (label.starts_with("r:")) return;
  const std::optional<std::size_t> index = keepIndex(c, label);
  if (index && *index < c.st.portKeep.size()) c.st.portKeep[*index] = true;
}

// The target must be a "p:" label. A pair is stored once however often the body repeats it, and
// the result is true for a repeated pair too, since the caller then treats the port as handled.
bool noteRelay(checker& c, const std::string& from, const std::string& to) {
  if (!to.starts_with("p:")) return false;
  const std::optional<std::size_t> f = keepIndex(c, from);
  const std::optional<std::size_t> t = keepIndex(c, to);
  if (!f || !t) return false;
  const qv::PortRelay r{static_cast<int>(*f), static_cast<int>(*t)};
  if (std::find(c.st.portRelays.begin(), c.st.portRelays.end(), r) == c.st.portRelays.end()) {
    c.st.portRelays.push_back(r);
  }
  return true;
}

bool callPort(const std::string& label) { return label == "q" || label.starts_with("r:"); }

// An exact match counts whatever the key. A candidate match counts only while the key's root is
// still declared: "?|a|b" on a live slot links "c:a", but not once that slot's block has ended.
bool portLinked(const checker& c, const std::string& label) {
  const bool local = label.starts_with("c:");
  for (const auto& [key, owner] : c.st.portOwner) {
    if (owner == label) return true;
    if (local && undecided(owner) && mayLink(owner, label.substr(2)) && liveKey(c, key)) return true;
  }
  return false;
}

bool undecided(const std::string& label) { return label.starts_with('?'); }

// A decided "c:v" gives v alone, so that a join can treat decided and undecided labels alike.
// Labels of other forms, and a bare "?", give no names.
linkCands candsOf(const std::string& label) {
  linkCands out;
  if (label.starts_with("c:")) {
    out.names.push_back(label.substr(2));
  } else if (label.starts_with("?|")) {
    // For "?|a|b", of size 5, the first turn takes "a" and moves to 4, the second takes "b" and
    // moves to 6, which ends the loop.
    for (std::size_t at = 2; at <= label.size();) {
      std::size_t bar = label.find('|', at);
      if (bar == std::string::npos) bar = label.size();
      if (bar > at) out.names.push_back(label.substr(at, bar - at));
      at = bar + 1;
    }
  }
  return out;
}

namespace {

// Sorting and removing duplicates gives one text per set of names, so labels can be compared as
// plain strings. No names gives "?".
std::string candLabel(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string out = "?";
  for (const std::string& n : names) out += "|" + n;
  return out;
}

}  // namespace

// "c:a" with "c:b" gives "?|a|b", and "c:a" with an unlinked "" gives "?|a". Two different labels
// without a local channel, such as "p:x" and "q", give "?".
std::string joinOwner(const std::string& a, const std::string& b) {
  if (a == b) return a;
  linkCands x = candsOf(a);
  const linkCands y = candsOf(b);
  x.names.insert(x.names.end(), y.names.begin(), y.names.end());
  return candLabel(std::move(x.names));
}

bool mayLink(const std::string& label, const std::string& v) {
  if (label.starts_with("c:")) return label.compare(2, std::string::npos, v) == 0;
  if (!label.starts_with("?|") || v.empty()) return false;
  // "|v" followed by the next "|" or the end, without splitting the label.
  for (std::size_t at = label.find(v, 2); at != std::string::npos; at = label.find(v, at + 1)) {
    const std::size_t end = at + v.size();
    if (label[at - 1] == '|' && (end == label.size() || label[end] == '|')) return true;
  }
  return false;
}

std::string renameLink(const std::string& label, const std::string& v, const std::string& w) {
  // The old name is not compared here, so the label must already be known to link v, as mayLink
  // tells.
  if (label.starts_with("c:")) return "c:" + w;
  linkCands k = candsOf(label);
  for (std::string& n : k.names) {
    if (n == v) n = w;
  }
  // Rebuilding the label merges names that have become equal: "?|a|b" with a moved into b gives
  // "?|b".
  return candLabel(std::move(k.names));
}

bool liveKey(const checker& c, const std::string& key) {
  return c.st.declDepth.contains(key.substr(0, key.find_first_of(".[")));
}

bool badLink(checker& c, qv::Pos pos, const std::string& label, bool indirect, int depth) {
  bool allowed = false;
  // The channel behind these labels lives outside the body, or there is none, so any place will
  // do.
  if (label.empty() || label.starts_with("b:") || label.starts_with("p:")) {
    allowed = true;
  } else if (callPort(label)) {
    allowed = !indirect;
  } else if (label.starts_with("c:")) {
    auto d = c.st.declDepth.find(label.substr(2));
    // The port must live in the channel's block or deeper. With the channel at depth 1, a port at
    // depth 2 is accepted; with the depths swapped it is refused. A channel that is no longer
    // declared is refused too. Undecided labels match no branch and are always refused.
    allowed = !indirect && d != c.st.declDepth.end() && depth >= d->second;
  }
  if (allowed) return false;
  c.error(pos, "le pointeur ne sort pas");
  return true;
}

// Index is not followed, so f()[i] gives false here; sourceOwner reaches the call behind an index
// with its own loop.
bool callRoot(const qv::Expr* x) {
  if (x == nullptr) return false;
  switch (x->kind) {
    case qv::EK::Call:
    case qv::EK::MethCall: return true;
    case qv::EK::Deref:
    case qv::EK::OrReturn:
    case qv::EK::Addr:
    case qv::EK::Select: return callRoot(inner(x));
    default: return false;
  }
}

namespace {

// A value received through a port that came in through the receiver or
// a parameter, or a place below it: that parameter's root name.
std::string receivedThrough(checker& c, const qv::Expr* x) {
  while (x != nullptr && (qv::isa<qv::Select>(x) || qv::isa<qv::OrReturn>(x))) x = inner(x);
  const auto* m = qv::dyn<const qv::MethCall>(x);
  // portMeth fills in TypeName, so this recognises a receive only after that call has been
  // checked.
  if (m == nullptr || m->Name != "receive" || m->TypeName != "sortie" || !m->Args.empty()) return {};
  const portAt k = portKey(c, m->X);
  if (!k.ok) return {};
  const std::string label = lookupOwner(c, k.key).label;
  if (!label.starts_with("p:")) return {};
  return headOf(label.substr(2));
}

}  // namespace

// Calls are asked first, from the most precise answer to the least: received through a parameter's
// port, linked by the callee to a channel argument, else "q".
std::string sourceOwner(checker& c, const qv::Expr* x) {
  if (callRoot(x)) {
    const std::string from = receivedThrough(c, x);
    if (!from.empty()) return "r:" + from;
    return callLinkOwner(c, x).value_or("q");
  }
  if (const portAt k = portKey(c, x); k.ok) {
    // A place with a key but no entry gives the same empty label as a slot known to be unlinked.
    const ownerAt o = lookupOwner(c, k.key);
    return o.found ? o.label : std::string();
  }
  // No key is left for places such as f()[i] or *p. Peeled down to its base, the first is still a
  // call's port, while the second is not known.
  const qv::Expr* base = x;
  while (base != nullptr && (qv::isa<qv::Select>(base) || qv::isa<qv::Deref>(base) || qv::isa<qv::Addr>(base) ||
                             qv::isa<qv::Index>(base))) {
    base = inner(base);
  }
  return callRoot(base) ? callLinkOwner(c, x).value_or("q") : "?";
}

// Both ch and &ch give "c:ch". *p gives "b:p" only when p is the receiver or a parameter and
// points to a channel; p without the Deref, a local pointer or a field gives "?".
std::string chanOwner(const checker& c, const qv::Expr* x) {
  if (const auto* n = qv::dyn<const qv::Name>(x)) {
    auto v = c.st.vars.find(n->Name);
    if (v != c.st.vars.end() && chanByValue(v->second)) return "c:" + n->Name;
    return "?";
  }
  if (const auto* a = qv::dyn<const qv::Addr>(x)) return chanOwner(c, a->X);
  if (const auto* d = qv::dyn<const qv::Deref>(x)) {
    const auto* p = qv::dyn<const qv::Name>(d->X);
    if (p == nullptr) return "?";
    auto v = c.st.vars.find(p->Name);
    if (v != c.st.vars.end() && v->second.ptr && v->second.name == "chan" && recvOrParam(c, p->Name)) {
      return "b:" + p->Name;
    }
  }
  return "?";
}

}  // namespace check::own
