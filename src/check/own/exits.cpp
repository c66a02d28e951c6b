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

void noteOne(checker& c, const std::string& k, int s) {
  if (!exitState(s) || guardAt(c, k) != s || markUnkept(c, k)) return;
  if (k.find_first_of("*[") == std::string::npos) {
    const auto [root, rest] = splitSlot(k);
    // The channel now in the slot is not the caller's: what happened to it
    // is nothing the caller sees at this exit.
    if (const paramAt p = carrierSlot(c, root, rest); p && carrierSuperseded(c, k, p.index, rest)) return;
  }
  const int n = c.st.exitCount;
  auto [it, fresh] = c.st.exitStates.try_emplace(k, exitSlot{s, n, 1});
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

void noteRoot(checker& c, const std::string& name) {
  if (name.empty()) return;
  // Copied first: the queries below read the table the walk is over.
  std::vector<std::pair<std::string, int>> found;
  auto add = [&found](const std::string& k, int s) { found.emplace_back(k, s); };
  if (auto it = c.st.guardState.find(name); it != c.st.guardState.end()) add(it->first, it->second);
  for (const char* step : {".", "[", "*"}) eachUnder(c.st.guardState, name + step, add);
  for (const auto& [k, s] : found) noteOne(c, k, s);
}

}  // namespace

void noteExit(checker& c) {
  const qv::Fn* fn = c.st.curFn;
  if (fn == nullptr) return;
  ++c.st.exitCount;
  if (c.st.guardState.empty()) return;
  if (fn->Recv != nullptr) noteRoot(c, fn->Recv->Name);
  for (const qv::Param& p : fn->Params) noteRoot(c, p.Name);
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
