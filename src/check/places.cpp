/*
 * Keeps a place for a variable: a life (positive for a lifetime, -1 for caller storage) with its
 * owners in aref and more. Parameters enter through ownParam, later stores through tag and
 * tagPart, and widen merges two possible places of one value; held reads the life of a returned
 * value. drop and dropSince forget the names of a block, but only those whose declDepth still
 * matches. The type questions walk struct fields recursively, with a visited set to end cycles.
 */
#include "check/places.h"

#include <utility>
#include <vector>

#include "check/expr.h"
#include "check/foreign.h"
#include "check/names.h"
#include "check/preds.h"
#include "check/resolve.h"
#include "check/struct_facts.h"

namespace check {

namespace {

// Removes the keys that begin with prefix; the keys are collected first.
template <class M>
void eraseUnder(M& m, const std::string& prefix) {
  std::vector<std::string> keys;
  // Needs an ordered map: keys sharing a prefix are adjacent from lower_bound on, so the loop may
  // stop at the first mismatch.
  for (auto it = m.lower_bound(prefix); it != m.end() && it->first.starts_with(prefix); ++it) keys.push_back(it->first);
  for (const std::string& k : keys) m.erase(k);
}

bool sharedField(const checker& c, const typ& f, strSet& visited) {
  if (f.ptr || f.key || f.elem || f.iface || f.name == "arena") return true;
  // A struct already visited answers false because the call that first entered it searches its
  // fields, and a hit there still makes the whole result true.
  if (!c.pkg.structs.contains(f.name) || !visited.insert(f.name).second) return false;
  for (const qv::Field& g : c.pkg.structs.find(f.name)->second->Fields) {
    if (g.Type != nullptr && sharedField(c, typOf(g.Type), visited)) return true;
  }
  return false;
}

// Forgets one variable with its place, local mark, pointer bindings,
// flows and element aliases.
void forget(fnState& st, const std::string& name) {
  // The separator is part of each prefix: dropping x leaves xs alone.
  const std::string elems = name + "[]", fields = name + ".", elemFields = name + "[].";
  st.vars.erase(name);
  st.declDepth.erase(name);
  st.localVars.erase(name);
  st.places.erase(name);
  st.binds.erase(name);
  // Elements are recorded under the exact key "x[]", while "x.f" and "x[].f" need the prefix
  // erasures.
  st.binds.erase(elems);
  st.cands.erase(name);
  st.cands.erase(elems);
  st.cands.eraseUnder(fields);
  st.cands.eraseUnder(elemFields);
  st.flows.erase(name);
  st.heldDepth.erase(name);
  st.elemAliases.erase(elems);
  st.ptrElems.erase(elems);
  st.litTargets.erase(name);
  st.litTargets.erase(elems);
  eraseUnder(st.litTargets, fields);
  st.litWhole.erase(name);
  st.freshHeld.erase(name);
  st.aggShares.erase(name);
  eraseUnder(st.aggShares, fields);
  if (!st.ptrGiven.empty()) {
    st.ptrGiven.erase(name);
    eraseUnder(st.ptrGiven, fields);
  }
  if (!st.fieldHeld.empty()) eraseUnder(st.fieldHeld, fields);
  if (!st.zeroHeld.empty()) st.zeroHeld.erase(name);
  eraseUnder(st.fieldOwners, fields);
  st.addressed.erase(name);
  st.binds.eraseUnder(fields);
  st.binds.eraseUnder(elemFields);
  st.binds.forgetRoot(name);
  eraseUnder(st.flows, fields);
}

}  // namespace

bool sharesRefs(const checker& c, const typ& t) {
  if (foreignStruct(t)) return foreignHolds(c.pkg, t.name).Shares;
  if (!isStruct(c, t) || isGuardTyp(c, t)) return false;
  return knownFact(c, t.name, pkgTables::sharesRef, [&c, &t] {
    strSet visited;
    return sharedField(c, t, visited);
  });
}

bool copyParam(const checker& c, const std::string& name) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr) return false;
  const qv::Param* p = nullptr;
  if (f->Recv != nullptr && f->Recv->Name == name) {
    p = f->Recv;
  } else if (const int i = paramIndex(c, name); i >= 0) {
    p = &f->Params[static_cast<std::size_t>(i)];
  }
  return p != nullptr && p->Type != nullptr && !p->Type->Ptr && sharesRefs(c, typOf(p->Type));
}

int lifeDepthOf(const checker& c, int life) {
  auto d = c.lifeDepth.find(life);
  return d != c.lifeDepth.end() ? d->second : 0;
}

void tag(checker& c, const std::string& name, int life, int aref, std::uint64_t more) {
  if (life == 0) return;
  auto it = c.st.places.find(name);
  if (it == c.st.places.end()) {
    c.st.places[name] = place{life, aref, more};
    return;
  }
  place& p = it->second;
  if (life == -1 || p.life == -1 || p.life <= 0) {
    p = place{life, aref, more};
    return;
  }
  // A life of unknown depth counts as 0. With a recorded life at depth 2, a new one at depth 3
  // replaces it, aref and more included, while one at depth 2 changes nothing.
  if (lifeDepthOf(c, p.life) >= lifeDepthOf(c, life)) return;
  p = place{life, aref, more};
}

void tagPart(checker& c, const std::string& name, int life, int aref, std::uint64_t more) {
  if (life == -1) {
    auto it = c.st.places.find(name);
    if (it != c.st.places.end() && it->second.life > 0) return;
    // The caller's storage of another owner: the variable may hold either.
    if (it != c.st.places.end() && it->second.life == -1) {
      // The recorded aref stays. With p.aref 0, a store with aref 2 adds ownerBit(2) to more.
      place& p = it->second;
      if (p.aref != aref) p.more |= ownerBit(aref);
      p.more = withoutOwner(p.more | more, p.aref);
      return;
    }
  }
  tag(c, name, life, aref, more);
}

void widen(const checker& c, val& v, const val& u) {
  // Gathered before aref may change, so the owner that loses its place in aref is not lost. If v
  // has life -1 and aref 0, and u has life 7 and aref 1, v ends with life 7 and aref 1, and
  // ownerBit(0) is among the bits passed on to more.
  const std::uint64_t all = v.more | u.more | ownerBit(v.aref) | ownerBit(u.aref);
  v.local = v.local || u.local;
  if (u.life > 0 && (v.life <= 0 || lifeDepthOf(c, u.life) > lifeDepthOf(c, v.life))) {
    v.life = u.life;
    v.aref = u.aref;
  } else if (u.life == -1 && v.life == 0) {
    v.life = -1;
    v.aref = u.aref;
  }
  v.more = withoutOwner(all, v.aref);
}

void ownParam(checker& c, const std::string& name, int i, const qv::Type* t, const typ& pt) {
  if (t == nullptr) return;
  // Scalars get no place; for a parameter that does, its index i becomes the aref.
  const bool arena = !t->Ptr && t->Key == nullptr && t->Elem == nullptr && t->Name == "arena";
  // A struct copied in shares the caller's storage through its references.
  if (arena || pt.key || pt.elem || pt.iface || pt.ptr || sharesRefs(c, pt)) tag(c, name, -1, i);
}

void drop(checker& c, int depth) {
  fnState& st = c.st;
  std::vector<std::string> names;
  if (depth < 0) {
    // declaredAt is indexed by depth and cannot hold a negative one, so declDepth is scanned
    // instead. Names are collected first because forget erases from the map being walked.
    for (const auto& [name, d] : st.declDepth) {
      if (d == depth) names.push_back(name);
    }
  } else if (static_cast<std::size_t>(depth) < st.declaredAt.size()) {
    names = std::move(st.declaredAt.mut(depth));
    // A moved-from vector has unspecified contents, hence the explicit clear.
    st.declaredAt.mut(depth).clear();
    // A listed name may since have been forgotten or declared at another depth; forgetting it here
    // would erase the records of that other declaration.
    std::erase_if(names, [&st, depth](const std::string& name) {
      auto d = st.declDepth.find(name);
      return d == st.declDepth.end() || d->second != depth;
    });
  }
  for (const std::string& name : names) forget(st, name);
}

void dropSince(checker& c, int depth, std::size_t from) {
  fnState& st = c.st;
  if (depth < 0 || static_cast<std::size_t>(depth) >= st.declaredAt.size()) return;
  if (from >= st.declaredAt[static_cast<std::size_t>(depth)].size()) return;
  std::vector<std::string>& at = st.declaredAt.mut(static_cast<std::size_t>(depth));
  // Copied out before resize destroys them. With {a, b, c} and from 1, b and c are taken and a
  // stays noted.
  std::vector<std::string> names(at.begin() + static_cast<std::ptrdiff_t>(from), at.end());
  at.resize(from);
  for (const std::string& name : names) {
    auto d = st.declDepth.find(name);
    if (d != st.declDepth.end() && d->second == depth) forget(st, name);
  }
}

bool fieldRefers(const checker& c, strSet& visited, const typ& f) {
  // Unlike in refers, a pointer counts here, since a struct value carries its pointer fields
  // along.
  if (f.ptr || f.key || f.elem || f.iface) return true;
  // A string field makes its struct hold references, although a string
  // value alone does not.
  if (f.name == "string" || f.name == "arena") return true;
  return c.pkg.structs.contains(f.name) && structRefers(c, f.name, visited);
}

bool structRefers(const checker& c, const std::string& name, strSet& visited) {
  if (!visited.insert(name).second) return false;
  auto s = c.pkg.structs.find(name);
  if (s == c.pkg.structs.end()) return false;
  for (const qv::Field& f : s->second->Fields) {
    if (f.Type != nullptr && fieldRefers(c, visited, typOf(f.Type))) return true;
  }
  return false;
}

bool refers(const checker& c, const typ& t) {
  if (t.ptr) return false;
  if (t.key || t.elem || t.iface) return true;
  if (t.name == "arena") return true;
  if (foreignStruct(t)) return foreignHolds(c.pkg, t.name).Refers;
  if (scalar(t) || !c.pkg.structs.contains(t.name)) return false;
  return knownFact(c, t.name, pkgTables::holdsRefs, [&c, &t] {
    strSet visited;
    return structRefers(c, t.name, visited);
  });
}

bool held(checker& c, qv::Pos pos, const val& v) {
  // Caller storage (-1) and unknown lives (0) pass, and so do pointers, for which refers is false.
  if (v.life <= 0 || !refers(c, v.t)) return false;
  if (v.t.named() && v.t.iface) {
    c.error(pos, "l'interface ne sort pas");
  } else if (v.t.key) {
    c.error(pos, "la map ne sort pas");
  } else {
    // Slices, arenas and structs holding references share this message.
    c.error(pos, "la tranche ne sort pas");
  }
  return true;
}

}  // namespace check
