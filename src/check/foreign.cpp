#include "check/foreign.h"

#include <string>
#include <unordered_map>

#include "check/types.h"

namespace check {

namespace {

// Names that mean the same in every package.
bool shared(std::string_view name, const std::vector<qv::TypeParam>& tps) {
  if (name.empty() || reserved(name) || name == "chan" || name == "entree" || name == "sortie" || name == "arena") {
    return true;
  }
  for (const qv::TypeParam& p : tps) {
    if (p.Name == name) return true;
  }
  return false;
}

// The parser bounds how deep a written type nests; so is this walk.
qv::Type* foreignType(qv::Arena& a, const qv::Type* t, const std::string& pkg, const std::vector<qv::TypeParam>& tps) {
  if (t == nullptr) return nullptr;
  qv::Type* n = a.make<qv::Type>(*t);
  if (t->Key != nullptr) n->Key = foreignType(a, t->Key, pkg, tps);
  if (t->Elem != nullptr) n->Elem = foreignType(a, t->Elem, pkg, tps);
  if (t->Key != nullptr || t->Elem != nullptr) return n;
  if (!shared(t->Name, tps) && !foreignName(t->Name)) {
    n->Name = a.intern(pkg + kPkgMark + std::string(t->Name));
  }
  if (t->Args.empty()) return n;
  qv::Type** args = a.array<qv::Type*>(t->Args.size());
  for (std::size_t i = 0; i < t->Args.size(); ++i) args[i] = foreignType(a, t->Args[i], pkg, tps);
  n->Args = qv::List<qv::Type*>(args, t->Args.size());
  return n;
}

qv::Fn* foreignFn(qv::Arena& a, const qv::Fn* fn, const std::string& pkg) {
  qv::Fn* v = a.make<qv::Fn>(*fn);
  v->Log = -1;  // the log of its own package's check
  for (qv::Param& p : v->Params) p.Type = foreignType(a, p.Type, pkg, fn->TParams);
  v->Result = foreignType(a, fn->Result, pkg, fn->TParams);
  return v;
}

// The walks of refers, hasPtrSeen, hasIfaceSeen and sharesRefs, over
// the written field types of a checked package (its instances included).
using structsByName = std::unordered_map<std::string_view, const qv::Struct*>;

const qv::Struct* structNamed(const structsByName& all, const qv::Type* t) {
  if (t->Elem != nullptr || t->Key != nullptr) return nullptr;
  auto it = all.find(std::string_view(t->Name));
  return it != all.end() ? it->second : nullptr;
}

// Which fact a field holds on its own; a by-value struct field also holds
// what that struct holds.
enum class holdKind { refers, ptrs, ifaces, shares };

bool fieldHolds(holdKind k, const qv::Type* t) {
  const bool named = t->Elem == nullptr && t->Key == nullptr;
  switch (k) {
    case holdKind::refers:
      return t->Ptr || !named || t->Iface || t->Name == "string" || t->Name == "arena";
    case holdKind::ptrs: return t->Ptr;
    case holdKind::ifaces: return named && !t->Ptr && t->Iface;
    case holdKind::shares: return t->Ptr || !named || t->Iface || t->Name == "arena";
  }
  return false;
}

constexpr holdKind kHoldKinds[] = {holdKind::refers, holdKind::ptrs, holdKind::ifaces, holdKind::shares};

unsigned holdBit(holdKind k) { return 1u << static_cast<unsigned>(k); }

}  // namespace

strMap<StructHolds> StructHoldsOf(const std::vector<qv::File*>& files) {
  structsByName all;
  for (const qv::File* f : files) {
    for (const qv::Struct* s : f->Structs) {
      if (s->Params.empty()) all.emplace(std::string_view(s->Name), s);
    }
  }
  // What each struct's own fields hold, then spread to the structs that
  // hold it by value: a worklist over that graph, linear in the fields
  // (each struct's facts grow at most once per kind), cycles included.
  std::unordered_map<const qv::Struct*, unsigned> facts;
  std::unordered_map<const qv::Struct*, std::vector<const qv::Struct*>> holders;
  std::vector<const qv::Struct*> work;
  for (const auto& [name, s] : all) {
    unsigned m = 0;
    for (const qv::Field& f : s->Fields) {
      const qv::Type* t = f.Type;
      if (t == nullptr) continue;
      for (holdKind k : kHoldKinds) {
        if (fieldHolds(k, t)) m |= holdBit(k);
      }
      // Slices, maps and pointers of structs are judged as such, not by
      // what their elements hold.
      if (t->Ptr) continue;
      if (const qv::Struct* in = structNamed(all, t); in != nullptr) holders[in].push_back(s);
    }
    facts[s] = m;
    if (m != 0) work.push_back(s);
  }
  while (!work.empty()) {
    const qv::Struct* s = work.back();
    work.pop_back();
    const unsigned m = facts[s];
    auto h = holders.find(s);
    if (h == holders.end()) continue;
    for (const qv::Struct* up : h->second) {
      unsigned& to = facts[up];
      if ((to | m) == to) continue;
      to |= m;
      work.push_back(up);
    }
  }
  strMap<StructHolds> out;
  for (const auto& [name, s] : all) {
    const unsigned m = facts[s];
    StructHolds h;
    h.Refers = (m & holdBit(holdKind::refers)) != 0;
    h.Ptrs = (m & holdBit(holdKind::ptrs)) != 0;
    h.Ifaces = (m & holdBit(holdKind::ifaces)) != 0;
    // A guard is moved, never copied.
    h.Shares = !s->Guard && (m & holdBit(holdKind::shares)) != 0;
    out.emplace(std::string(name), h);
  }
  return out;
}

StructHolds foreignHolds(const pkgTables& t, std::string_view key) {
  auto it = t.foreignHolds.find(key);
  if (it != t.foreignHolds.end()) return it->second;
  // Nothing is known of it: it may hold anything.
  return StructHolds{true, true, true, true};
}

bool foreignStruct(const typ& t) { return t.named() && !t.ptr && !t.iface && foreignName(t.name); }

void seeImports(pkgTables& t, qv::Arena& arena, const ImportContext& ctx) {
  t.pkgNames = ctx.Names;
  t.importPrefix = ctx.Prefix;
  t.importTypes = ctx.Types;
  // Two import names of one package see one copy of each function.
  std::unordered_map<const qv::Fn*, qv::Fn*> seen;
  for (const auto& [imp, fns] : ctx.Funcs) {
    auto pre = ctx.Prefix.find(imp);
    const std::string pkg = pre != ctx.Prefix.end() && !pre->second.empty() ? pre->second : imp;
    strMap<qv::Fn*>& table = t.pkgFuncs[imp];
    for (const auto& [name, fn] : fns) {
      qv::Fn*& v = seen[fn];
      if (v == nullptr) v = foreignFn(arena, fn, pkg);
      table[name] = v;
    }
    if (auto g = ctx.Guards.find(imp); g != ctx.Guards.end()) {
      for (const auto& [name, arenaGuard] : g->second) t.foreignGuards[pkg + kPkgMark + name] = arenaGuard;
    }
    if (auto h = ctx.Holds.find(imp); h != ctx.Holds.end()) {
      for (const auto& [name, facts] : h->second) t.foreignHolds[pkg + kPkgMark + name] = facts;
    }
  }
}

std::optional<bool> guardMark(const pkgTables& t, std::string_view key) {
  if (key.empty()) return std::nullopt;
  if (foreignName(key)) {
    auto it = t.foreignGuards.find(key);
    if (it == t.foreignGuards.end()) return std::nullopt;
    return it->second;
  }
  auto it = t.structs.find(key);
  if (it == t.structs.end() || !it->second->Guard) return std::nullopt;
  return it->second->Arena;
}

}  // namespace check
