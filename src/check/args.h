// The call sequence shared by every call with a known callee: the
// arguments fitted to the parameters, the callee's summary applied at the
// call site, and the call's value; with calls through an import name and
// the report of a name that is not a function.
#pragma once

#include <string>
#include <vector>

#include "check/expr.h"

namespace check {

struct argsResult {
  bool ok = false;
  std::vector<val> vals;  // one per argument
};
// Checks args against params and replaces each argument by its fitted
// expression; name names the callee in messages.
argsResult checkArgs(checker& c, qv::Pos pos, const std::string& name, std::vector<qv::Expr*>& args,
                     const std::vector<qv::Param>& params);

// The value of a call of fn whose arguments checked to vals; recv is the
// receiver's value, the empty value for a function.
val finish(checker& c, const qv::Fn* fn, bool want, qv::Pos pos, const std::vector<val>& vals, const val& recv);

// The call steps after the node is annotated: the arguments, the callee's
// effects and the value. callNode is the Call or MethCall, recvX the
// receiver as written and recvPassed as passed (both null for a
// function); yieldEmpty is the node's mark.
val callSteps(checker& c, qv::Fn* fn, bool want, qv::Expr* callNode, qv::Pos pos, const std::string& name,
              std::vector<qv::Expr*>& args, qv::Expr* recvX, qv::Expr* recvPassed, val recv, bool& yieldEmpty);

// The receiver passed by an address the call inserted around recvX, and
// that address's value: the place of the storage it points into.
bool passedByAddr(const qv::Expr* recvX, const qv::Expr* recvPassed);
val addrOfRecv(checker& c, qv::Expr* recvX, const val& recv);
// fn returns its receiver or the address of a field held by value in it:
// the receiver's own storage, not storage reached through it.
bool ownStorage(const checker& c, const qv::Fn* fn);

// The receiver's value as finish takes it: for a method that returns its
// receiver's storage, the place of the receiver's root variable.
val recvPlace(const checker& c, const qv::Expr* recvX, const qv::Fn* fn, val recv);

// Reports a called name that is no function and no method.
void missing(checker& c, qv::Pos pos, const std::string& name);

// A call pkg.F(args) through an import name; recv is the import's value.
val pkgMeth(checker& c, qv::MethCall* x, bool want, const val& recv);

// Checks every argument for its own errors; the values are dropped, a
// value-and-error one with no report of its own.
void checkEach(checker& c, const std::vector<qv::Expr*>& args);

// A fresh temporary guard place for a guard that is not stored anywhere yet.
int tempGuardLife(checker& c);

}  // namespace check
