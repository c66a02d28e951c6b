/*
 * Checks alternative flows from one saved state and folds their results pairwise into a single
 * join, eachAlternative adding the removal of repeated reports once eachFlow has run them.
 */
#include "check/alternatives.h"

#include <algorithm>
#include <utility>

#include "check/flow.h"
#include "check/own/retarget_join.h"

namespace check {

namespace {

bool sameError(const qv::Error& a, const qv::Error& b) {
  return a.Path == b.Path && a.Line == b.Line && a.Col == b.Col && a.Msg == b.Msg;
}

// The reports from `from` on that repeat an earlier one of the same range.
void dropRepeats(std::vector<qv::Error>& errors, std::size_t from) {
  // Compacts in place: entries from `from` up to kept are the distinct ones so far. A, B, A leaves
  // kept at 2 and the third is cut off; reports before `from` are neither compared nor moved.
  std::size_t kept = from;
  for (std::size_t i = from; i < errors.size(); ++i) {
    const auto first = errors.begin() + static_cast<std::ptrdiff_t>(from);
    const auto end = errors.begin() + static_cast<std::ptrdiff_t>(kept);
    if (std::any_of(first, end, [&](const qv::Error& e) { return sameError(e, errors[i]); })) continue;
    if (kept != i) errors[kept] = std::move(errors[i]);
    ++kept;
  }
  errors.resize(kept);
}

}  // namespace

void eachAlternative(checker& c, std::size_t n, const std::function<void(std::size_t)>& run) {
  const std::size_t reports = c.errors.size();
  eachFlow(c, n, run);
  dropRepeats(c.errors, reports);
}

void eachFlow(checker& c, std::size_t n, const std::function<void(std::size_t)>& run) {
  if (n == 0) return;
  if (n == 1) {
    run(0);
    return;
  }
  const flowTables pre = saveFlow(c);
  run(0);
  flowTables joined = takeFlow(c, pre);
  for (std::size_t i = 1; i < n; ++i) {
    putFlow(c, pre);
    run(i);
    const flowTables arm = takeFlow(c, pre);
    installFlow(c, joinTwoArms(pre, joined, arm, false, false));
    own::keepJoinRetargets(c, pre.retargets, joined.retargets, arm.retargets);
    // The join just installed becomes the left side of the next one; after the last alternative it
    // simply stays in the checker.
    if (i + 1 < n) joined = takeFlow(c, pre);
  }
}

}  // namespace check
