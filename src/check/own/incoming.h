// Channels a body reaches through its parameters: the slots that hold the
// caller's channels, where copies of them came from, and the uses of them
// that go into the function's summary.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check/checker.h"
#include "check/expr.h"
#include "check/names.h"
#include "check/own/paths.h"

namespace check::own {

// A channel that came in through a parameter, found under a copied value:
// its path relative to the value, and its origin.
struct chanUseAt {
  std::string rel;
  std::string origin;
};

// The receiver and each parameter, when the body starts: t as written,
// tt its typOf.
void noteChanParam(checker& c, const std::string& name, const qv::Type* t, const typ& tt);
void noteChanValue(checker& c, const std::string& name, const qv::Type* t, const typ& tt);
// Enters the channels under path (of type t) as incoming: the ones held by
// value, then the ones behind pointer fields.
void markIncoming(checker& c, const std::string& path, const typ& t);
void markPtrIncoming(checker& c, const std::string& path, strSet* walking, const typ& t);

// The name of the receiver (-1) or of a parameter of the current function,
// joined with a path below it; "" when there is no such parameter.
std::string paramPath(const checker& c, int param, const std::string& path);

// The incoming channels under a value about to be copied out of src.
std::vector<chanUseAt> snapshotUses(checker& c, const std::string& src, const typ& t);
// The slot, rooted at a parameter, a channel held at path came in through.
std::optional<std::string> originOf(const checker& c, const std::string& path);

// Forgets that path, and every slot below it, held an incoming channel.
void clearIncoming(checker& c, const std::string& path);
void clearIncomingExpr(checker& c, const qv::Expr* target);
// A pointer stored at path: only path and what lies below it stop holding
// incoming channels, never what the old or the new pointee holds.
void clearStoredIncoming(checker& c, const std::string& path);

// A send, receive or for-in on the channel x designates.
void noteIncomingUse(checker& c, const qv::Expr* x);
// A guard value sent on a channel or port: the incoming channels it holds
// are used.
void noteIncomingFields(checker& c, qv::Expr* x, const typ& t);
// A callee's use, mapped to the caller slot path.
void forwardUse(checker& c, const std::string& path);

bool noteOriginUses(checker& c, const std::string& path);
void noteUsePath(checker& c, const std::string& path);
bool noteIndexUse(checker& c, const std::string& path);
bool indexReplaced(const checker& c, const std::string& path, const std::string& full);
void noteIfIncoming(checker& c, const std::string& p);
// Records that the body uses what the caller holds at param.path.
void noteParamUse(checker& c, int param, const std::string& path);
// A bare use of a parameter of type pointer to channel.
bool chanParamUse(checker& c, const std::string& path);

}  // namespace check::own
