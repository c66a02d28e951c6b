// Channels: the creation chan[T](n) and the methods send and receive.
#pragma once

#include "check/expr.h"

namespace check {

val chanOpen(checker& c, qv::ChanOpen* x);
// A method call whose receiver is a channel or a pointer to one; recv is
// the receiver's value.
val chanMeth(checker& c, qv::MethCall* x, bool want, const val& recv);

// arg, the one sent argument of x whose checked value is v, adapted to elem
// and stored back in x; every fault is reported and gives a result whose
// value is not ok.
adapted sentValue(checker& c, qv::MethCall* x, qv::Expr* arg, const val& v, const typ& elem);

// The end of a send of value: the ports it carries go with it, and the
// call gives an error value.
val sentResult(checker& c, qv::MethCall* x, qv::Expr* value, const typ& elem);

// The arity check and the value-and-error pair of elem that a receive
// gives, on a channel or a port.
val receiveValue(checker& c, qv::MethCall* x, const typ& elem);

// The written type named "error" that send gives, at pos.
qv::Type* errorType(checker& c, qv::Pos pos);

}  // namespace check
