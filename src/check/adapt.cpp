#include "check/adapt.h"

#include "check/expr.h"
#include "msg/msg.h"

namespace check {

bool satisfies(checker& c, const std::string& structName, const std::string& ifaceName, qv::Pos pos) {
  auto it = c.pkg.ifaces.find(ifaceName);
  if (it == c.pkg.ifaces.end()) {
    c.error(pos, "type %s inconnu", ifaceName);
    return false;
  }
  const std::map<std::string, qv::Fn*>* table = nullptr;
  if (auto m = c.pkg.methods.find(structName); m != c.pkg.methods.end()) table = &m->second;
  bool ok = true;
  for (const qv::Sig& sig : it->second->Methods) {
    const qv::Fn* meth = nullptr;
    if (table != nullptr) {
      if (auto f = table->find(sig.Name); f != table->end()) meth = f->second;
    }
    if (meth == nullptr) {
      c.error(pos, "%s n'a pas %s", structName, sig.Name);
      ok = false;
      continue;
    }
    std::string diff = sigText(sig.Name, meth->Params, meth->Result, meth->Err, sig);
    if (diff.empty()) continue;
    c.error(pos, "%s", diff);
    ok = false;
  }
  return ok;
}

std::string sigText(const std::string& name, const std::vector<qv::Param>& params, const qv::Type* result,
                    bool err, const qv::Sig& sig) {
  if (params.size() != sig.Params.size()) {
    return msg::Fmt("%s : %d paramètres, attendu %d", name, params.size(), sig.Params.size());
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (!same(typOf(params[i].Type), typOf(sig.Params[i].Type))) return msg::Fmt("%s : paramètre %d", name, i + 1);
  }
  if ((result == nullptr) != (sig.Result == nullptr)) return msg::Fmt("%s : résultat", name);
  if (result != nullptr) {
    const typ a = typOf(result), b = typOf(sig.Result);
    if (!same(a, b)) return msg::Fmt("%s : résultat %s, attendu %s", name, String(a), String(b));
  }
  if (err != sig.Err) return msg::Fmt("%s : résultat", name);
  return {};
}

}  // namespace check

namespace check {

// Placeholder until adaptation inserts its nodes.
adapted adapt(checker&, qv::Expr* x, const val& v, const typ& want) { return {x, v, v.ok && same(v.t, want)}; }

}  // namespace check
