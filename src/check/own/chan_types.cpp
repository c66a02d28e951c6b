/*
 * Decides whether a type holds a channel by value, reaches one through pointer fields, or shares
 * channels through slice or map elements. The answers come from recursive walks over the package's
 * struct table, each with a set of the names it has entered. The entry points settle easy cases
 * first and then ask remembered, so a settled answer is read from a memo. The walks and memos
 * share the keys made by structKey and memoKey.
 */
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
  // False for a name seen before loses nothing: its first visit either ended the walk with true or
  // is still looking.
  if (name.empty() || !seen.insert(name).second) return false;
  const qv::Struct* s = structOf(c, name);
  if (s == nullptr) return false;
  for (const qv::Field& f : s->Fields) {
    const qv::Type* t = f.Type;
    // Pointer fields are left to reachesChan, which valueChanCarrier asks before this walk.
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

namespace {

// Written types that no by-value carrier can be.
bool neverCarrier(const qv::Type* t) {
  return t == nullptr || byRef(t) || chanValue(t) || (t->Args.empty() && reserved(t->Name));
}

}  // namespace

bool valueChanCarrier(const checker& c, const qv::Type* t) {
  return !neverCarrier(t) && valueChanCarrier(c, t, typOf(t));
}

bool valueChanCarrier(const checker& c, const qv::Type* t, const typ& v) {
  if (neverCarrier(t)) return false;
  if (reachesChan(c, v)) return true;
  if (scalar(v) || v.name.empty()) return false;
  const std::string key = structKey(v);
  return remembered(c, c.pkg.sharesChanMemo, key, [&c, &key] {
    strSet seen;
    return sharesChanElems(c, key, seen);
  });
}

std::string structKey(const typ& t) {
  if (t.args.empty()) return t.name;
  typ plain = t;
  // The pointer mark and package are cleared so that an instance and a pointer to it give one key.
  plain.ptr = false;
  plain.pkg = qv::Text();
  return keyString(plain);
}

std::string_view memoKey(const typ& t, std::string& built) {
  // The view points into t or built, so both must outlive it.
  if (t.args.empty()) return t.name;
  built = structKey(t);
  return built;
}

// A null type gives an empty key, which structOf answers with null and the walks with false.
std::string structKey(const qv::Type* t) { return t == nullptr ? std::string() : typeKey(t->Name, t->Args); }

bool chanValue(const qv::Type* t) {
  return t != nullptr && t->Name == "chan" && t->Args.size() == 1 && !byRef(t);
}

bool dropsChan(const checker& c, const typ& t) {
  if (byRef(t) || t.name.empty() || scalar(t)) return false;
  if (t.name == "chan") return t.args.size() == 1;
  std::string built;
  const std::string_view key = memoKey(t, built);
  return remembered(c, c.pkg.holdsChanMemo, key, [&c, key] {
    strSet seen;
    return structHasChan(c, std::string(key), seen);
  });
}

bool structHasChan(const checker& c, const std::string& name, strSet& seen) {
  if (name.empty() || !seen.insert(name).second) return false;
  const qv::Struct* s = structOf(c, name);
  if (s == nullptr) return false;
  for (const qv::Field& f : s->Fields) {
    // With A{b B} and B{c chan}, A holds the channel; with A{b *B} it does not, and
    // structReachesChan finds it instead.
    if (f.Type == nullptr || byRef(f.Type)) continue;
    if (f.Type->Name == "chan" && f.Type->Args.size() == 1) return true;
    if (structHasChan(c, structKey(f.Type), seen)) return true;
  }
  return false;
}

bool reachesChan(const checker& c, const typ& t) {
  if (scalar(t)) return false;
  if (dropsChan(c, t)) return true;
  std::string built;
  const std::string_view key = memoKey(t, built);
  return remembered(c, c.pkg.reachesChanMemo, key, [&c, key] {
    strSet seen;
    return structReachesChan(c, std::string(key), seen);
  });
}

bool structReachesChan(const checker& c, const std::string& name, strSet& seen) {
  // This also ends cycles: for Node{next *Node} the second visit to Node returns false.
  if (name.empty() || !seen.insert(name).second) return false;
  const qv::Struct* s = structOf(c, name);
  if (s == nullptr) return false;
  for (const qv::Field& f : s->Fields) {
    if (f.Type == nullptr) continue;
    if (f.Type->Ptr) {
      typ pt = typOf(f.Type);
      // The mark must go first, since dropsChan answers false for a pointer.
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
