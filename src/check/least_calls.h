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

// The concrete value an interface slot is known to hold.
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
// x designates a guard place of its own (a variable, a field, an element).
bool guardPlace(checker& c, const qv::Expr* x);
// The channel x designates is empty or moved, or lies behind a nil pointer.
bool vacantChan(checker& c, const qv::Expr* x);
// One of the targets a re-pointed pointer on the path may have is vacant.
bool altVacant(checker& c, const std::string& path);

// Arguments: a channel lent to a thread, literal arguments.
void borrowChan(checker& c, qv::Expr* x, qv::Pos pos);
void noteLitArg(checker& c, qv::Expr* x, const typ& t);

// Channel and port sends.
// Holds the channel x designates while a send's argument is checked; its
// chased path, "" when nothing is held.
std::string hold(checker& c, qv::Expr* x);
// Records the channels that came in through parameters under a sent guard.
void noteIncomingFields(checker& c, qv::Expr* x, const typ& t);
// The depth of the channel that x sends into, and whether it is unknown.
struct chanAt {
  int depth = 0;
  bool undetermined = true;
};
chanAt chanPlace(checker& c, qv::Expr* x);
// x is linked to some channel.
bool portLinked(checker& c, qv::Expr* x);
// The ports inside v (of type t), sent through ch, may not outlive their
// channels there.
void portSend(checker& c, qv::Pos pos, qv::Expr* ch, qv::Expr* v, const typ& t);
// The owner label of the port x designates; "" when none is known.
std::string sourceOwner(checker& c, const qv::Expr* x);

// Threads and defers.
// What the operand x may hand to a thread through a parameter of type t.
void threadArg(checker& c, qv::Expr* x, const qv::Type* t);
// A deferred send or receive keeps the channel recv designates pinned.
void noteDefer(checker& c, qv::Expr* recv);
// A deferred port operation pins the channels the port x is bound to.
void pinPortDefer(checker& c, qv::Expr* x);

}  // namespace check
