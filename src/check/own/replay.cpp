#include "check/own/replay.h"

#include <algorithm>

#include "check/errors.h"
#include "check/let.h"
#include "check/own/aggregates.h"
#include "check/own/cands.h"
#include "check/own/exits.h"
#include "check/names.h"
#include "check/own/guard_uses.h"
#include "check/own/moves.h"
#include "check/own/ownership.h"
#include "check/own/pins.h"
#include "check/ptr_binds.h"
#include "check/resolve.h"
#include "check/own/slots.h"

namespace check::own {

namespace {

// The receiver (-1) or argument param; none for any other index.
qv::Expr* argAt(qv::Expr* recv, const std::vector<qv::Expr*>& args, int param) {
  if (param == -1) return recv;
  if (param < 0 || static_cast<std::size_t>(param) >= args.size()) return nullptr;
  return args[param];
}

const qv::Type* paramType(const qv::Fn* fn, int param) {
  if (fn == nullptr) return nullptr;
  if (param == -1) return fn->Recv != nullptr ? fn->Recv->Type : nullptr;
  if (param < 0 || static_cast<std::size_t>(param) >= fn->Params.size()) return nullptr;
  return fn->Params[param].Type;
}

// Inside a loop body, the caller slot (as the argument names it, or after
// chasing) or the argument's root name was declared before the body.
bool outerSlot(const checker& c, const std::string& slotPath, const std::string& t, const qv::Expr* x) {
  if (c.st.loopNotes.empty()) return false;
  if (outerName(c, splitHead(slotPath).first) || outerName(c, splitHead(t).first)) return true;
  return x != nullptr && outerName(c, exprRoot(x));
}

bool below(const std::string& path, const std::string& base) {
  return path.size() > base.size() && path[base.size()] == '.' && path.compare(0, base.size(), base) == 0;
}

// The caller's error exit behind a call under or return: the slots as the
// call leaves them when it fails, the callee's error spends on top.
void noteCallErrExit(checker& c, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args, bool maybe) {
  strMap<int> over;
  for (const qv::ChanOp& e : fn->sum().ErrSpends) {
    qv::Expr* x = argAt(recv, args, e.Param);
    if (auto* b = qv::dyn<qv::Box>(x)) {
      if (!boxedHas(c, b, e.Path)) continue;
      x = b->X;
    }
    if (x == nullptr) continue;
    const slot base = closeBase(c, x);
    if (!base.ok) continue;
    const int s = e.Maybe || maybe ? stateMaybeSpent : stateSpent;
    auto [it, fresh] = over.try_emplace(chase(c, joinSlot(base.path, e.Path)), s);
    if (!fresh && s == stateSpent) it->second = s;
  }
  noteErrExit(c, &over);
  c.st.orNoted = true;
}

// The call's error variable is tested against nil right behind it.
bool errTracked(const checker& c, qv::Pos pos) {
  return c.st.errFor && c.st.errFor->second == pos && c.st.lastErrPos != pos;
}

// The slots the call's exits left apart, among those it wrote: their
// states before the call (fnState::touchedBefore), after its successful
// exits (success) and after both (the state now). A slot the error exits
// changed is, on them, spent; one only the successful exits changed is,
// on the error exits, as before the call.
void noteErrUndo(checker& c, qv::Pos pos, const strMap<int>& success, bool again, bool none) {
  c.st.lastErrPos = pos;
  const strMap<int> touched = std::move(c.st.touchedBefore);
  c.st.touchedBefore.clear();
  c.st.logTouches = false;
  if (!c.st.errFor || c.st.errFor->second != pos) return;
  const std::string name = c.st.errFor->first;
  if (again || none) {
    c.st.errPending.erase(name);
    return;
  }
  std::vector<fnState::errUndo> list;
  for (const auto& [k, preCall] : touched) {
    auto s = success.find(k);
    const int before = s == success.end() ? preCall : s->second;
    auto g = c.st.guardState.find(k);
    const int after = g == c.st.guardState.end() ? 0 : g->second;
    int failed = preCall;
    if (after != before) failed = after == stateMaybeSpent ? stateSpent : after;
    if (before == after && failed == after) continue;
    list.push_back(fnState::errUndo{k, before != 0, before, after != 0, after, failed});
  }
  if (list.empty()) {
    c.st.errPending.erase(name);
  } else {
    c.st.errPending[name] = fnState::errPend{c.st.stmtSeq, std::move(list)};
  }
}

// The callee slots ("param:path") a summary refills.
strSet refillsOf(const std::vector<qv::ChanOp>& ops) {
  strSet out;
  for (const qv::ChanOp& op : ops) {
    if (op.Kind == 3) out.insert(std::to_string(op.Param) + ":" + op.Path);
  }
  return out;
}

}  // namespace

bool closeCalls(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
                bool maybe, bool orExit) {
  if (fn == nullptr) return false;
  if (orExit && returnsError(c)) noteCallErrExit(c, fn, recv, args, maybe);
  // A callee that uses, re-points, spends and refills no channel leaves
  // the bindings as they are: nothing to replay, nothing to put back.
  bool moves = false, opens = false;
  // The states the call writes are logged with what they were before it,
  // for an arm that runs only on its error.
  const bool tracked = !orExit && !fn->sum().ErrSpends.empty() && errTracked(c, pos);
  if (tracked) {
    c.st.logTouches = true;
    c.st.touchedBefore.clear();
  }
  if (replaysChans(fn->sum())) {
    const bindMap saved = c.st.binds;
    const candTable savedCands = c.st.cands;
    // What the callee's pointers held at its entry is judged before its
    // re-pointings.
    useCalls(c, pos, fn, recv, args, true);
    // Copies: a recursive call replays the summary its own body is writing.
    const std::vector<qv::ChanRetarget> rets = fn->sum().ChanRetargets;
    for (const qv::ChanRetarget& r : rets) {
      applyOneRetarget(c, pos, recv, args, true, r.Param, r.Path, r.From, r.FromPath, false);
    }
    // Other uses are judged with the callee's re-pointings in force.
    useCalls(c, pos, fn, recv, args, false);
    c.st.binds = saved;
    c.st.cands = savedCands;
    replaySets sets;
    moves = replayMoves(c, pos, fn, recv, args, sets, maybe);
    c.st.binds = saved;
    c.st.cands = savedCands;
    for (const qv::ChanRetarget& r : rets) {
      applyOneRetarget(c, pos, recv, args, true, r.Param, r.Path, r.From, r.FromPath, false);
    }
    // A refill that may not have run leaves the slot as it was.
    opens = !maybe && replayOpens(c, pos, fn, recv, args, sets);
  }
  // Past an error the callee left what its error exits spent; the caller
  // goes on from either kind of exit.
  bool errEmpty = false;
  if (!orExit) {
    const bool again = c.st.lastErrPos == pos;
    if (fn->sum().ErrSpends.empty()) {
      // No error spend to replay nor to undo: only the call is noted.
      noteErrUndo(c, pos, strMap<int>{}, again, true);
    } else {
      const std::vector<qv::ChanOp> errs = fn->sum().ErrSpends;
      // The states as the successful exits leave them, of the slots the
      // call wrote, kept for a test of the call's error.
      strMap<int> success;
      for (const auto& [k, before] : c.st.touchedBefore) {
        auto g = c.st.guardState.find(k);
        success.emplace(k, g == c.st.guardState.end() ? 0 : g->second);
      }
      replaySets errSets;
      for (const qv::ChanOp& e : errs) {
        if (replayMove(c, pos, fn, recv, args, e, errSets, true)) errEmpty = true;
      }
      noteErrUndo(c, pos, success, again, false);
    }
  }
  applyAlts(c, fn, recv, args);
  if (c.st.deferCall == pos) pinDeferCall(c, fn, recv, args);
  return moves || opens || errEmpty || fn->sum().RetEmpty;
}

bool spendMaybe(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args) {
  if (fn == nullptr) return false;
  useCalls(c, pos, fn, recv, args, true);
  useCalls(c, pos, fn, recv, args, false);
  const std::vector<qv::ChanOp> ops = fn->sum().ChanOps;
  const std::vector<qv::ChanOp> errs = fn->sum().ErrSpends;
  const strSet refilled = refillsOf(ops);
  bool empty = fn->sum().RetEmpty;
  replaySets sets;
  for (const qv::ChanOp& op : ops) {
    if (op.Kind != 1 || refilled.contains(std::to_string(op.Param) + ":" + op.Path)) continue;
    if (replayMove(c, pos, fn, recv, args, op, sets, true)) empty = true;
  }
  replaySets errSets;
  for (const qv::ChanOp& e : errs) {
    if (replayMove(c, pos, fn, recv, args, e, errSets, true)) empty = true;
  }
  return empty;
}

void useCalls(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
              bool entry) {
  const std::vector<qv::ChanUse> uses = fn->sum().ChanUses;
  for (const qv::ChanUse& u : uses) {
    if (u.Entry != entry) continue;
    qv::Expr* x = argAt(recv, args, u.Param);
    // A value boxed for an interface parameter: its uses are the value's.
    if (auto* b = qv::dyn<qv::Box>(x)) {
      if (!boxedHas(c, b, u.Path)) continue;
      x = b->X;
    }
    if (x == nullptr) continue;
    const slot base = closeBase(c, x);
    if (!base.ok) {
      if (untracedDeref(c, x)) c.error(pos, "le pointeur ne sort pas");
      continue;
    }
    const std::string s = joinSlot(base.path, u.Path);
    const std::string ch = chase(c, s);
    if (frozenPath(c, s) || frozenPath(c, ch) || candFrozen(c, s)) c.error(pos, "freeze");
    const qv::Type* pt = paramType(fn, u.Param);
    const bool byValue = pt != nullptr && !pt->Ptr;
    auto deadAt = [&c, byValue](const std::string& p) { return byValue ? fieldDead(c, p) : slotDead(c, p); };
    bool dead = deadAt(s) || deadAt(ch) || candGone(c, s, false);
    // An element of several pointers the callee reaches is used whichever
    // one it holds: each of them is used, as a thread's borrow through it
    // pins each. (An argument that is such an element, or a literal of
    // them, was judged as it was written.)
    const bool asWritten = u.Path.empty() || qv::isa<qv::SliceLit>(x) || qv::isa<qv::MapLit>(x);
    for (const std::string& a : asWritten ? std::vector<std::string>{} : elemTargets(c, s)) {
      if (dead) break;
      dead = deadAt(chase(c, a));
    }
    if (dead) c.error(pos, "garde déplacée");
    forwardUse(c, s);
    forwardGuardUse(c, s);
  }
}

slot closeArgPath(checker& c, qv::Pos pos, int param, const std::string& path, qv::Expr* recv,
                  const std::vector<qv::Expr*>& args) {
  qv::Expr* x = argAt(recv, args, param);
  // A value boxed for an interface parameter: its slots are the value's.
  if (auto* b = qv::dyn<qv::Box>(x)) {
    if (!boxedHas(c, b, path)) return {};
    x = b->X;
  }
  if (x == nullptr) return {};
  if (const slot base = closeBase(c, x); base.ok) return {joinSlot(base.path, path), true};
  if (untracedDeref(c, x)) c.error(pos, "le pointeur ne sort pas");
  return {};
}

bool replayMoves(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
                 replaySets& sets, bool maybe) {
  bool result = false;
  const std::vector<qv::ChanOp> ops = fn->sum().ChanOps;
  // Under maybe, a slot the callee spends and then refills ends as full
  // whether the call ran or not: its spend leaves it as it was.
  const strSet refilled = maybe ? refillsOf(ops) : strSet{};
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const qv::ChanOp& op = ops[i];
    if (op.Kind == 1) {
      if (maybe && refilled.contains(std::to_string(op.Param) + ":" + op.Path)) continue;
      if (replayMove(c, pos, fn, recv, args, op, sets, maybe)) result = true;
    } else if (op.Kind == 2 && op.Nil) {
      replayNil(c, recv, args, op);
    } else if (op.Kind == 2 && !op.Path.empty()) {
      const qv::Type* pt = paramType(fn, op.Param);
      const bool notByValue = pt == nullptr || pt->Ptr;
      const bool definite = !op.Maybe && (notByValue || op.Path.front() == '[');
      applyOneRetarget(c, pos, recv, args, definite, op.Param, op.Path, op.From, op.FromPath, definite);
    }
    if (op.Kind == 2 && !op.Path.empty()) sets.repointed[{op.Param, op.Path}] = {i, op.Maybe};
  }
  return result;
}

bool replayMove(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
                const qv::ChanOp& s, replaySets& sets, bool maybe) {
  const slot at = closeArgPath(c, pos, s.Param, s.Path, recv, args);
  if (!at.ok) return false;
  const std::string t = chase(c, at.path);
  if (pinned(c, t)) c.error(pos, "le pointeur ne sort pas");
  if (moveHitsNil(c, fn, recv, args, sets, s, t)) c.error(pos, "garde déplacée");
  // In a loop body the callee moves the caller's guard on every pass, as a
  // move written in the body would.
  if (outerSlot(c, at.path, t, argAt(recv, args, s.Param))) c.error(pos, "garde déplacée");
  const bool first = !sets.spent.contains(t);
  bool r = yieldsEmpty(c, fn, s.Param, s.Path, t);
  if (first) {
    sets.spent.insert(t);
    sets.filled[t] = !slotVacant(c, t);
    sets.by[t] = {s.Param, s.Path};
  } else {
    // Two slots the callee takes as distinct (two parameters, or two
    // paths) are one slot of the caller: the second move takes what the
    // first already took.
    if (const auto& [p, path] = sets.by[t]; p != s.Param || path != s.Path) c.error(pos, "garde déplacée");
    if (sets.filled[t]) r = false;  // vacant only through the callee's own earlier spend
  }
  markMoved(c, t, s.Maybe || maybe);
  // The argument is an element of several pointers, or a pointer bound to
  // one: the callee's move through it may have taken any of their guards.
  if (qv::Expr* x = argAt(recv, args, s.Param); x != nullptr && !qv::isa<qv::Box>(x)) {
    if (const slot ps = ptrSlot(x); ps.ok) spendElemTargets(c, joinSlot(ps.path, s.Path));
    spendElemTargets(c, at.path);
  }
  // A callee that filled the slot itself before moving it moves its own
  // value: for the caller too, that spend uses nothing it held.
  const bool uses = std::any_of(fn->sum().ChanUses.begin(), fn->sum().ChanUses.end(),
                                [&](const qv::ChanUse& u) { return u.Param == s.Param && u.Path == s.Path; });
  if (!uses) noteOwnFill(c, t, false);
  // A spend equal to the one just before it adds nothing; without this a
  // chain of calls would multiply the spends at every level.
  const std::size_t before = c.st.ops.size();
  noteSlot(c, t, true);
  if (maybe && c.st.ops.size() == before + 1) c.st.ops.back().Maybe = true;
  if (c.st.ops.size() == before + 1 && before > 0) {
    const qv::ChanOp& last = c.st.ops[before];
    const qv::ChanOp& prev = c.st.ops[before - 1];
    if (last.Kind == prev.Kind && last.Param == prev.Param && last.Path == prev.Path && last.From == prev.From &&
        last.FromPath == prev.FromPath && last.Maybe == prev.Maybe && last.Nil == prev.Nil) {
      c.st.ops.pop_back();
      c.st.spendLead = std::min(c.st.spendLead, c.st.ops.size());
    }
  }
  noteIndexElem(c, at.path, s.Maybe || maybe);
  return r;
}

bool moveHitsNil(checker& c, const qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
                 const replaySets& sets, const qv::ChanOp& s, const std::string& t) {
  if (nilPtrHop(c, t)) return true;
  if (fn == nullptr || definitePointee(sets, s)) return false;
  const std::vector<qv::ChanAlt> alts = fn->sum().ChanAlts;
  for (const qv::ChanAlt& a : alts) {
    if (a.Param != s.Param || a.Path.empty() || s.Path.empty()) continue;
    if (s.Path != a.Path && !below(s.Path, a.Path)) continue;
    if (a.From < -1) continue;  // no known source slot
    const std::string rest = s.Path == a.Path ? std::string() : s.Path.substr(a.Path.size() + 1);
    qv::Expr* x = argAt(recv, args, a.From);
    if (x == nullptr) continue;
    const slot b = closeBase(c, x);
    if (!b.ok) continue;
    std::string q = b.path;
    if (!a.FromPath.empty()) q = joinSlot(q, a.FromPath);
    if (!rest.empty()) q = joinSlot(q, rest);
    if (nilPtrHop(c, q)) return true;
  }
  return false;
}

bool definitePointee(const replaySets& sets, const qv::ChanOp& s) {
  if (s.Path.empty() || sets.repointed.empty()) return false;
  // The re-pointings of s's path or of a path above it: the latest decides.
  const std::pair<std::size_t, bool>* last = nullptr;
  auto look = [&](std::string path) {
    auto it = sets.repointed.find({s.Param, std::move(path)});
    if (it != sets.repointed.end() && (last == nullptr || it->second.first > last->first)) last = &it->second;
  };
  for (std::size_t j = 1; j < s.Path.size(); ++j) {
    if (s.Path[j] == '.') look(s.Path.substr(0, j));
  }
  look(s.Path);
  return last != nullptr && !last->second;
}

bool yieldsEmpty(checker& c, const qv::Fn* fn, int param, const std::string& path, const std::string& t) {
  if (fn == nullptr) return false;
  for (const qv::GuardRet& g : fn->sum().RetGuards) {
    if (!g.Live && g.Param == param && g.Path == path) return slotVacant(c, t);
  }
  return false;
}

bool replayOpens(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
                 const replaySets& sets) {
  bool result = false;
  const std::vector<qv::ChanOp> ops = fn->sum().ChanOps;
  for (const qv::ChanOp& o : ops) {
    if (o.Kind != 3) continue;
    const slot at = closeArgPath(c, pos, o.Param, o.Path, recv, args);
    if (!at.ok) continue;
    const std::string t = chase(c, at.path);
    if (pinned(c, t)) c.error(pos, "le pointeur ne sort pas");
    // Refilled through one callee slot and spent through another: the
    // summary keeps its refills after all its spends, so whether the spend
    // took the old value (the second time) or the fresh one (leaving the
    // slot empty) is not known. Both are refused.
    auto by = sets.by.find(t);
    if (by != sets.by.end() && (by->second.first != o.Param || by->second.second != o.Path)) {
      c.error(pos, "garde déplacée");
    }
    const bool b = yieldsEmpty(c, fn, o.Param, o.Path, t);
    refillCands(c, t);
    clearEmptyPath(c, t);
    clearIncoming(c, t);
    markReplaced(c, t);
    noteSlot(c, t, false);
    if (b) result = true;
  }
  return result;
}

void applyOneRetarget(checker& c, qv::Pos pos, qv::Expr* recv, const std::vector<qv::Expr*>& args, bool clear,
                      int param, const std::string& path, int from, const std::string& fromPath, bool record) {
  qv::Expr* x = argAt(recv, args, param);
  qv::Expr* y = from < -1 ? nullptr : argAt(recv, args, from);
  if (x == nullptr || y == nullptr) return;
  const slot base = closeBase(c, x);
  if (!base.ok) return;
  const std::string dst = joinSlot(base.path, path);
  const auto* addr = qv::dyn<qv::Addr>(y);
  std::vector<std::string> headers;
  auto others = [&](const std::function<void(const std::string&)>& step) {
    for (const std::string& h : headers) {
      if (!h.empty() && h != dst) step(h);
    }
  };
  if (addr == nullptr || !fromPath.empty()) {
    const slot from = closeBase(c, y);
    if (!from.ok) return;
    const std::string src = joinSlot(from.path, fromPath);
    headers = aggregateHeaders(c, dst);
    if (clear) clearPathIncoming(c, dst);
    copyBindPath(c, dst, src);
    others([&](const std::string& h) { copyBindPath(c, h, dst); });
    if (record) {
      recordPointee(c, dst, src);
      others([&](const std::string& h) { recordPointee(c, h, src); });
    }
  } else {
    const std::string root = rootName(addr->X);
    const slot target = ptrSlot(addr->X);
    if (root.empty() || !target.ok) return;
    headers = aggregateHeaders(c, dst);
    if (clear) clearPathIncoming(c, dst);
    val v;
    v.local = true;
    v.ok = true;
    noteAddr(c, dst, root, target.path, pos, v, designate(c, addr->X));
    others([&](const std::string& h) { copyBindPath(c, h, dst); });
    if (record) {
      recordPointee(c, dst, target.path);
      others([&](const std::string& h) { recordPointee(c, h, target.path); });
    }
  }
  reseatAlias(c, dst);
}

}  // namespace check::own
