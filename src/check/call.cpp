#include "check/call.h"

namespace check {

// Placeholder until calls are checked.
val call(checker&, qv::Call*, bool) { return {}; }
val meth(checker&, qv::MethCall*, bool) { return {}; }

}  // namespace check
