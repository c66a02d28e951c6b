// The ownership hooks that the expression and call checks reach, in the
// form they have until the escape, sink, interface and channel analyses
// fill them in. Each records nothing and answers "nothing known", so a
// call site or an expression checks as plain typed code.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/expr.h"

namespace check {

// Where taking the address of x points: the arena place and whether the
// storage belongs to the current call.
struct pointTo {
  int life = 0;
  int aref = -1;
  bool local = false;
};
pointTo pointAtFollow(checker& c, qv::Expr* x, int depth, const val& v);

// Call sites.
void portArgs(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args);
void portIface(checker& c, qv::Pos pos, qv::Expr* recv, const std::vector<qv::Expr*>& args);
void applySinks(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
                const std::vector<val>& vals);
// Whether the channel the call returns may be empty.
bool closeCalls(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args);

// Interface calls.
std::vector<qv::Fn*> ifaceImpls(checker& c, const std::string& iface, const qv::Sig& sig);
qv::Fn* ifaceEscape(checker& c, const std::string& iface, const qv::Sig& sig);
std::optional<ifaceHold> heldIface(checker& c, const qv::Expr* x);

// Places of selected fields.
std::optional<place> bindEscape(checker& c, const std::string& path);
// The parameter whose pointers flowed into x.
std::optional<int> flowOf(checker& c, const qv::Expr* x);
// The storage check of one element put into a literal.
void litElem(checker& c, qv::Pos pos, qv::Expr* x, const val& v, const val& fitted);

// Guards.
void touch(checker& c, qv::Expr* x, qv::Pos pos);
bool pointeeMoved(checker& c, const qv::Expr* x);
void noteGuardField(checker& c, qv::Select* x, val& v, const typ& field);
bool chanFieldDead(checker& c, qv::Expr* x, const typ& t);
void consume(checker& c, qv::Expr* x);

}  // namespace check
