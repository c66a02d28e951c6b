#include "check/least_summary.h"

namespace check {

// Nothing is known to be rooted at the receiver yet.
bool fromMe(const checker&, const qv::Expr*) { return false; }
std::optional<std::string> recvField(const checker&, const qv::Expr*) { return std::nullopt; }
addrSplit addrBase(qv::Expr* x) { return {x, {}, false}; }
// Returned pointers are not followed into their slots yet.
void noteReturnBind(checker&, const std::string&) {}
bool noteReturnField(checker&, qv::Expr*) { return false; }
bool noteIndexReturn(checker&, qv::Expr*) { return false; }

// Call results are not followed to their sources yet.
qv::Expr* returnedSrc(checker&, qv::Expr*) { return nullptr; }
qv::Expr* fieldExpr(checker&, qv::Expr* x, const std::string&) { return x; }


}  // namespace check

namespace check::own {

// Copies returned by calls are not followed yet.
std::optional<copiedFrom> valueResult(checker&, const qv::Expr*) { return std::nullopt; }
// No pointer field is walked yet: every parameter counts as unchanged.
void eachPtrField(checker&, const std::string&, const std::string&, const typ&,
                  const std::function<void(const std::string&, const std::string&)>&) {}
// Paths are not cut yet: all head, no rest.
headRest splitHead(const std::string& path) { return {path, {}}; }

}  // namespace check::own
