// Port methods: send on an entree, receive on a sortie.
#pragma once

#include "check/expr.h"

namespace check::own {

// A typ named entree or sortie with exactly one argument, held by value.
bool portTyp(const typ& t);

// A method call whose receiver has a port type; recv is its value.
val portMeth(checker& c, qv::MethCall* x, bool want, const val& recv);

}  // namespace check::own
