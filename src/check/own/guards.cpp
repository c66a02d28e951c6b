#include "check/own/guards.h"

#include <optional>

#include "check/foreign.h"
#include "check/own/chan_types.h"
#include "check/own/paths.h"

namespace check::own {

namespace {

// Marks s from its by-value fields; true when a mark changed.
bool markFrom(const structTable& structs, qv::Struct* s) {
  bool changed = false;
  for (const qv::Field& f : s->Fields) {
    const qv::Type* t = f.Type;
    if (t == nullptr || t->Ptr || t->Elem != nullptr || t->Key != nullptr) continue;
    if (t->Name == "chan" && t->Args.size() == 1 && !t->Iface) {
      if (!s->Guard) s->Guard = changed = true;
      continue;
    }
    auto it = structs.find(structKey(t));
    if (it == structs.end() || !it->second->Guard) continue;
    if (!s->Guard) s->Guard = changed = true;
    if (it->second->Arena && !s->Arena) s->Arena = changed = true;
  }
  return changed;
}

}  // namespace

void markGuards(const structTable& structs) {
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& [name, s] : structs) changed = markFrom(structs, s) || changed;
  }
}

void markNewGuard(const structTable& structs, qv::Struct* fresh) {
  markFrom(structs, fresh);
  // The table was marked through before the new struct came, and only a
  // guard passes marks on: anything else leaves every other mark as it was.
  if (fresh->Guard) markGuards(structs);
}

namespace {

// Whether t is a guard, and then whether an arena guard: a channel is a
// guard and no arena.
std::optional<bool> guardKind(const checker& c, const typ& t) {
  if (t.elem || t.key || t.iface) return std::nullopt;
  if (t.name == "chan") return !t.ptr && t.args.size() == 1 ? std::optional<bool>(false) : std::nullopt;
  if (scalar(t)) return std::nullopt;
  std::string built;
  return guardMark(c.pkg, memoKey(t, built));
}

}  // namespace

bool guardTyp(const checker& c, const typ& t) { return guardKind(c, t).has_value(); }

bool guardType(const checker& c, const qv::Type* t) {
  if (t == nullptr || t->Elem != nullptr || t->Key != nullptr || t->Iface) return false;
  if (t->Name == "chan") return !t->Ptr && t->Args.size() == 1;
  return guardMark(c.pkg, structKey(t)).has_value();
}

void bindGuard(checker& c, const std::string& name) {
  auto v = c.st.vars.find(name);
  if (v == c.st.vars.end()) return;
  bindGuard(c, name, v->second);
}

void bindGuard(checker& c, const std::string& name, const typ& t) {
  const std::optional<bool> arena = guardKind(c, t);
  if (!arena) return;
  // A pointer to a garde struct owns what is allocated in it, one to a
  // struct merely holding one does not (a pointer to a channel is no
  // guard at all).
  if (t.ptr && !*arena) return;
  c.st.places[name] = place{placeLife(c, name), -1};
}

int placeLife(checker& c, const std::string& path) {
  if (auto it = c.st.placeLives.find(path); it != c.st.placeLives.end()) return it->second;
  const int life = ++c.lastLife;
  std::size_t cut = path.find_first_of(".[");
  const std::string root = cut == std::string::npos || cut == 0 ? path : path.substr(0, cut);
  auto d = c.st.declDepth.find(root);
  c.lifeDepth[life] = d != c.st.declDepth.end() ? d->second : 0;
  c.st.placeLives[path] = life;
  c.st.lifeName[life] = path;
  return life;
}

}  // namespace check::own
