// The write marks of a body's summary: the receiver and the parameters a
// body writes through, by a store below them or by handing them to a
// callee that writes through what it is given.
#pragma once

#include <string>
#include <vector>

#include "check/checker.h"

namespace check {

// The summary a call reads of fn: the last complete one while fn's check
// is under way (a call cycle), so that the marks grow from nothing.
const qv::Summary& callSummary(const checker& c, const qv::Fn* fn);
// An assignment to target writes through the receiver or the parameter at
// its root, unless it only re-points a pointer receiver or parameter.
void noteStore(checker& c, const qv::Expr* target);
// A call writes through what it hands to a callee that writes through its
// pointer receiver or pointer parameter.
void noteCallWrites(checker& c, const qv::Fn* fn, const qv::Expr* recvPassed, const std::vector<qv::Expr*>& args);
// Whether the callee's summary marks a write through its pointer receiver
// (idx -1) or its pointer parameter idx.
bool writesThrough(const checker& c, const qv::Fn* fn, int idx);

// The parts below what the callee's pointer receiver (idx -1) or pointer
// parameter idx points at that its marks write, as paths to add to what
// the caller gave ("" the whole).
std::vector<std::string> writtenParts(const checker& c, const qv::Fn* fn, int idx);

// A pointer a call writes through, as the caller names it: the field of
// the argument or receiver the callee's mark gives. under: through any
// pointer at or below it.
struct writtenAt {
  qv::Expr* ptr = nullptr;
  bool under = false;
};
// The pointers held below its receiver and parameters that the callee
// writes through, in the order of its marks.
std::vector<writtenAt> writtenBelow(checker& c, const qv::Fn* fn, const qv::Expr* recvPassed,
                                    const std::vector<qv::Expr*>& args);

}  // namespace check
