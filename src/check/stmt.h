// Statements, blocks, loops and select; and the statements whose body is
// a call or a returned value: thread, defer and the value-and-error return.
#pragma once

#include <vector>

#include "check/expr.h"

namespace check {

// Checks one statement; true when no path falls through behind it.
bool stmt(checker& c, qv::Stmt* s);

struct blockResult {
  std::vector<qv::Stmt*> kept;
  bool terminates = false;
};
// Checks a list as a nested block; branch marks an if/else branch.
blockResult blockStmts(checker& c, const std::vector<qv::Stmt*>& list, bool branch);
void pushDepth(checker& c);
void popDepth(checker& c, bool branch);

// True when the return is an error exit: it returns an error for sure.
bool ret(checker& c, qv::Return* r);
// The checks and the return summary of x, whose value is v.
void retValue(checker& c, qv::Return* r, qv::Expr* x, const val& v);
bool forCond(checker& c, qv::ForStmt* s);
void forIn(checker& c, qv::ForIn* s);
bool selectStmt(checker& c, qv::SelectStmt* s);
bool selectArm(checker& c, qv::SelectArm* a);

void threadStmt(checker& c, qv::ThreadStmt* s);
void deferStmt(checker& c, qv::DeferStmt* s);
// A return of x, whose value is v, in a function with a value-and-error
// result.
void retPair(checker& c, qv::Return* r, qv::Expr* x, const val& v);
// The escape checks and the return summary of a returned value.
void retLife(checker& c, qv::Return* r, qv::Expr* x, const val& v);

}  // namespace check
