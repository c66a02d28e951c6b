/*
 * Turns the slot states at the end of a body into its summary: the parameter channels it moves and
 * those it refills. Stores in the body enter refilled slots in replaced and ownFilled. At the end
 * noteFinalMoves reads the spent slots and adds the moves made by returned values, and noteOpens
 * reports refilled slots that still hold a channel. Moves belong before opens, as noteOpen passes
 * over a slot entered as moved. Slots are named by parameter index, with -1 for the receiver, and
 * a field path.
 */
#include "check/own/finals.h"

#include <algorithm>

#include "check/foreign.h"
#include "check/own/cands.h"
#include "check/own/ownership.h"
#include "check/own/slots.h"

namespace check::own {

namespace {

bool chanTyp(const typ& t) {
  return t.name == "chan" && t.args.size() == 1 && !t.ptr && t.named() && !t.iface;
}

bool guardStruct(const checker& c, const typ& t) {
  if (t.ptr || !t.named() || t.iface || t.name.empty() || t.name == "chan") return false;
  return guardMark(c.pkg, t.name).has_value();
}

bool dead(int s) { return s == stateSpent || s == stateMaybeSpent || s == stateEmpty; }

bool under(const std::string& k, const std::string& base) {
  // Strictly below: a.b.c is under a.b, but a.b itself and a.bc are not. The size test comes
  // first, so the index stays in range.
  return k.size() > base.size() && k[base.size()] == '.' && k.compare(0, base.size(), base) == 0;
}

bool isReplaced(const checker& c, const std::string& k) {
  auto it = c.st.replaced.find(k);
  // An entry that holds false counts as not replaced.
  return it != c.st.replaced.end() && it->second;
}

const qv::Type* paramType(const qv::Fn* fn, int param) {
  if (fn == nullptr) return nullptr;
  if (param == -1) return fn->Recv != nullptr ? fn->Recv->Type : nullptr;
  // Other negative numbers and indexes past the last parameter give no type.
  if (param < 0 || static_cast<std::size_t>(param) >= fn->Params.size()) return nullptr;
  return fn->Params[param].Type;
}

std::string paramName(const qv::Fn* fn, int param) {
  if (fn == nullptr) return {};
  if (param == -1) return fn->Recv != nullptr ? fn->Recv->Name : std::string();
  if (param < 0 || static_cast<std::size_t>(param) >= fn->Params.size()) return {};
  return fn->Params[param].Name;
}

}  // namespace

void noteReplaced(checker& c, const qv::Expr* target, const std::string& src, bool hasSrc, const typ& t) {
  slot cur = guardPath(c, target);
  // A target that is no guard path may still be a pointer slot.
  if (!cur.ok) cur = ptrSlot(target);
  if (!cur.ok) return;
  if (chanTyp(t) || guardStruct(c, t)) noteOwnFill(c, cur.path, dropsChan(c, t));
  if (guardStruct(c, t)) {
    // A guard struct holds no channel of its own to mark, but its refill
    // still goes to the caller as an open.
    markReplaced(c, cur.path);
  }
  if (chanTyp(t)) {
    markReplaced(c, cur.path);
    markOwnedReplaced(c, cur.path);
    return;
  }
  std::vector<std::string> fields;
  eachChanField(c, cur.path, t, [&fields](const std::string& f) { fields.push_back(f); });
  for (const std::string& f : fields) {
    markReplaced(c, f);
    // Without a source path nothing is known of where the field's channel came from, so it gets
    // the first mark alone.
    if (!hasSrc || src.empty() || f.size() <= cur.path.size() + 1) continue;
    // A field whose source carries an origin or is empty is refilled, but
    // not with a channel of the function's own.
    const std::string rel = f.substr(cur.path.size() + 1);
    // For target p, source q and field p.in.ch, the origin is looked up under q.in.ch.
    if (freshField(c, src + "." + rel)) markOwnedReplaced(c, f);
  }
}

void noteOwnFill(checker& c, const std::string& p, bool released) {
  if (p.empty()) return;
  auto [root, rest] = splitSlot(chase(c, p));
  const std::optional<int> param = carrierSlot(c, root, rest);
  if (!param) return;
  int spends = 0;
  for (const qv::ChanOp& op : c.st.ops) {
    if (op.Kind == 1 && op.Param == *param && op.Path == rest) ++spends;
  }
  // When the stored type holds a channel, one earlier move of the slot is set aside. With one move
  // in ops the slot still counts as filled by the function; with two it does not.
  if (released && spends > 0) --spends;
  // The key is the index, a colon and the path, as in 0:in.ch; noteFinalMoves must build it the
  // same way.
  if (spends == 0) c.st.ownFilled.emplace(std::to_string(*param) + ":" + rest, true);
}

void markReplaced(checker& c, const std::string& p) {
  if (p.empty()) return;
  const std::string ch = chase(c, p);
  std::string canon = ch;
  // The index form of the chased path wins over that of the path as written; with neither, the
  // chased path itself is the key.
  if (const std::optional<std::string> a = indexCanon(c, ch)) {
    canon = *a;
  } else if (const std::optional<std::string> b = indexCanon(c, p)) {
    canon = *b;
  }
  bool param = indexSlot(c, canon).ok;
  if (!param) {
    auto [root, rest] = splitSlot(canon);
    param = carrierSlot(c, root, rest).ok;
  }
  // A slot that leads to no parameter is dropped here: refilling a local is nothing the caller
  // sees.
  if (param && !canon.empty()) c.st.replaced[canon] = true;
}

void markOwnedReplaced(checker& c, const std::string& p) {
  if (p.empty()) return;
  const std::string ch = chase(c, p);
  auto [root, rest] = splitSlot(ch);
  if (ownedSlot(c, root, rest) && !ch.empty()) c.st.replaced[ch] = true;
}

bool freshField(checker& c, const std::string& p) {
  return fieldOrigins(c, p).empty() && guardAt(c, p) != stateEmpty;
}

void noteFinalMoves(checker& c) {
  qv::Fn* fn = c.st.curFn;
  if (fn == nullptr) return;
  // A copy in key order: the passes below read the states while the
  // summary grows.
  const std::vector<std::pair<std::string, int>> states(c.st.guardState.begin(), c.st.guardState.end());
  for (const auto& [k, s] : states) {
    // An empty slot is no move: there was no channel in it to give away.
    if (s != stateSpent && s != stateMaybeSpent) continue;
    if (k.find_first_of("*[") != std::string::npos) continue;
    // The state is read again, and one whose stamp no longer holds is passed over.
    if (guardAt(c, k) != s || markUnkept(c, k)) continue;
    const auto [root, rest] = splitSlot(k);
    const std::optional<int> param = carrierSlot(c, root, rest);
    if (!param) continue;
    if (carrierSuperseded(c, k, *param, rest)) {
      // The channel now in the slot is not the caller's.
      const std::string& path = rest;  // a structured binding is not captured
      // A plain close recorded for the slot therefore goes as well, while entries that also record
      // a move or an open stay.
      std::erase_if(fn->sum(c.arena).ChanCloses, [&](const qv::ChanClose& cl) {
        return cl.Param == *param && cl.Path == path && !cl.Move && !cl.Open;
      });
      continue;
    }
    noteMove(c, *param, rest, s == stateMaybeSpent);
  }
  // Every move of what the caller left in a parameter slot uses it: the
  // caller must still hold it, as for a second move written in the caller.
  for (const qv::ChanOp& op : c.st.ops) {
    // Slots the function filled itself are left out: what moves from them is not what the caller
    // passed in.
    if (op.Kind != 1 || c.st.ownFilled.contains(std::to_string(op.Param) + ":" + op.Path)) continue;
    noteParamUse(c, op.Param, op.Path);
  }
  pruneMoves(c);
  noteYieldMoves(c);
}

bool markUnkept(const checker& c, const std::string& k) {
  auto st = c.st.stateStamp.find(k);
  if (st == c.st.stateStamp.end()) return false;
  // With no re-pointings the sum below would be 0, so the test comes down to this.
  if (c.st.reseats.empty()) return st->second > 0;
  // Adds up the re-pointings of the slot and of every prefix. For p.a.ch with stamp 2 and a single
  // re-pointing, of p.a, the sum is 1 and the state no longer holds.
  int sum = 0;
  std::string p = k;
  for (;;) {
    if (auto it = c.st.reseats.find(p); it != c.st.reseats.end()) sum += it->second;
    const std::size_t dot = p.rfind('.');
    if (dot == std::string::npos || dot == 0) break;
    p.resize(dot);
  }
  return sum < st->second;
}

bool carrierSuperseded(checker& c, const std::string& k, int param, const std::string& rest) {
  if (c.st.retargets.empty()) return false;
  bool found = false;
  for (std::string p = k;;) {
    // Looks at proper prefixes alone: for p.in.ch these are p.in and p. Without a re-pointed one
    // the slot is still the caller's.
    const std::size_t dot = p.rfind('.');
    if (dot == std::string::npos || dot == 0) break;
    p.resize(dot);
    if (c.st.retargets.contains(p)) {
      found = true;
      break;
    }
  }
  if (!found) return false;
  const std::vector<chanOrigin> origins = publishedOrigins(c, k);
  // With no known origin the channel is still taken for the caller's, so its move is reported and
  // not lost.
  if (origins.empty()) return false;
  // One origin that matches the parameter slot is enough to keep the channel the caller's.
  return std::none_of(origins.begin(), origins.end(),
                      [&](const chanOrigin& o) { return o.Param == param && o.Path == rest; });
}

std::vector<chanOrigin> publishedOrigins(const checker& c, const std::string& p) {
  if (c.st.chanFrom.empty()) return {};
  if (auto it = c.st.chanFrom.find(p); it != c.st.chanFrom.end()) return it->second;
  if (const std::string ch = chase(c, p); ch != p) {
    if (auto it = c.st.chanFrom.find(ch); it != c.st.chanFrom.end()) return it->second;
  }
  return {};
}

void noteYieldMoves(checker& c) {
  const std::vector<guardYield> yields = c.st.yields;
  for (const guardYield& y : yields) {
    // The fresh channel the body put into the slot leaves with the return.
    if (y.Replaced) {
      noteMove(c, y.Param, y.Path, false);
      continue;
    }
    const qv::Fn* fn = c.st.curFn;
    if (fn == nullptr) return;
    // Read in every turn, as noteMove may have added an entry for an earlier yield: a slot yielded
    // twice then gets one move here.
    const std::vector<qv::ChanClose>& closes = fn->sum().ChanCloses;
    const bool closed = std::any_of(closes.begin(), closes.end(), [&](const qv::ChanClose& cl) {
      return cl.Param == y.Param && cl.Path == y.Path;
    });
    if (closed) continue;
    // A refilled slot that still holds a channel is left to be reported as an open, unless the
    // parameter carries the channel by value with no pointer on the way.
    if (openedAfter(c, y.Param, y.Path) && !ownedYield(c, y.Param, y.Path)) continue;
    noteMove(c, y.Param, y.Path, false);
  }
}

std::string yieldKey(const checker& c, int param, const std::string& path) {
  const std::string name = paramName(c.st.curFn, param);
  if (name.empty()) return {};
  // Chased, because field paths are entered in replaced in that form.
  return chase(c, joinSlot(name, path));
}

bool openedAfter(const checker& c, int param, const std::string& path) {
  const std::string k = yieldKey(c, param, path);
  return !k.empty() && isReplaced(c, k) && !replacedBlocked(c, k);
}

bool ownedYield(const checker& c, int param, const std::string& path) {
  const std::string name = paramName(c.st.curFn, param);
  if (name.empty() || pathCrossesPtr(c, name, path)) return false;
  return valueChanCarrier(c, paramType(c.st.curFn, param));
}

void noteMove(checker& c, int param, const std::string& path, bool maybe) {
  qv::Fn* fn = c.st.curFn;
  if (fn == nullptr) return;
  addMoveOp(c, param, path, maybe);
  for (qv::ChanClose& cl : fn->sum(c.arena).ChanCloses) {
    if (cl.Param != param || cl.Path != path) continue;
    cl.Move = true;
    // Maybe is raised but not lowered: a certain move after a possible one leaves it set.
    if (maybe) cl.Maybe = true;
    return;
  }
  fn->sum(c.arena).ChanCloses.push_back({param, path, true, maybe, false});
}

void noteOpens(checker& c) {
  if (c.st.curFn == nullptr) return;
  std::vector<std::string> keys;
  for (const auto& [k, on] : c.st.replaced) {
    if (on) keys.push_back(k);
  }
  for (const std::string& k : keys) {
    // A slot refilled and then spent or emptied again has no channel to hand back.
    if (replacedBlocked(c, k)) continue;
    // Tried in turn: the index form of the key, that of its chased path, then the parameter field
    // of the key and of the chased path. The first that fits ends the search, so an entry is
    // reported once.
    if (noteIndexOpen(c, k)) continue;
    const std::string ch = chase(c, k);
    if (ch != k && noteIndexOpen(c, ch)) continue;
    {
      auto [root, rest] = splitSlot(k);
      if (std::optional<int> p = carrierSlot(c, root, rest)) {
        noteOpen(c, *p, rest);
        continue;
      }
    }
    auto [root, rest] = splitSlot(ch);
    if (std::optional<int> p = carrierSlot(c, root, rest)) noteOpen(c, *p, rest);
  }
}

bool replacedBlocked(const checker& c, const std::string& k) {
  if (dead(guardAt(c, k))) return true;
  const std::string ch = chase(c, k);
  return ch != k && dead(guardAt(c, ch));
}

bool noteIndexOpen(checker& c, const std::string& p) {
  const indexAt e = indexSlot(c, p);
  if (!e.ok) return false;
  noteOpen(c, e.idx, e.tail);
  return true;
}

void noteOpen(checker& c, int param, const std::string& path) {
  qv::Fn* fn = c.st.curFn;
  if (fn == nullptr) return;
  qv::ChanOp op;
  op.Kind = 3;
  op.Param = param;
  op.Path = path;
  for (qv::ChanClose& cl : fn->sum(c.arena).ChanCloses) {
    if (cl.Param != param || cl.Path != path) continue;
    if (cl.Move) return;  // reported as moved, not opened
    // A slot closed and then refilled keeps its close entry and gains the open mark.
    cl.Open = true;
    c.st.ops.push_back(std::move(op));
    return;
  }
  fn->sum(c.arena).ChanCloses.push_back({param, path, false, false, true});
  c.st.ops.push_back(std::move(op));
}

void markMoved(checker& c, const std::string& p, bool maybe) {
  // A possible move does not weaken a certain one: a slot already spent stays spent.
  const int s = maybe && guardAt(c, p) != stateSpent ? stateMaybeSpent : stateSpent;
  setGuard(c, p, s);
  if (const std::string ch = chase(c, p); ch != p && guardAt(c, ch) != stateSpent) setGuard(c, ch, s);
  spendCands(c, p);
}

void clearEmptyPath(checker& c, const std::string& p) {
  if (c.st.guardState.empty() || p.empty()) return;
  std::vector<std::string> bases{p};
  if (const std::string ch = chase(c, p); ch != p) bases.push_back(ch);
  std::vector<std::string> gone;
  for (const std::string& base : bases) {
    for (const auto& [k, s] : c.st.guardState) {
      if (!dead(s)) continue;  // frozen slots stay frozen
      // Keys are compared as written and chased, so another name for the same slot is cleared too.
      const std::string ck = chase(c, k);
      if (k == base || ck == base || under(k, base) || under(ck, base)) gone.push_back(k);
    }
  }
  // Erased after the scan, which a removal would upset. A key listed once per base is erased
  // twice, the second time without effect.
  for (const std::string& k : gone) {
    noteTouch(c, k);
    c.st.guardState.erase(k);
    // The stamp goes with the state, since markUnkept reads the stamp without asking whether a
    // state is left.
    c.st.stateStamp.erase(k);
  }
}

}  // namespace check::own
