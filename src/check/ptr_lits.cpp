// Pointers put in slice and map literals, for the mutable-pointer rule.
#include <string>
#include <vector>

#include "check/names.h"
#include "check/own/literals.h"
#include "check/paths.h"
#include "check/ptr_binds.h"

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
    const std::string root = rootName(a);
    if (root.empty()) continue;
    if (!refused && c.st.binds.writtenElsewhere(std::string(), root)) {
      c.error(pos, "pointeur mutable");
      refused = true;
    }
    held.push_back({root, ++c.lastBindID, nextBindSerial(), at});
  }
  c.st.binds.setAlso(key, std::move(held));
}

void storeElem(checker& c, const qv::Expr* target) {
  const auto* x = qv::dyn<const qv::Index>(target);
  const auto* n = x != nullptr ? qv::dyn<const qv::Name>(x->X) : nullptr;
  const auto* i = n != nullptr ? qv::dyn<const qv::IntLit>(x->I) : nullptr;
  if (i == nullptr || c.st.curFn == nullptr) return;
  const std::string key = std::string(n->Name) + "[]";
  const std::vector<heldPtr>* list = c.st.binds.alsoAt(key);
  if (list == nullptr) return;
  const std::string digits(i->Val);
  std::vector<heldPtr> kept = *list;
  std::erase_if(kept, [&digits](const heldPtr& h) { return h.elem >= 0 && std::to_string(h.elem) == digits; });
  if (kept.size() != list->size()) c.st.binds.setAlso(key, std::move(kept));
}

}  // namespace check
