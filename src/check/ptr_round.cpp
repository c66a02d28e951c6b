#include "check/ptr_round.h"

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "check/own/ownership.h"
#include "msg/msg.h"

namespace check {

namespace {

// Each nested loop may check its body once more inside every check of the
// loops around it; past this many extra rounds in one body the rest are
// left to the loop rule's one check.
constexpr int kMaxPtrRounds = 64;

}  // namespace

ptrRoundStart startPtrRound(const checker& c) { return {c.st.binds.alsoAll(), c.errors.size()}; }

void ptrRound(checker& c, const std::function<void()>& check, const ptrRoundStart& start) {
  // Quiet rounds report nothing, and a round checked again checks its
  // inner loops once.
  qv::Fn* fn = c.st.curFn;
  if (fn == nullptr || c.st.quiet > 0 || c.st.ptrRound) return;
  if (bindMap::alsoTable::same(c.st.binds.alsoAll(), start.held)) return;
  if (c.st.ptrRounds >= kMaxPtrRounds) return;
  ++c.st.ptrRounds;
  std::optional<qv::Summary> sum;
  if (fn->Sum != nullptr) sum = *fn->Sum;
  const std::size_t errorsAt = c.errors.size(), warnsAt = c.warns.size();
  fnState behind = c.st;
  c.st.ptrRound = true;
  c.lastPath = {};
  own::inLoop(c, check);
  // The reports the rule gives in the next round; the others the first
  // check gave already, or are not the rule's.
  const std::string key = msg::Fmt("pointeur mutable");
  std::set<std::tuple<int, int>> seen;
  for (std::size_t i = start.errors; i < errorsAt; ++i) {
    if (c.errors[i].Msg == key) seen.emplace(c.errors[i].Line, c.errors[i].Col);
  }
  std::vector<qv::Error> later;
  for (std::size_t i = errorsAt; i < c.errors.size(); ++i) {
    qv::Error& e = c.errors[i];
    if (e.Msg == key && e.Path == c.curPath && seen.emplace(e.Line, e.Col).second) later.push_back(std::move(e));
  }
  c.errors.resize(errorsAt);
  c.warns.resize(warnsAt);
  // Each goes where the same report of the written-out rounds would:
  // before the first report of the loop that comes after it in the file.
  for (qv::Error& e : later) {
    auto at = std::find_if(c.errors.begin() + static_cast<std::ptrdiff_t>(start.errors), c.errors.end(),
                           [&e](const qv::Error& x) {
                             return x.Path == e.Path && std::tie(x.Line, x.Col) > std::tie(e.Line, e.Col);
                           });
    c.errors.insert(at, std::move(e));
  }
  if (sum) *fn->Sum = std::move(*sum);
  // What the round read stays read; the rest of its state goes, but for
  // the pointers and writes it leaves for the rule.
  bindMap after = std::move(c.st.binds);
  behind.reads = std::move(c.st.reads);
  behind.implLists = std::move(c.st.implLists);
  behind.nestedLits = c.st.nestedLits;
  behind.nestedLives = c.st.nestedLives;
  behind.nestedBinds = c.st.nestedBinds;
  behind.ptrRounds = c.st.ptrRounds;
  c.st = std::move(behind);
  c.st.binds = bindMap::joined(c.st.binds.all(), {&c.st.binds, &after});
  c.lastPath = {};
}

}  // namespace check
