/*
 * Translates between slot paths in a body and the caller slots they stand for. noteSlot goes from
 * a path to a parameter index and remainder, recording the spend in the function's summary; opSlot
 * goes back from an operation to a path. copyBindPath and slotDead serve pointer copies and use
 * checks.
 */
#include "check/own/ops.h"

#include "check/own/cands.h"
#include "check/own/empty.h"
#include "check/own/paths.h"
#include "check/own/slots.h"

namespace check::own {

void noteSlot(checker& c, const std::string& path, bool withOp) {
  const auto [root, rest] = splitSlot(chase(c, path));
  const paramAt p = carrierSlot(c, root, rest);
  qv::Fn* f = c.st.curFn;
  if (!p.ok || f == nullptr) return;
  // The operation goes in before the duplicate test below: repeated spends each need their place
  // in the ordered list, while ChanCloses holds one entry per slot.
  if (withOp) c.st.ops.push_back(qv::ChanOp{1, p.index, rest, 0, "", false, false});
  for (const qv::ChanClose& e : f->sum().ChanCloses) {
    if (e.Param == p.index && e.Path == rest) return;
  }
  f->sum(c.arena).ChanCloses.push_back(qv::ChanClose{p.index, rest, false, false, false});
}

std::string opSlot(const checker& c, const qv::ChanOp& op) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr) return {};
  std::string name;
  // -1 stands for the receiver; other indexes must lie within Params.
  if (op.Param == -1) {
    if (f->Recv == nullptr) return {};
    name = f->Recv->Name;
  } else if (op.Param >= 0 && op.Param < static_cast<int>(f->Params.size())) {
    name = f->Params[op.Param].Name;
  } else {
    return {};
  }
  return joinSlot(name, op.Path);
}

void copyBindPath(checker& c, const std::string& dst, const std::string& src) {
  if (dst.empty() || src.empty()) return;
  // The candidates of src, if it has any, go with it.
  dropCands(c, dst);
  copyCands(c, dst, src, false);
  // src may be an alias without candidates of its own, so the chased slot is tried next.
  if (!c.st.cands.contains(dst)) copyCands(c, dst, chase(c, src), false);
  auto& binds = c.st.binds;
  auto it = binds.find(src);
  if (it == binds.end()) {
    if (const std::string ch = chase(c, src); ch != src) it = binds.find(ch);
  }
  if (it == binds.end()) {
    // Without this, dst would go on pointing at its former target.
    binds.erase(dst);
    return;
  }
  ptrBind b = it->second;
  // The copy belongs to the block being checked, not to the one where src was bound.
  b.depth = c.st.blockDepth;
  binds[dst] = std::move(b);
}

bool slotDead(const checker& c, const std::string& path) {
  if (nilPtrHop(c, path)) return true;
  // Walks outwards from the slot, since a spent or empty container leaves nothing usable inside
  // it.
  for (std::optional<std::string> p = path; p && !p->empty(); p = parentSlot(*p)) {
    const int s = guardAt(c, *p);
    if (s == stateSpent || s == stateMaybeSpent || s == stateEmpty) return true;
  }
  return false;
}

}  // namespace check::own
