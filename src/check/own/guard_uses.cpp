#include "check/own/guard_uses.h"

#include <optional>

#include "check/own/guards.h"
#include "check/own/incoming.h"
#include "check/own/paths.h"
#include "check/own/slots.h"

namespace check::own {

namespace {

// A guard struct (a channel has its own uses: sends, receives, moves).
bool guardStructTyp(const checker& c, const typ& t) { return t.name != "chan" && guardTyp(c, t); }

bool refilled(const checker& c, const std::string& path) {
  if (c.st.replaced.empty()) return false;
  for (std::optional<std::string> p = path; p && !p->empty(); p = parentSlot(*p)) {
    auto it = c.st.replaced.find(*p);
    if (it != c.st.replaced.end() && it->second) return true;
  }
  return false;
}

// The caller's slot reached through path, unless the body refilled it (or
// the value holding it) first: then it reads its own value.
void useSlot(checker& c, const std::string& path) {
  if (path.empty()) return;
  const std::string ch = chase(c, path);
  const auto [root, rest] = splitSlot(ch);
  const paramAt p = carrierSlot(c, root, rest);
  if (!p.ok || refilled(c, ch) || (ch != path && refilled(c, path))) return;
  noteParamUse(c, p.index, rest);
}

}  // namespace

void noteGuardRead(checker& c, const qv::Select* x, const typ& operand, const typ& field) {
  if (c.st.curFn == nullptr || x == nullptr) return;
  if (operand.ptr) {
    // A field of the guard the operand points to.
    if (guardStructTyp(c, operand)) {
      if (const slot p = ptrSlot(x->X); p.ok) useSlot(c, p.path);
    }
  } else if (c.st.inAssignTarget && guardStructTyp(c, operand)) {
    // A store into a field of a guard field: the guard is written, not
    // refilled (a store into the guard field itself is).
    if (const slot p = ptrSlot(x->X); p.ok) useSlot(c, p.path);
  }
  if (c.st.inAssignTarget || field.ptr || !guardStructTyp(c, field)) return;
  // The guard field itself, read in place or lent on.
  if (const slot p = ptrSlot(x); p.ok) useSlot(c, p.path);
}

void forwardGuardUse(checker& c, const std::string& path) {
  if (c.st.curFn != nullptr) useSlot(c, path);
}

}  // namespace check::own
