#include "check/own/chan_types.h"

#include "check/names.h"
#include "check/own/guards.h"
#include "check/own/retarget.h"
#include "check/types.h"

namespace check::own {

bool byRef(const typ& t) { return t.ptr || t.elem || t.key || t.iface; }
bool byRef(const qv::Type* t) { return t->Ptr || t->Elem != nullptr || t->Key != nullptr || t->Iface; }

const qv::Struct* structOf(const checker& c, const std::string& key) {
  if (key.empty()) return nullptr;
  auto it = c.pkg.structs.find(key);
  return it == c.pkg.structs.end() ? nullptr : it->second;
}

namespace {

// A struct holding, by value, a slice or map whose elements carry channels
// through pointers: its copies share those elements.
bool sharesChanElems(const checker& c, const std::string& name, strSet& seen) {
  if (name.empty() || !seen.insert(name).second) return false;
  const qv::Struct* s = structOf(c, name);
  if (s == nullptr) return false;
  for (const qv::Field& f : s->Fields) {
    const qv::Type* t = f.Type;
    if (t == nullptr || t->Ptr || t->Iface) continue;
    if (t->Elem != nullptr || t->Key != nullptr) {
      if (ptrElemCarrier(c, typOf(t))) return true;
    } else if (sharesChanElems(c, structKey(t), seen)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool valueChanCarrier(const checker& c, const qv::Type* t) {
  if (t == nullptr || byRef(t) || chanValue(t)) return false;
  const typ v = typOf(t);
  if (reachesChan(c, v)) return true;
  if (scalar(v) || v.name.empty()) return false;
  const std::string key = structKey(v);
  strHashMap<bool>* memo = memoFor(c, c.pkg.sharesChanMemo);
  if (memo != nullptr) {
    if (auto it = memo->find(key); it != memo->end()) return it->second;
  }
  strSet seen;
  const bool found = sharesChanElems(c, key, seen);
  if (memo != nullptr) (*memo)[key] = found;
  return found;
}

std::string structKey(const typ& t) {
  if (t.args.empty()) return t.name;
  typ plain = t;
  plain.ptr = false;
  plain.pkg = qv::Text();
  return keyString(plain);
}

std::string structKey(const qv::Type* t) { return t == nullptr ? std::string() : typeKey(t->Name, t->Args); }

bool chanValue(const qv::Type* t) {
  return t != nullptr && t->Name == "chan" && t->Args.size() == 1 && !byRef(t);
}

// The memo of a whole-type walk, or null while the table may still change
// under a settled name (grounding, a struct being instantiated).
strHashMap<bool>* memoFor(const checker& c, strHashMap<bool>& memo) {
  if (c.grounding || !c.instantiating.empty()) return nullptr;
  if (c.pkg.memoStructs != c.pkg.structs.size()) {
    c.pkg.holdsChanMemo.clear();
    c.pkg.reachesChanMemo.clear();
    c.pkg.sharesChanMemo.clear();
    c.pkg.holdsPortMemo.clear();
    c.pkg.chanFieldMemo.clear();
    c.pkg.memoStructs = c.pkg.structs.size();
  }
  return &memo;
}

namespace {

template <class Walk>
bool remembered(const checker& c, strHashMap<bool>& memo, const std::string& key, Walk walk) {
  strHashMap<bool>* m = memoFor(c, memo);
  if (m == nullptr) return walk();
  if (auto it = m->find(key); it != m->end()) return it->second;
  const bool found = walk();
  (*m)[key] = found;
  return found;
}

}  // namespace

bool dropsChan(const checker& c, const typ& t) {
  if (byRef(t) || t.name.empty() || scalar(t)) return false;
  if (t.name == "chan") return t.args.size() == 1;
  const std::string key = structKey(t);
  return remembered(c, c.pkg.holdsChanMemo, key, [&c, &key] {
    strSet seen;
    return structHasChan(c, key, seen);
  });
}

bool structHasChan(const checker& c, const std::string& name, strSet& seen) {
  if (name.empty() || !seen.insert(name).second) return false;
  const qv::Struct* s = structOf(c, name);
  if (s == nullptr) return false;
  for (const qv::Field& f : s->Fields) {
    if (f.Type == nullptr || byRef(f.Type)) continue;
    if (f.Type->Name == "chan" && f.Type->Args.size() == 1) return true;
    if (structHasChan(c, structKey(f.Type), seen)) return true;
  }
  return false;
}

bool reachesChan(const checker& c, const typ& t) {
  if (scalar(t)) return false;
  if (dropsChan(c, t)) return true;
  const std::string key = structKey(t);
  return remembered(c, c.pkg.reachesChanMemo, key, [&c, &key] {
    strSet seen;
    return structReachesChan(c, key, seen);
  });
}

bool structReachesChan(const checker& c, const std::string& name, strSet& seen) {
  if (name.empty() || !seen.insert(name).second) return false;
  const qv::Struct* s = structOf(c, name);
  if (s == nullptr) return false;
  for (const qv::Field& f : s->Fields) {
    if (f.Type == nullptr) continue;
    if (f.Type->Ptr) {
      typ pt = typOf(f.Type);
      pt.ptr = false;
      if (dropsChan(c, pt) || guardTyp(c, pt) || structReachesChan(c, structKey(pt), seen)) return true;
    } else if (structReachesChan(c, structKey(f.Type), seen)) {
      return true;
    }
  }
  return false;
}

bool ptrReaches(const checker& c, const typ& pointee) { return reachesChan(c, pointee) || guardTyp(c, pointee); }

}  // namespace check::own
