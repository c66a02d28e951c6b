// Parameter slots a body refilled, and the end-of-body passes that turn the
// final slot states, the refills and the returned channels into the
// function's spends and opens.
#pragma once

#include <string>
#include <vector>

#include "check/checker.h"
#include "check/expr.h"

namespace check::own {

// After a store into target (not of a call result that may be empty).
void noteReplaced(checker& c, const qv::Expr* target, const std::string& src, bool hasSrc, const typ& t);
void markReplaced(checker& c, const std::string& p);
// The body puts its own guard into slot p before any move of what the
// caller left there; released tells that the store released the slot
// first (one spend of it already recorded for this store).
void noteOwnFill(checker& c, const std::string& p, bool released);
void markOwnedReplaced(checker& c, const std::string& p);
// The channel at p is neither a copy of a known one nor empty.
bool freshField(checker& c, const std::string& p);

// The end-of-body passes, in this order.
void noteFinalMoves(checker& c);
void noteOpens(checker& c);

// A move of a parameter slot, into the operations and the closes.
void noteMove(checker& c, int param, const std::string& path, bool maybe);
void noteOpen(checker& c, int param, const std::string& path);
bool noteIndexOpen(checker& c, const std::string& p);
// The slot (or its chased slot) is spent, maybe spent or empty.
bool replacedBlocked(const checker& c, const std::string& k);

bool carrierSuperseded(checker& c, const std::string& k, int param, const std::string& rest);
std::vector<chanOrigin> publishedOrigins(const checker& c, const std::string& p);
bool markUnkept(const checker& c, const std::string& k);

void noteYieldMoves(checker& c);
bool openedAfter(const checker& c, int param, const std::string& path);
std::string yieldKey(const checker& c, int param, const std::string& path);
bool ownedYield(const checker& c, int param, const std::string& path);

// A callee's spend replayed on a caller slot.
void markMoved(checker& c, const std::string& p, bool maybe);
// A callee's refill replayed: the dead states at and under p go.
void clearEmptyPath(checker& c, const std::string& p);

}  // namespace check::own
