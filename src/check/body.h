// The function body driver and the small services every statement check
// uses: declaring receivers, parameters and loop variables, statement
// lists with the unreachable-code rule, on-demand checks of callees.
#pragma once

#include <string>
#include <vector>

#include "check/checker.h"
#include "check/places.h"

namespace check {

// Checks fn's body when it is due.
void checkBody(checker& c, qv::Fn* fn);
// Whether everything fn's last check read is as it was then: the summary
// versions of its callees and its own, and the implementers of the
// interfaces it called through. Such a body, checked again, would give
// what it gave, so a later run of the fixed point leaves it alone: when
// the answer is yes, the record's counters move on as its check would
// have moved them.
bool leaveAlone(checker& c, const qv::Fn* fn);
// Makes fn the current function and declares its receiver and parameters.
void prepare(checker& c, qv::Fn* fn);
// Declares a receiver (param false) or a parameter at the current depth;
// false when it was refused.
bool bind(checker& c, const std::string& name, qv::Pos pos, bool param, typ t);
// Declares a loop or select-arm variable; false when it was refused.
bool bindLoop(checker& c, const std::string& name, qv::Pos pos, typ t);

struct stmtsResult {
  std::vector<qv::Stmt*> kept;
  bool terminates = false;
};
stmtsResult stmts(checker& c, const std::vector<qv::Stmt*>& list);

// Checks fn's body now, in the middle of another one, so that its summary
// is there for a call to read.
void ensure(checker& c, qv::Fn* fn);

// A name that a variable may not take: a type parameter in scope, an
// import, a builtin type, a struct, an interface, a function or a method.
bool outer(const checker& c, const std::string& name);
// Records name's declaration depth as the current block depth.
void note(checker& c, const std::string& name);

qv::Pos stmtPos(const qv::Stmt* s);

}  // namespace check
