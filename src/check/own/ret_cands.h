// A call whose callee returns from several places: its result may be what
// any return gives. A pointer result, or the pointers inside a struct
// result, then keep every slot the returns designate as candidates, as
// after a merge; the last return's binding alone stays when every return
// designates the same slot.
#pragma once

#include <string>
#include <vector>

#include "check/checker.h"
#include "check/expr.h"

namespace check::own {

// The pointer result of call x (value v) was stored at key, bound as its
// last return gives: the other returns' slots join it as candidates.
void resultCands(checker& c, const std::string& key, qv::Expr* x, const val& v);
// The slot paths a struct result of call x copies, one per return that
// copies an argument or the receiver (the last return's first); empty for
// no call.
std::vector<std::string> copySources(checker& c, const qv::Expr* x);
// A struct result of call x was copied to dst from the last return's
// source: the pointers the other sources hold under them join as
// candidates.
void copyResultCands(checker& c, const std::string& dst, const qv::Expr* x);
// Some slot the pointer result of call x may designate, by any return of
// its callee, is moved or maybe moved.
bool resultSpent(checker& c, qv::Expr* x);

}  // namespace check::own
