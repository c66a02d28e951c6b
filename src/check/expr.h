// Expressions of a function body: the val record that describes a checked
// expression, the single entry expr, type adaptation and slot paths.
#pragma once

#include <string>

#include "check/checker.h"
#include "check/paths.h"
#include "check/places.h"

namespace check {

// What checking an expression found: its type and what the ownership
// rules need of the storage it denotes. The all-zero record (ok false)
// stands for an expression in error, already reported.
struct val {
  typ t;
  bool lvalue = false;  // addressable
  bool local = false;   // is or points into storage of the current call
  int life = 0;         // arena place: 0 none, -1 caller's storage, >0 a local arena or guard
  int aref = 0;         // the parameter whose storage it is: an index, -2 the receiver, -1 none
  std::uint64_t more = 0;  // further parameters whose storage it may be (ownerBit), beside aref
  bool pair = false;    // a value-and-error result still wanting `or return`
  bool noval = false;   // no value at all
  bool ok = false;
};

// Checks any expression whose value is used: a value-and-error result is
// reported at its call and goes on as its plain value.
val expr(checker& c, qv::Expr* x);
// The same, leaving a value-and-error result marked for the caller, which
// passes it on or reports it at its own position. An or return that
// yields no value is reported here, at its `or`.
val exprOrPair(checker& c, qv::Expr* x);
// The same, also leaving an or return that yields no value for the caller:
// for the places that report it themselves or drop the value unused.
val exprOrNone(checker& c, qv::Expr* x);
// The built-in len, for a package without a function of that name.
val builtinLen(checker& c, qv::Call* x);

// x's value made to fit the wanted type: x itself, or x under an inserted
// Addr or Box node. The caller stores the expression back in place of x.
struct adapted {
  qv::Expr* x = nullptr;
  val v;
  bool fits = false;
};
adapted adapt(checker& c, qv::Expr* x, const val& v, const typ& want);

// The plain slot path of a name, field or index expression.
struct slot {
  std::string path;
  bool ok = false;
};
slot ptrSlot(const qv::Expr* x);

}  // namespace check
