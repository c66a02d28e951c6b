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
// expression; name names the callee in messages. callee, when known, is
// the function whose body receives them.
argsResult checkArgs(checker& c, qv::Pos pos, const std::string& name, std::vector<qv::Expr*>& args,
                     const std::vector<qv::Param>& params, const qv::Fn* callee = nullptr);

// The value of a call of fn whose arguments checked to vals; recv is the
// receiver's value, the empty value for a function, and ownRecv, when the
// call passed the receiver by address, that address's value. The value
// lives where the worst of fn's return sources says.
val finish(checker& c, const qv::Fn* fn, bool want, qv::Pos pos, const std::vector<val>& vals, const val& recv,
           const val* ownRecv = nullptr);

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
// A return of fn that gives its receiver (self) or the address of a field
// held by value in it (path): the receiver's own storage, not storage
// reached through it.
bool ownPath(const checker& c, const qv::Fn* fn, bool self, const std::string& path);
// Some return of the summary gives the receiver's storage.
inline bool retRecv(const qv::Summary& s) {
  if (s.RetRecv || s.RetWide) return true;
  for (const qv::RetSrc& r : s.RetSrcs) {
    if (r.Recv) return true;
  }
  return false;
}
// Some return of the summary gives an argument's, the receiver's or the
// caller's storage: the result is not only fresh storage.
inline bool retNamed(const qv::Summary& s) {
  if (s.RetEscapes || retRecv(s)) return true;
  for (const qv::RetSrc& r : s.RetSrcs) {
    if (r.Escapes) return true;
  }
  return false;
}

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
