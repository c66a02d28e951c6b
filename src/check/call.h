// Calls and method calls.
#pragma once

#include "check/expr.h"

namespace check {

// A call; want says whether its value is used.
val call(checker& c, qv::Call* x, bool want);
// A method call; want says whether its value is used.
val meth(checker& c, qv::MethCall* x, bool want);

}  // namespace check
