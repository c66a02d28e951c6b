// Port methods: send on an entree, receive on a sortie.
#pragma once

#include "check/expr.h"
#include "check/own/port_owner.h"

namespace check::own {

// A method call whose receiver has a port type; recv is its value.
val portMeth(checker& c, qv::MethCall* x, bool want, const val& recv);

// The ports inside v (of type t), sent through ch, may not outlive their
// channels there.
void portSend(checker& c, qv::Pos pos, qv::Expr* ch, qv::Expr* v, const typ& t);
// x is linked to some channel.
bool portLinked(checker& c, qv::Expr* x);
// The depth of the channel that x sends into, and whether it is unknown.
struct chanAt {
  int depth = 0;
  bool undetermined = true;
};
chanAt chanPlace(checker& c, qv::Expr* x);

}  // namespace check::own
