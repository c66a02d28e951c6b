/*
 * Tracks what pointers held in aggregates refer to, with "[]" in a path standing for an element at
 * whatever index. Two tables in the checker's state carry it: c.st.binds maps a path to the slot
 * it is bound to, and c.st.elemAliases maps an element path to a list of paths. aliasAggregate
 * fills both when one aggregate takes on another's elements, and the path queries read them back.
 * keepCopiedElems reads the element bindings of a name, so it has to run while the old ones are
 * still in place.
 */
#include "check/own/aggregates.h"

#include <set>

#include "check/names.h"
#include "check/own/cands.h"
#include "check/own/empty.h"
#include "check/own/ownership.h"
#include "check/own/retarget.h"
#include "check/own/slots.h"

namespace check::own {

namespace {

// Bounds long chains of bindings; cycles are already stopped by the seen set.
constexpr int maxHeaders = 8;

std::string rootOf(const std::string& s) { return s.substr(0, s.find_first_of(".[")); }

}  // namespace

// Follows whole-path bindings from p, nearest first: with "a[]" bound to "b[]" and "b[]" to "c[]",
// "a[]" gives "b[]", "c[]". p itself is never in the result.
std::vector<std::string> aggregateHeaders(const checker& c, const std::string& p) {
  std::vector<std::string> out;
  if (c.st.binds.empty() || !p.ends_with("[]")) return out;
  strSet seen{p};
  std::string cur = p;
  for (int i = 0; i < maxHeaders; ++i) {
    auto b = c.st.binds.find(cur);
    if (b == c.st.binds.end()) break;
    const std::string& s = b->second.slot;
    if (s.empty() || b->second.chanBorrow || s.find("[]") == std::string::npos || seen.contains(s)) break;
    out.push_back(s);
    seen.insert(s);
    cur = s;
  }
  return out;
}

// Splits at the first "[]", so "xs[].next" gives "xs[]" and ".next". Without one, the root's
// binding supplies the prefix: "n.next" with n bound to "xs[]" gives the same split. ok stays
// unset when neither applies.
elemSplit elemKey(const checker& c, const std::string& p) {
  if (p.empty()) return {};
  if (const std::size_t i = p.find("[]"); i != std::string::npos) return {p.substr(0, i + 2), p.substr(i + 2), true};
  const std::size_t dot = p.find('.');
  const std::string root = p.substr(0, dot);
  auto b = c.st.binds.find(root);
  if (b == c.st.binds.end()) return {};
  const std::string& s = b->second.slot;
  const std::size_t j = s.find("[]");
  if (j == std::string::npos) return {};
  return {s.substr(0, j + 2), dot == std::string::npos ? std::string() : p.substr(dot), true};
}

// Tries p and then each shorter dotted prefix, so "n.a.b" also counts when only "n" is bound to an
// element.
bool indexBound(const checker& c, const std::string& p) {
  if (p.find("[]") != std::string::npos) return true;
  if (c.st.binds.empty()) return false;
  std::string cur = p;
  for (;;) {
    if (auto b = c.st.binds.find(cur); b != c.st.binds.end() && b->second.slot.find("[]") != std::string::npos) {
      return true;
    }
    const std::size_t dot = cur.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    cur.resize(dot);
  }
}

std::string canonIndex(const checker& c, const std::string& p) {
  if (p.empty() || !indexBound(c, p)) return p;
  std::string a = chaseAlias(c, p);
  return a.empty() ? p : a;
}

void reseatListed(checker& c, const std::string& p, const std::string& key) {
  if (key.empty() || c.st.elemAliases.empty()) return;
  const elemSplit k = elemKey(c, p);
  if (!k.ok || k.rest.empty()) return;
  auto it = c.st.elemAliases.find(k.prefix);
  if (it == c.st.elemAliases.end()) return;
  // Copied because copyBindPath gets the mutable checker while the list is being walked.
  const std::vector<std::string> aliases = it->second;
  for (const std::string& a : aliases) {
    const std::string q = a + k.rest;
    if (!q.empty() && q != key) copyBindPath(c, q, key);
  }
}

void reseatAlias(checker& c, const std::string& p) {
  if (const std::string a = chaseAlias(c, p); !a.empty() && a != p) copyBindPath(c, a, p);
  reseatListed(c, p, p);
}

// With n bound to "xs[]" and "xs[]" listing a and b, "n.next" gives "a.next" and "b.next". A list
// with fewer than two entries gives an empty result, just as no list does.
std::vector<std::string> elemTargets(const checker& c, const std::string& p) {
  std::vector<std::string> out;
  if (c.st.elemAliases.empty()) return out;
  const std::size_t i = p.find("[]");
  if (i == std::string::npos) {
    // A pointer bound to an element, as a variable or a field, stands for
    // what the element does; the longest bound prefix of p is the pointer.
    for (std::string cur = p;;) {
      auto b = c.st.binds.find(cur);
      if (b != c.st.binds.end()) {
        if (b->second.chanBorrow || b->second.slot.find("[]") == std::string::npos) return out;
        // Recurses only once, since the slot passed on contains "[]".
        return elemTargets(c, b->second.slot + p.substr(cur.size()));
      }
      const std::size_t dot = cur.rfind('.');
      if (dot == std::string::npos || dot == 0) return out;
      cur.resize(dot);
    }
  }
  auto it = c.st.elemAliases.find(std::string_view(p).substr(0, i + 2));
  if (it == c.st.elemAliases.end() || it->second.size() < 2) return out;
  const std::string_view rest = std::string_view(p).substr(i + 2);
  out.reserve(it->second.size());
  for (const std::string& a : it->second) out.push_back(a + std::string(rest));
  return out;
}

// Bindings outside name's elements that go through them are replaced by what those elements are
// bound to now, so they no longer depend on name.
void keepCopiedElems(checker& c, const std::string& name) {
  if (name.empty() || c.st.binds.empty()) return;
  const std::string elem = name + "[]";
  std::vector<std::pair<std::string, std::string>> copies;
  for (const auto& [key, b] : c.st.binds.all()) {
    if (b.chanBorrow || !b.slot.starts_with(elem) || key.starts_with(elem)) continue;
    // The prefix must end at a path boundary: "xs[].f" and "xs[][]" belong to "xs[]".
    if (b.slot.size() != elem.size() && b.slot[elem.size()] != '.' && b.slot[elem.size()] != '[') continue;
    copies.emplace_back(key, b.slot);
  }
  // Runs over the collected pairs because the body erases and replaces entries of binds.
  for (const auto& [key, from] : copies) {
    const int depth = c.st.binds.find(key)->second.depth;
    dropCands(c, key);
    copyCands(c, key, from, false);
    auto old = c.st.binds.find(from);
    if (old == c.st.binds.end()) {
      // What the elements pointed at was not known: nor is it now.
      c.st.binds.erase(key);
    } else {
      ptrBind b = old->second;
      // The copied binding keeps the depth of the variable holding it, not that of the element.
      b.depth = depth;
      c.st.binds[key] = std::move(b);
    }
    if (auto al = c.st.elemAliases.find(from); al != c.st.elemAliases.end() && !al->second.empty()) {
      const std::vector<std::string> list = al->second;
      c.st.elemAliases[key] = list;
    }
  }
}

void aliasAggregate(checker& c, const std::string& name, const qv::Expr* x, const typ& t, bool litToo) {
  if (name.empty() || x == nullptr || !ptrElemCarrier(c, t)) return;
  const qv::Expr* base = x;
  if (const auto* s = qv::dyn<const qv::SliceExpr>(x)) base = s->X;
  const slot p = guardPath(c, base);
  if (!p.ok) return;
  if (base == x && !litToo) {
    // A literal keeps its own bindings; its elements are bound next.
    if (auto it = c.litNames.find(x); it != c.litNames.end() && !it->second.empty()) return;
  }
  std::string s = p.path.ends_with("[]") ? p.path : p.path + "[]";
  // Indexing goes one level down: a path "m[]" for m[i] becomes "m[][]", the elements of the inner
  // aggregate.
  if (qv::isa<qv::Index>(base)) s += "[]";
  const std::string elem = name + "[]";
  // Binding an aggregate's elements to themselves, as in reslicing a variable into itself, would
  // make a one-step cycle.
  if (s != elem) {
    ptrBind b;
    b.root = rootOf(s);
    b.slot = s;
    b.depth = c.st.blockDepth;
    c.st.binds[elem] = std::move(b);
  }
  auto al = c.st.elemAliases.find(s);
  if (al == c.st.elemAliases.end() || al->second.empty()) return;
  const std::vector<std::string> list = al->second;
  c.st.elemAliases[elem] = list;
}

}  // namespace check::own
