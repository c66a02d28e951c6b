// The hooks of the body checker that the expression and call checks reach,
// in the form they have until the escape, sink, interface and thread
// checks fill them in. Each records nothing and answers "nothing known", so
// a call site or an expression checks as plain typed code.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/expr.h"

namespace check {

// Call sites.
void applySinks(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
                const std::vector<val>& vals);

// The concrete value an interface slot is known to hold.
std::optional<ifaceHold> heldIface(checker& c, const qv::Expr* x);

// Places of selected fields.
std::optional<place> bindEscape(checker& c, const std::string& path);
// The parameter whose pointers flowed into x.
std::optional<int> flowOf(checker& c, const qv::Expr* x);
// The storage check of one element put into a literal.
void litElem(checker& c, qv::Pos pos, qv::Expr* x, const val& v, const val& fitted);

// Arguments: a channel lent to a thread.
void borrowChan(checker& c, qv::Expr* x, qv::Pos pos);

// Channel sends.
// Holds the channel x designates while a send's argument is checked; its
// chased path, "" when nothing is held.
std::string hold(checker& c, qv::Expr* x);

// Threads.
// What the operand x may hand to a thread through a parameter of type t.
void threadArg(checker& c, qv::Expr* x, const qv::Type* t);

}  // namespace check
