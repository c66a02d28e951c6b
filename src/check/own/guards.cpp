#include "check/own/guards.h"

namespace check::own {

void markGuards(const std::map<std::string, qv::Struct*>& structs) {
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& [name, s] : structs) {
      for (const qv::Field& f : s->Fields) {
        const qv::Type* t = f.Type;
        if (t == nullptr || t->Ptr || t->Elem != nullptr || t->Key != nullptr) continue;
        if (t->Name == "chan" && t->Args.size() == 1 && !t->Iface) {
          if (!s->Guard) s->Guard = changed = true;
          continue;
        }
        auto it = structs.find(t->Name);
        if (it == structs.end() || !it->second->Guard) continue;
        if (!s->Guard) s->Guard = changed = true;
        if (it->second->Arena && !s->Arena) s->Arena = changed = true;
      }
    }
  }
}

namespace {

bool guardType(const checker& c, const typ& t) {
  if (t.elem || t.key || t.iface) return false;
  if (t.name == "chan") return !t.ptr && t.args.size() == 1;
  if (t.name.empty()) return false;
  auto it = c.pkg.structs.find(t.name);
  return it != c.pkg.structs.end() && it->second->Guard;
}

}  // namespace

void bindGuard(checker& c, const std::string& name) {
  auto v = c.st.vars.find(name);
  if (v == c.st.vars.end()) return;
  const typ& t = v->second;
  if (!guardType(c, t)) return;
  if (t.ptr) {
    if (t.name == "chan") return;
    if (!c.pkg.structs.at(t.name)->Arena) return;
  }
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
