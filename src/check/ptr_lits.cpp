// Pointers put in slice and map literals, for the mutable-pointer rule.
#include <string>
#include <vector>

#include "check/names.h"
#include "check/own/literals.h"
#include "check/paths.h"
#include "check/ptr_binds.h"
#include "check/resolve.h"

namespace check {

void bindLitPtrs(checker& c, qv::Pos pos, const std::string& name, const qv::Expr* lit, const typ& t) {
  if (c.st.curFn == nullptr || name.empty() || t.ptr || !t.elem || !t.elem->ptr) return;
  const std::vector<const qv::Expr*> elems = own::litElems(lit);
  const std::string key = name + "[]";
  // The elements of a literal of pointers to channel holders are bound
  // by their slots already.
  if (elems.empty() || c.st.binds.contains(key)) return;
  // Each address in the literal is a pointer of its own, and the element
  // key holds them all, as stores into its elements one by one would.
  const int slice = qv::isa<qv::SliceLit>(lit) ? 1 : 0;
  std::vector<heldPtr> held;
  bool refused = false;
  for (std::size_t i = 0; i < elems.size(); ++i) {
    const int at = slice != 0 ? static_cast<int>(i) : -1;
    const auto* a = qv::dyn<const qv::Addr>(elems[i]);
    if (a == nullptr) {
      if (const std::string k = ptrKey(c, elems[i]); !k.empty()) {
        for (heldPtr& h : c.st.binds.heldAt(k)) {
          h.elem = at;
          held.push_back(std::move(h));
        }
      }
      continue;
    }
    const designation d = designate(c, a);
    if (!d.ok()) continue;
    if (!refused && c.st.binds.writtenElsewhere(std::string(), d.root, d.path)) {
      c.error(pos, "pointeur mutable");
      refused = true;
    }
    held.push_back({d.root, d.path, ++c.lastBindID, nextBindSerial(), at});
  }
  c.st.binds.setAlso(key, std::move(held));
}

void storeElem(checker& c, const qv::Expr* target) {
  c.st.storeIndex = -1;
  const auto* x = qv::dyn<const qv::Index>(target);
  const auto* n = x != nullptr ? qv::dyn<const qv::Name>(x->X) : nullptr;
  const auto* i = n != nullptr ? qv::dyn<const qv::IntLit>(x->I) : nullptr;
  if (i == nullptr || c.st.curFn == nullptr) return;
  int at = 0;
  for (char d : std::string_view(i->Val)) {
    if (d < '0' || d > '9' || at > 100000000) return;
    at = at * 10 + (d - '0');
  }
  // The pointer bound next is the element's.
  c.st.storeIndex = at;
  const std::string key = std::string(n->Name) + "[]";
  bindMap& binds = c.st.binds;
  std::vector<heldPtr> kept;
  if (const std::vector<heldPtr>* list = binds.alsoAt(key)) kept = *list;
  const std::size_t was = kept.size();
  std::erase_if(kept, [at](const heldPtr& h) { return h.elem == at; });
  // The key's own binding, made by an earlier store into this element, is
  // replaced too; the other elements' pointers stay.
  if (auto b = binds.find(key); b != binds.end() && b->second.elem == at) {
    binds.erase(key);
    binds.setAlso(key, std::move(kept));
    return;
  }
  if (kept.size() != was) binds.setAlso(key, std::move(kept));
}

}  // namespace check
