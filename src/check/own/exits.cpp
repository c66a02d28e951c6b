#include "check/own/exits.h"

#include <string>
#include <vector>

#include "check/own/finals.h"
#include "check/own/joins.h"
#include "check/own/ownership.h"
#include "check/own/paths.h"
#include "check/own/slots.h"

namespace check::own {

namespace {

// A state the end-of-body passes read: spent, maybe spent or empty.
bool exitState(int s) { return s == stateSpent || s == stateMaybeSpent || s == stateEmpty; }

struct exitTable {
  strMap<exitSlot>& states;
  int n;
};

void noteOne(checker& c, exitTable t, const std::string& k, int s, bool forced) {
  if (!exitState(s) || (!forced && (guardAt(c, k) != s || markUnkept(c, k)))) return;
  if (k.find_first_of("*[") == std::string::npos) {
    const auto [root, rest] = splitSlot(k);
    // The channel now in the slot is not the caller's: what happened to it
    // is nothing the caller sees at this exit.
    if (const paramAt p = carrierSlot(c, root, rest); p && carrierSuperseded(c, k, p.index, rest)) return;
  }
  const int n = t.n;
  auto [it, fresh] = t.states.try_emplace(k, exitSlot{s, n, 1});
  if (fresh) return;
  exitSlot& e = it->second;
  if (e.last == n) return;
  e.state = joinState(e.state, s);
  e.last = n;
  ++e.seen;
}

// The keys of guardState that begin with prefix, in key order.
template <class F>
void eachUnder(const strMap<int>& m, const std::string& prefix, F&& f) {
  for (auto it = m.lower_bound(prefix); it != m.end() && it->first.starts_with(prefix); ++it) f(it->first, it->second);
}

bool rootedAt(const std::string& k, const std::string& name) {
  if (!k.starts_with(name)) return false;
  return k.size() == name.size() || k[name.size()] == '.' || k[name.size()] == '[' || k[name.size()] == '*';
}

void noteRoot(checker& c, exitTable t, const std::string& name, const strMap<int>* over) {
  if (name.empty()) return;
  // Copied first: the queries below read the table the walk is over.
  std::vector<std::pair<std::string, int>> found;
  auto add = [&found](const std::string& k, int s) { found.emplace_back(k, s); };
  if (auto it = c.st.guardState.find(name); it != c.st.guardState.end()) add(it->first, it->second);
  for (const char* step : {".", "[", "*"}) eachUnder(c.st.guardState, name + step, add);
  for (const auto& [k, s] : found) {
    if (over == nullptr || !over->contains(k)) noteOne(c, t, k, s, false);
  }
  if (over == nullptr) return;
  for (const auto& [k, s] : *over) {
    if (!rootedAt(k, name)) continue;
    // A spend the slot's own state already holds is no weaker for it.
    const int own = guardAt(c, k);
    noteOne(c, t, k, own == stateSpent ? stateSpent : s, true);
  }
}

void noteAll(checker& c, exitTable t, const strMap<int>* over) {
  const qv::Fn* fn = c.st.curFn;
  if (c.st.guardState.empty() && (over == nullptr || over->empty())) return;
  if (fn->Recv != nullptr) noteRoot(c, t, fn->Recv->Name, over);
  for (const qv::Param& p : fn->Params) noteRoot(c, t, p.Name, over);
}

}  // namespace

void noteExit(checker& c) {
  if (c.st.curFn == nullptr) return;
  ++c.st.exitCount;
  noteAll(c, {c.st.exitStates, c.st.exitCount}, nullptr);
}

void noteErrExit(checker& c, const strMap<int>* over) {
  if (c.st.curFn == nullptr) return;
  ++c.st.errCount;
  noteAll(c, {c.st.errStates, c.st.errCount}, over);
}

void noteErrSpends(checker& c) {
  qv::Fn* fn = c.st.curFn;
  if (fn == nullptr || c.st.errCount == 0) return;
  std::vector<qv::ChanOp>& out = fn->sum(c.arena).ErrSpends;
  const int n = c.st.errCount;
  for (const auto& [k, e] : c.st.errStates) {
    if (e.state != stateSpent && e.state != stateMaybeSpent) continue;
    if (k.find_first_of("*[") != std::string::npos) continue;
    // Spent on every successful exit too: the caller takes it from ChanOps.
    if (guardAt(c, k) == stateSpent) continue;
    const auto [root, rest] = splitSlot(k);
    const paramAt p = carrierSlot(c, root, rest);
    if (!p) continue;
    qv::ChanOp op;
    op.Kind = 1;
    op.Param = p.index;
    op.Path = rest;
    op.Maybe = e.state == stateMaybeSpent || e.seen != n;
    out.push_back(std::move(op));
  }
}

void joinExits(checker& c) {
  if (c.st.curFn == nullptr || c.st.exitCount == 0) return;
  noteExit(c);
  const int n = c.st.exitCount;
  for (const auto& [k, e] : c.st.exitStates) {
    // An exit that did not record the slot left it without a state.
    const int s = e.seen == n ? e.state : joinState(e.state, 0);
    if (guardAt(c, k) != s) setGuard(c, k, s);
  }
}

}  // namespace check::own
