// Ports a callee leaves linked to the channel a pointer parameter points
// to: noted in the callee as its returns and stores happen, kept in the
// summary, and linked at each call to the caller's channel for that
// parameter.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/checker.h"
#include "check/expr.h"

namespace check::own {

// The label a port gets when it is linked to the channel the argument x
// (passed for a pointer-to-channel parameter) points to: "c:v" for a local
// channel v, "b:p" for the pointer parameter p, "?" when not known.
std::string chanArgOwner(const checker& c, const qv::Expr* x);
// The label of the port at x, a call's result or a place below one, when
// the callee linked it to one of its channel parameters.
std::optional<std::string> callLinkOwner(checker& c, const qv::Expr* x);
// A port with label was stored at path: below a pointer parameter or the
// receiver, a link to a channel parameter is kept for the summary.
void noteStoredLink(checker& c, const std::string& path, const std::string& label);
// A return gives a port with label at path below the result.
void noteRetLink(checker& c, const std::string& path, const std::string& label);
// The links of the body, for the summary.
std::vector<qv::PortLink> bodyLinks(const checker& c);
// At a call of fn: the ports it stores into its arguments are linked to
// the caller's channels; with no recv, those it stores into its receiver
// are left out.
void linkArgs(checker& c, qv::Pos pos, const qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args);

}  // namespace check::own
