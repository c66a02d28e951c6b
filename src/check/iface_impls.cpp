#include "check/iface_impls.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "check/adapt.h"
#include "check/args.h"
#include "check/body.h"
#include "check/names.h"
#include "check/own/slots.h"

namespace check {

namespace {

bool agrees(const qv::Fn* m, const qv::Sig& sig) {
  return sigText(sig.Name, m->Params, m->Result, m->Err, sig).empty();
}

// A struct's method table has a method agreeing with each of the
// interface's signatures.
bool fits(const strMap<qv::Fn*>& table, const qv::Iface& it) {
  for (const qv::Sig& sig : it.Methods) {
    auto m = table.find(sig.Name);
    if (m == table.end() || !agrees(m->second, sig)) return false;
  }
  return true;
}

}  // namespace

// The structs that implement iface, in byte order (the order of the
// methods table). They are gathered before any body is checked: a nested
// check may add instances to the tables. Every interface call asks, so the
// answer is kept and brought up to date with the tables that changed since.
const strSet& implementerNames(pkgTables& t, const std::string& iface) {
  static const strSet none;
  auto it = t.ifaces.find(iface);
  if (it == t.ifaces.end()) return none;
  pkgTables::implementerList& known = t.implementers[iface];
  // No method table changed since the last question: none is due.
  const std::size_t logged = t.methodAdds.size();
  if (known.seen == logged) return known.names;
  auto recheck = [&t, &known, &it](const std::string& name) {
    auto table = t.methods.find(name);
    auto s = t.structs.find(name);
    if (table != t.methods.end() && s != t.structs.end() && s->second->Params.empty() &&
        fits(table->second, *it->second)) {
      known.names.insert(name);
    } else {
      known.names.erase(name);
    }
  };
  // Each table that changed is looked at once, however many of the
  // interface's methods it gained: the tables stand still meanwhile.
  strSet due;
  if (it->second->Methods.empty()) {
    for (; known.seen < t.methodAdds.size(); ++known.seen) due.insert(t.methodAdds[known.seen]);
  }
  for (const qv::Sig& sig : it->second->Methods) {
    auto adds = t.methodAddsByName.find(sig.Name);
    if (adds == t.methodAddsByName.end()) continue;
    for (std::size_t& at = known.seenBy[sig.Name]; at < adds->second.size(); ++at) due.insert(adds->second[at]);
  }
  for (const std::string& name : due) recheck(name);
  known.seen = logged;
  return known.names;
}

namespace {

// The same, noted among what the current body read.
std::vector<std::string> implementers(checker& c, const std::string& iface) {
  const strSet& now = implementerNames(c.pkg, iface);
  // An interface call asks twice (implementations, then where the result
  // lives): one entry stands for both when the answer is the same.
  auto& lists = c.st.implLists;
  if (lists.empty() || lists.back().first != iface || !sameNames(lists.back().second, now)) {
    lists.emplace_back(iface, std::vector<std::string>(now.begin(), now.end()));
  }
  // A copy: the callers check bodies while they walk it, which may bring
  // the table up to date.
  return lists.back().second;
}

// The struct's method that stands for sig, checked when it is due; null
// when it has none that agrees.
qv::Fn* standFor(checker& c, const std::string& type, const qv::Sig& sig) {
  qv::Fn* m = methodOf(c, type, sig.Name);
  if (m == nullptr || !agrees(m, sig)) return nullptr;
  ensure(c, m);
  return m;
}

}  // namespace

namespace {

bool isParamName(const checker& c, const std::string& name) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr) return false;
  if (f->Recv != nullptr && f->Recv->Name == name) return true;
  return std::any_of(f->Params.begin(), f->Params.end(), [&](const qv::Param& p) { return p.Name == name; });
}

// Enters what hs may be into the values ever stored at path: a wide hold
// brings every value its own slot was given.
void feedEver(checker& c, const std::string& path, const ifaceBoxes& hs) {
  for (const ifaceHold& h : hs) {
    if (h.wide) {
      if (h.slot == path) continue;
      auto from = c.st.everHeld.find(h.slot);
      if (from == c.st.everHeld.end()) continue;
      const everBoxes copy = from->second;
      c.st.everHeld[path].insert(copy.begin(), copy.end());
    } else if (!h.slot.empty()) {
      c.st.everHeld[path].try_emplace({h.slot, h.concrete}, h.expr);
    }
  }
}

// The holds a store leaves at path. An element slot stands for every
// element: a store into one adds to what the others hold. Past the bound
// the slot may hold anything it was ever given.
void storeHolds(checker& c, const std::string& path, const ifaceBoxes& hs) {
  feedEver(c, path, hs);
  auto old = c.st.ifaceHolds.find(path);
  if (old == c.st.ifaceHolds.end() || !path.ends_with("[]")) {
    c.st.ifaceHolds[path] = isWide(hs) ? wideHold(path) : hs;
    return;
  }
  if (isWide(old->second)) return;
  for (const ifaceHold& h : hs) {
    if (!h.wide && addBox(old->second, h)) continue;
    old->second = wideHold(path);
    return;
  }
}

}  // namespace

void noteIfaceHold(checker& c, qv::Expr* target, qv::Expr* x) {
  const slot to = own::guardPath(c, target);
  if (!to.ok || to.path.empty()) return;
  // Copies of the slot's old value that name the slot itself no longer
  // know what they hold; but a parameter's names the value the caller
  // passed, which its copies still hold.
  if (!isParamName(c, to.path)) {
    std::erase_if(c.st.ifaceHolds, [&](const auto& e) {
      return e.first != to.path && std::any_of(e.second.begin(), e.second.end(), [&](const ifaceHold& h) {
               return h.concrete.empty() && h.slot == to.path;
             });
    });
  }
  if (const auto* b = qv::dyn<qv::Box>(x)) {
    // A box of a value without a slot (a literal, a call result) holds
    // nothing known: the earlier hold must not stand for it.
    const slot from = own::slotPath(c, b->X);
    if (from.ok && !b->Concrete.empty()) {
      storeHolds(c, to.path, ifaceBoxes{ifaceHold{from.path, b->X, b->Concrete}});
      return;
    }
  } else if (const slot from = own::slotPath(c, x); from.ok && !from.path.empty() && from.path != to.path) {
    if (auto h = c.st.ifaceHolds.find(from.path); h != c.st.ifaceHolds.end()) {
      const ifaceBoxes copy = h->second;
      storeHolds(c, to.path, copy);
      return;
    }
    // An interface with no known hold (a parameter): the copy holds what
    // it holds, and what a method does through the copy it does to it.
    if (c.st.vars.contains(from.path.substr(0, from.path.find_first_of(".[")))) {
      storeHolds(c, to.path, ifaceBoxes{ifaceHold{from.path, x, ""}});
      return;
    }
  }
  c.st.ifaceHolds.erase(to.path);
}

namespace {

// What one element written into an interface slot holds, added to out
// without a bound; false when nothing is known of it.
bool elemBoxes(checker& c, const qv::Expr* x, ifaceBoxes& out) {
  auto add = [&out](const ifaceHold& h) {
    auto it = std::lower_bound(out.begin(), out.end(), h, boxLess);
    if (it == out.end() || boxLess(h, *it)) out.insert(it, h);
  };
  if (const auto* b = qv::dyn<const qv::Box>(x)) {
    const slot from = own::slotPath(c, b->X);
    if (!from.ok || b->Concrete.empty()) return false;
    add(ifaceHold{from.path, b->X, b->Concrete});
    return true;
  }
  const slot from = own::slotPath(c, x);
  if (!from.ok || from.path.empty()) return false;
  if (auto h = c.st.ifaceHolds.find(from.path); h != c.st.ifaceHolds.end()) {
    const ifaceBoxes copy = h->second;
    for (const ifaceHold& e : copy) add(e);
    return true;
  }
  return false;
}

}  // namespace

void noteIfaceElems(checker& c, qv::Expr* target, qv::Expr* x) {
  const slot to = own::guardPath(c, target);
  if (!to.ok || to.path.empty()) return;
  const std::string key = to.path + "[]";
  ifaceBoxes boxes;
  bool known = true;
  if (const auto* l = qv::dyn<qv::SliceLit>(x)) {
    for (const qv::Expr* e : l->Elts) known = known && elemBoxes(c, e, boxes);
  } else if (const auto* m = qv::dyn<qv::MapLit>(x)) {
    for (const qv::MapElem& e : m->Elts) known = known && elemBoxes(c, e.V, boxes);
  } else if (const slot from = own::slotPath(c, x); from.ok && !from.path.empty() && from.path != to.path) {
    // A copy of another slice shares its elements.
    auto h = c.st.ifaceHolds.find(from.path + "[]");
    known = h != c.st.ifaceHolds.end();
    if (known) boxes = h->second;
  } else {
    known = false;
  }
  // Each element is one of the boxes: a call through any of them may run
  // on any, as an interface joined from branches does.
  if (known && !boxes.empty()) {
    feedEver(c, key, boxes);
    c.st.ifaceHolds[key] = boxes.size() > maxBoxes || isWide(boxes) ? wideHold(key) : std::move(boxes);
  } else {
    c.st.ifaceHolds.erase(key);
  }
}

ifaceBoxes heldBoxes(checker& c, const qv::Expr* x) {
  if (c.st.ifaceHolds.empty()) return {};
  const slot s = own::slotPath(c, x);
  if (!s.ok) return {};
  auto h = c.st.ifaceHolds.find(s.path);
  if (h == c.st.ifaceHolds.end()) return {};
  return h->second;
}

std::optional<ifaceHold> heldIface(checker& c, const qv::Expr* x) {
  ifaceBoxes hs = heldBoxes(c, x);
  if (hs.size() != 1 || hs.front().wide) return std::nullopt;
  return std::move(hs.front());
}

everBoxes everHeldBy(const checker& c, const ifaceHold& h) {
  auto it = c.st.everHeld.find(h.slot);
  return it == c.st.everHeld.end() ? everBoxes{} : it->second;
}

bool boxLess(const ifaceHold& a, const ifaceHold& b) {
  return std::tie(a.slot, a.concrete) < std::tie(b.slot, b.concrete);
}

bool addBox(ifaceBoxes& hs, const ifaceHold& h) {
  auto it = std::lower_bound(hs.begin(), hs.end(), h, boxLess);
  if (it != hs.end() && !boxLess(h, *it)) return true;
  if (hs.size() >= maxBoxes) return false;
  hs.insert(it, h);
  return true;
}

bool implements(const checker& c, const std::string& structName, const std::string& iface) {
  auto it = c.pkg.ifaces.find(iface);
  if (it == c.pkg.ifaces.end() || !c.pkg.structs.contains(structName)) return false;
  auto table = c.pkg.methods.find(structName);
  return table != c.pkg.methods.end() && fits(table->second, *it->second);
}

std::vector<qv::Fn*> ifaceImpls(checker& c, const std::string& iface, const qv::Sig& sig) {
  std::vector<qv::Fn*> out;
  for (const std::string& name : implementers(c, iface)) {
    if (qv::Fn* m = standFor(c, name, sig)) out.push_back(m);
  }
  return out;
}

const qv::Sig* ifaceSig(const checker& c, const std::string& iface, std::string_view name) {
  auto it = c.pkg.ifaces.find(iface);
  if (it == c.pkg.ifaces.end()) return nullptr;
  for (const qv::Sig& s : it->second->Methods) {
    if (s.Name == name) return &s;
  }
  return nullptr;
}

std::vector<qv::Fn*> ifaceCallees(checker& c, const qv::MethCall* m) {
  std::vector<qv::Fn*> out;
  if (m->Iface.empty()) return out;
  const std::string iface(m->Iface);
  const qv::Sig* sig = ifaceSig(c, iface, m->Name);
  if (sig == nullptr) return out;
  // A copy: the implementations are checked on demand.
  const qv::Sig copy = *sig;
  ifaceBoxes held = heldBoxes(c, m->X);
  bool any = held.empty() || isWide(held);
  for (const ifaceHold& h : held) {
    if (h.concrete.empty()) {
      any = true;
    } else if (qv::Fn* f = methodOf(c, h.concrete, std::string(m->Name))) {
      out.push_back(f);
    }
  }
  if (any) {
    for (qv::Fn* f : ifaceImpls(c, iface, copy)) {
      if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    }
  }
  return out;
}

namespace {

// Return sources that give a call's result the same place: which field
// of the receiver a slice is read from does not change it.
bool samePlaces(const std::vector<qv::RetSrc>& a, const std::vector<qv::RetSrc>& b) {
  auto placed = [](qv::RetSrc r) {
    if (r.Recv && !r.Self && !r.Copy && r.Param < 0) r.Path.clear();
    return r;
  };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](const qv::RetSrc& x, const qv::RetSrc& y) { return placed(x) == placed(y); });
}

}  // namespace

ifaceRet ifaceEscape(checker& c, const std::string& iface, const qv::Sig& sig) {
  qv::Fn* ref = nullptr;
  for (const std::string& name : implementers(c, iface)) {
    qv::Fn* m = standFor(c, name, sig);
    if (m == nullptr) continue;
    if (ref == nullptr) {
      ref = m;
      continue;
    }
    if (m->sum().RetEscapes != ref->sum().RetEscapes || m->sum().RetParam != ref->sum().RetParam ||
        m->sum().RetRecv != ref->sum().RetRecv || !samePlaces(m->sum().RetSrcs, ref->sum().RetSrcs) ||
        m->sum().RetWide != ref->sum().RetWide) {
      return {};
    }
  }
  if (ref == nullptr) return {};
  if (!retNamed(ref->sum())) return {nullptr, true};
  return {ref, true};
}

}  // namespace check
