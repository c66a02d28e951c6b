#include "check/own/held_args.h"

#include "check/alternatives.h"
#include "check/iface_impls.h"
#include "check/own/replay.h"

namespace check::own {

bool closeHeldCalls(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
                    bool orExit) {
  if (fn == nullptr) return false;
  std::size_t at = args.size();
  ifaceBoxes held;
  for (std::size_t i = 0; i < args.size() && at == args.size(); ++i) {
    if (args[i] == nullptr || qv::isa<qv::Box>(args[i])) continue;
    held = heldBoxes(c, args[i]);
    // One value is followed through the bindings its store made.
    if (held.size() > 1 || isWide(held)) at = i;
  }
  if (at == args.size()) return closeCalls(c, pos, fn, recv, args, false, orExit);
  if (isWide(held)) {
    const everBoxes given = everHeldBy(c, held.front());
    bool empty = closeCalls(c, pos, fn, recv, args, false, orExit);
    for (const auto& [key, expr] : given) {
      if (expr == nullptr) continue;
      std::vector<qv::Expr*> as = args;
      as[at] = expr;
      if (spendMaybe(c, pos, fn, recv, as)) empty = true;
    }
    return empty;
  }
  bool empty = false;
  eachAlternative(c, held.size(), [&](std::size_t k) {
    std::vector<qv::Expr*> as = args;
    if (!held[k].slot.empty() && held[k].expr != nullptr) as[at] = held[k].expr;
    if (closeCalls(c, pos, fn, recv, as, false, orExit)) empty = true;
  });
  return empty;
}

}  // namespace check::own
