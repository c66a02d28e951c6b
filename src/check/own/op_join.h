// The merge of two lists of channel operations where control flow meets,
// and of the re-pointing counters of the two arms of an if.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "check/names.h"
#include "qv/ast.h"

namespace check::own {

// One list true of both ways: an operation of both stays definite, one of
// one way becomes Maybe, and every spend stays behind the re-pointings it
// was reached through. Two lists that begin with the same spends give
// those spends back, followed by the merge of the rest.
std::vector<qv::ChanOp> joinOps(const std::vector<qv::ChanOp>& a, const std::vector<qv::ChanOp>& b);
// A counter grows only by what both arms added.
strMap<int> joinReseat(const strMap<int>& pre, const strMap<int>& a,
                                      const strMap<int>& b);

}  // namespace check::own
