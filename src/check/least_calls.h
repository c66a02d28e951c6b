// The hooks of the body checker that the expression and call checks reach,
// in the form they have until the escape, sink, interface and thread
// checks fill them in. Each records nothing and answers "nothing known", so
// a call site or an expression checks as plain typed code.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/expr.h"

namespace check {

// Where taking the address of x points: the arena place and whether the
// storage belongs to the current call.
struct pointTo {
  int life = 0;
  int aref = -1;
  bool local = false;
};
pointTo pointAtFollow(checker& c, qv::Expr* x, int depth, const val& v);


}  // namespace check
