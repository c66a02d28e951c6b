/*
 * Notes the slot whose channel an assignment overwrites as released, and reports an error where a
 * pin or a linked port stands in the way. releaseTarget handles targets that guardPath resolves
 * and hands a dereference to releaseDeref, which looks for the slot through the pointer's binding
 * and its parameter.
 */
#include "check/own/releases.h"

#include "check/expr.h"
#include "check/own/chan_types.h"
#include "check/own/guards.h"
#include "check/own/ops.h"
#include "check/own/paths.h"
#include "check/own/pins.h"
#include "check/own/port_owner.h"
#include "check/ptr_binds.h"

namespace check::own {

void releaseTarget(checker& c, qv::Expr* target, qv::Pos pos) {
  if (auto* d = qv::dyn<qv::Deref>(target)) {
    if (const auto* n = qv::dyn<const qv::Name>(d->X); n != nullptr && portLinked(c, "b:" + n->Name)) {
      c.error(qv::exprPos(target), "le pointeur ne sort pas");
    }
    releaseDeref(c, d, pos);
    return;
  }
  const slot p = guardPath(c, target);
  if (!p.ok) return;
  if (pinned(c, p.path)) c.error(pos, "le pointeur ne sort pas");
  // A port linked to the channel would go on using the released one.
  if (qv::isa<qv::Name>(target) && portLinked(c, "c:" + p.path)) c.error(qv::exprPos(target), "le pointeur ne sort pas");
  noteSlot(c, p.path, true);
}

void releaseDeref(checker& c, qv::Deref* d, qv::Pos pos) {
  bool released = false;
  const slot base = ptrSlot(d->X);
  if (!base.ok) {
    // The pointer has no slot of its own, so the path of the whole dereference is tried.
    if (const slot g = guardPath(c, d); g.ok) {
      if (pinned(c, g.path)) c.error(pos, "le pointeur ne sort pas");
      noteSlot(c, g.path, true);
      released = true;
    }
  } else {
    auto it = c.st.binds.find(base.path);
    if (it != c.st.binds.end() && it->second.chanBorrow) {
      c.error(pos, "le pointeur ne sort pas");
      released = true;
    } else if (it != c.st.binds.end() && !it->second.slot.empty()) {
      const std::string s = it->second.slot;  // pinned and noteSlot read the tables again
      if (pinned(c, s)) c.error(pos, "le pointeur ne sort pas");
      noteSlot(c, s, true);
      released = true;
    }
    // Tested besides the binding, not instead of it: a parameter that is also bound to a slot gets
    // both releases recorded.
    if (const paramAt p = paramSlot(c, base.path); p.ok) {
      if (pinned(c, base.path)) c.error(pos, "le pointeur ne sort pas");
      if (qv::Fn* f = c.st.curFn) {
        c.st.ops.push_back(qv::ChanOp{1, p.index, "", 0, "", false, false});
        // Each release adds an op, but the close of the parameter itself (empty path) is listed
        // once: two releases through one parameter give two ops and one ChanClose.
        bool listed = false;
        for (const qv::ChanClose& e : f->sum().ChanCloses) {
          if (e.Param == p.index && e.Path.empty()) listed = true;
        }
        if (!listed) f->sum(c.arena).ChanCloses.push_back(qv::ChanClose{p.index, "", false, false, false});
      }
      released = true;
    }
  }
  // No slot, binding or parameter took the release, so it is refused if chanValue holds for the
  // type.
  if (!released && chanValue(d->Type)) c.error(pos, "le pointeur ne sort pas");
}


}  // namespace check::own
