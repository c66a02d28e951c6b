/*
 * Looks up a value's life in lifeName and works on the guard path found there: looseTemp reports a
 * value living in a "~" place, and sameGuard compares an assignment target with that path. Targets
 * below the guard go to crossesGuard, which starts from the struct structAt resolves and follows
 * field types. Only looseTemp reports errors; the path helpers just answer.
 */
#include "check/own/temps.h"

#include <vector>

#include "check/own/guards.h"
#include "check/own/paths.h"

namespace check::own {

namespace {

// Splits on dots only, so "a.b[].c" gives "a", "b[]" and "c". An empty path still gives one empty
// step, which keeps steps.front() valid in structAt.
std::vector<std::string> parts(const std::string& path) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t dot = path.find('.', at);
    out.push_back(path.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
    if (dot == std::string::npos) return out;
    at = dot + 1;
  }
}

const qv::Struct* structNamed(const checker& c, const std::string& key) {
  auto it = c.pkg.structs.find(key);
  return it == c.pkg.structs.end() ? nullptr : it->second;
}

// The field of s named name, when its type is present and held by value.
const qv::Field* plainField(const qv::Struct* s, const std::string& name) {
  for (const qv::Field& f : s->Fields) {
    if (f.Name != name) continue;
    if (f.Type == nullptr || f.Type->Ptr || f.Type->Elem != nullptr || f.Type->Key != nullptr) return nullptr;
    return &f;
  }
  return nullptr;
}

}  // namespace

loose looseTemp(checker& c, qv::Pos pos, const val& v) {
  if (v.life <= 0) return {v, false};
  auto n = c.st.lifeName.find(v.life);
  if (n == c.st.lifeName.end() || !n->second.starts_with("~")) return {v, false};
  // Tested before refers, which answers false for a pointer and would let this one through.
  if (v.t.ptr) {
    c.error(pos, "le pointeur ne sort pas");
    return {v, true};
  }
  if (guardTyp(c, v.t) || !refers(c, v.t)) return {v, false};
  if (v.t.iface) {
    c.error(pos, "l'interface ne sort pas");
  } else if (v.t.key) {
    c.error(pos, "la map ne sort pas");
  } else {
    c.error(pos, "la tranche ne sort pas");
  }
  return {v, true};
}

bool sameGuard(checker& c, const qv::Expr* x, int life) {
  auto n = c.st.lifeName.find(life);
  if (n == c.st.lifeName.end() || n->second.empty() || n->second.starts_with("~")) return false;
  const std::string g = n->second;
  const slot p = ptrSlot(x);
  if (!p.ok) return false;
  if (p.path == g) return true;
  // The dot in the prefix keeps siblings out: with g "a", the path "ab.c" does not match.
  if (p.path.starts_with(g + ".")) return !crossesGuard(c, g, p.path);
  return false;
}

bool crossesGuard(const checker& c, const std::string& g, const std::string& path) {
  const std::vector<std::string> steps = parts(path.substr(g.size() + 1));
  const qv::Struct* s = structAt(c, g);
  if (s == nullptr) return true;
  // The last step is the target itself, not storage passed through: for "g.a.b" only a must be a
  // by-value field whose struct is no guard. A step such as "rows[]" matches no field name and
  // counts as crossing.
  for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
    const qv::Field* f = plainField(s, steps[i]);
    if (f == nullptr) return true;
    s = structNamed(c, structKey(f->Type));
    if (s == nullptr || s->Guard) return true;
  }
  return false;
}

const qv::Struct* structAt(const checker& c, const std::string& path) {
  const std::vector<std::string> steps = parts(path);
  auto v = c.st.vars.find(steps.front());
  if (v == c.st.vars.end() || v->second.elem || v->second.key || v->second.iface || v->second.name.empty()) {
    return nullptr;
  }
  std::string key = structKey(v->second);
  for (std::size_t i = 1; i < steps.size(); ++i) {
    const qv::Struct* s = structNamed(c, key);
    if (s == nullptr) return nullptr;
    const qv::Field* f = plainField(s, steps[i]);
    if (f == nullptr) return nullptr;
    key = structKey(f->Type);
  }
  return structNamed(c, key);
}

}  // namespace check::own
