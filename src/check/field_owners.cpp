#include "check/field_owners.h"

#include <algorithm>
#include <utility>

#include "check/names.h"
#include "check/paths.h"
#include "check/preds.h"
#include "check/resolve.h"

namespace check {

namespace {

using owner = fnState::fieldOwner;

// A local struct held by value, reached by name.
bool structLocal(const checker& c, const std::string& name) {
  auto v = c.st.vars.find(name);
  return v != c.st.vars.end() && !v->second.ptr && isStruct(c, v->second);
}

// Nothing else reaches the struct, and no later round of a loop may
// store into it before a read.
bool trusted(const checker& c, const std::string& name) {
  return c.loopNesting == 0 && structLocal(c, name) && !designatedElsewhere(c, name);
}

void dropOwners(checker& c, const std::string& name) {
  const std::string prefix = name + ".";
  auto& m = c.st.fieldOwners;
  for (auto it = m.lower_bound(prefix); it != m.end() && it->first.starts_with(prefix);) it = m.erase(it);
}

owner ownerOf(const val& v) { return owner{v.life, v.aref, v.more, v.local}; }

// The place x lies in the elements of a slice or map on its way to its
// variable, through no pointer.
bool intoElement(const qv::Expr* x) {
  for (int depth = 0; x != nullptr && depth < 64; ++depth) {
    if (qv::isa<qv::Index>(x)) return true;
    const auto* s = qv::dyn<const qv::Select>(x);
    if (s == nullptr || s->Ptr) return false;
    x = s->X;
  }
  return false;
}

}  // namespace

void noteFieldOwner(checker& c, const qv::Expr* target, const val& v) {
  const std::string root = rootName(target);
  if (root.empty() || (c.st.fieldOwners.empty() && !structLocal(c, root))) return;
  // A store into an element writes the container's storage: no field of
  // the struct is given another value.
  if (intoElement(target)) return;
  const auto* s = qv::dyn<const qv::Select>(target);
  const auto* n = s != nullptr ? qv::dyn<const qv::Name>(s->X) : nullptr;
  if (n == nullptr || s->Ptr) {
    dropOwners(c, root);
    return;
  }
  // A store into one field of the struct itself leaves the others as they
  // were. Only one at the struct's own block tells what the field holds
  // from now on on every path.
  const std::string key = root + "." + std::string(s->Name);
  if (!aggregate(v.t) || v.t.ptr || !trusted(c, root) || declDepthOf(c, root) < c.st.blockDepth) {
    c.st.fieldOwners.erase(key);
    return;
  }
  c.st.fieldOwners[key] = ownerOf(v);
}

void noteAddressed(checker& c, const qv::Expr* x) {
  const std::string root = rootName(x);
  if (root.empty() || !c.st.vars.contains(root)) return;
  c.st.addressed[root] = true;
  dropOwners(c, root);
}

void fieldOwnerOf(checker& c, const qv::Select* x, val& v) {
  if (x->Ptr) return;
  // Read straight from the call's result.
  if (x->X != nullptr && x->X == c.st.ownedCall) {
    for (const auto& [field, o] : c.st.ownedFields) {
      if (field != std::string(x->Name)) continue;
      v.life = o.life;
      v.aref = o.aref;
      v.more = o.more;
      v.local = o.local;
    }
    return;
  }
  if (c.st.fieldOwners.empty()) return;
  const auto* n = qv::dyn<const qv::Name>(x->X);
  if (n == nullptr || !trusted(c, n->Name)) return;
  auto it = c.st.fieldOwners.find(n->Name + "." + std::string(x->Name));
  if (it == c.st.fieldOwners.end()) return;
  v.life = it->second.life;
  v.aref = it->second.aref;
  v.more = it->second.more;
  v.local = it->second.local;
}

void noteOwnedCall(checker& c, const qv::Expr* call, const qv::Fn* fn, const std::vector<val>& vals) {
  c.st.ownedCall = nullptr;
  c.st.ownedFields.clear();
  if (fn == nullptr || fn->Extern || c.pkg.unsettled(fn)) return;
  const qv::Summary* done = c.pkg.runningSummary(fn);
  const qv::Summary& s = done != nullptr ? *done : fn->sum();
  if (s.RetWide || s.RetOwners.empty()) return;
  for (const qv::RetOwner& o : s.RetOwners) {
    if (o.Param < 0 || static_cast<std::size_t>(o.Param) >= vals.size()) return;
    c.st.ownedFields.emplace_back(o.Field, ownerOf(vals[static_cast<std::size_t>(o.Param)]));
  }
  c.st.ownedCall = call;
}

void takeOwnedCall(checker& c, const std::string& name, const qv::Expr* x) {
  dropOwners(c, name);
  if (x == nullptr || !trusted(c, name) || declDepthOf(c, name) < c.st.blockDepth) return;
  if (x == c.st.ownedCall) {
    for (const auto& [field, o] : c.st.ownedFields) c.st.fieldOwners[name + "." + field] = o;
    return;
  }
  // A copy of a struct whose fields' owners are known refers to the same
  // storages, field by field.
  const auto* n = qv::dyn<const qv::Name>(x);
  if (n == nullptr || n->Name == name || !trusted(c, n->Name)) return;
  const std::string prefix = n->Name + ".";
  std::vector<std::pair<std::string, owner>> copied;
  for (auto it = c.st.fieldOwners.lower_bound(prefix); it != c.st.fieldOwners.end() && it->first.starts_with(prefix);
       ++it) {
    copied.emplace_back(name + "." + it->first.substr(prefix.size()), it->second);
  }
  for (auto& [field, o] : copied) c.st.fieldOwners[field] = o;
}

void noteRetOwners(checker& c, const qv::Expr* x, const typ& t) {
  qv::Fn* f = c.st.curFn;
  if (f == nullptr || t.ptr || !isStruct(c, t)) return;
  // The fields this return gives one parameter's storage alone.
  std::vector<qv::RetOwner> here;
  auto one = [](const owner& o) { return o.life == -1 && o.aref >= 0 && o.more == 0 && !o.local; };
  const auto* n = qv::dyn<const qv::Name>(x);
  if (x != nullptr && x == c.st.ownedCall) {
    // A call's result handed back: its fields' owners, sorted as the
    // callee's summary lists them.
    for (const auto& [field, o] : c.st.ownedFields) {
      if (one(o)) here.push_back(qv::RetOwner{field, o.aref});
    }
  } else if (n != nullptr && trusted(c, n->Name)) {
    const std::string prefix = n->Name + ".";
    const auto& m = c.st.fieldOwners;
    for (auto it = m.lower_bound(prefix); it != m.end() && it->first.starts_with(prefix); ++it) {
      if (!one(it->second)) continue;
      here.push_back(qv::RetOwner{it->first.substr(prefix.size()), it->second.aref});
    }
  }
  qv::Summary& s = f->sum(c.arena);
  if (!s.RetOwnersSeen) {
    s.RetOwnersSeen = true;
    s.RetOwners = std::move(here);
    return;
  }
  std::vector<qv::RetOwner> both;
  std::set_intersection(s.RetOwners.begin(), s.RetOwners.end(), here.begin(), here.end(), std::back_inserter(both));
  s.RetOwners = std::move(both);
}

}  // namespace check
