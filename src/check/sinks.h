// Interprocedural sinks: what a function stores from one parameter's
// storage into storage reachable from another, recorded in its summary,
// applied at every call and composed through the calls it makes; with the
// parameter flows of struct values and the places of bound pointer fields.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/expr.h"

namespace check {

// Records a sink of the current function whose destination is reached
// through the receiver or the parameter called name.
void noteSink(checker& c, const std::string& name, int from);
// The same for each owner of v: its aref and every further one.
void noteSinks(checker& c, const std::string& name, const val& v);
// The same by destination: ptr a parameter's index, -1 the receiver.
// shallow: the store goes into the parameter's own elements (ps[0] = q),
// not below a pointer they hold.
// path: the place below the destination the store writes (sinkPath).
void noteSinkAt(checker& c, int ptr, int from, bool shallow = false, const std::string& path = {});
void noteSinksAt(checker& c, const std::vector<int>& dests, const val& v, bool shallow = false,
                 const qv::Expr* target = nullptr);
// Whether a store into target goes into a parameter's own slice or map
// elements, crossing no pointer, directly or through a local sharing them.
bool shallowStore(checker& c, const qv::Expr* target);
// The parameters (an index, -1 the receiver) whose storage a store into
// target writes: a parameter by name, or a local that holds one's storage
// (a copy of a pointer, an element read, a pointer field read, a call's
// result tied to an argument).
std::vector<int> sinkDests(checker& c, const qv::Expr* target);
// The sinks of a store of v into target, for each of v's owners (or for
// its aref only).
void noteStoreSinks(checker& c, const qv::Expr* target, const val& v, bool owners = true);
// A pointer parameter, or a parameter of map, slice or arena type.
bool sinkRoot(const checker& c, const std::string& name);

// The sinks of a store of v into target: a parameter's own pointer or
// interface, and a struct value (written as x) whose pointers came from a
// parameter.
void noteValueSink(checker& c, qv::Expr* target, const val& v);
void noteStructSink(checker& c, qv::Expr* target, qv::Expr* x, const val& v);

// Applies the callee's sinks to the arguments of one call, after
// recording the call for the package's fixed point. passed is the
// receiver's value as the callee gets it, when known. fields: the
// places the callee's sinks name below their destinations hold for this
// call (not for one implementation standing for all).
void applySinks(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args,
                const std::vector<val>& vals, const val* passed = nullptr, bool fields = true);
void recordSinkUse(checker& c, qv::Fn* callee, const qv::Expr* recv, const std::vector<qv::Expr*>& args);
std::vector<int> sinkUseMap(const checker& c, const qv::Fn* callee, const qv::Expr* recv,
                            const std::vector<qv::Expr*>& args);
// The caller-side slot an argument lives in: a parameter's index, -1 the
// receiver, -3 anything else.
int callerSlot(const checker& c, const qv::Expr* x);

// Composes a callee's sinks into its caller's through one call site's
// argument map; true when the caller gained a sink.
// own marks the arguments that are their parameter's own storage, exact
// those that are the parameter itself, whose sinks keep the places below
// it that the callee named.
bool composeSinkUse(qv::Arena& a, qv::Fn* caller, const qv::Fn* callee, const std::vector<int>& slots,
                    const std::vector<char>& own = {}, const std::vector<char>& exact = {});

// A store of v, written as x, into target: when x is the own storage of
// the pointer parameter v lives in, the sink it made is marked Own.
void noteOwnSink(checker& c, qv::Expr* target, const qv::Expr* x, const val& v);
// The parameter (-2 the pointer receiver) whose own storage x is: the
// pointer itself, or an address into its pointee through fields held by
// value; -3 for anything else.
int ownOf(const checker& c, const qv::Expr* x);

// What the sink files share. An arena value; a map, a slice or an arena,
// held by value; a package struct by value that holds pointers; the
// report for what may not escape, named after the kind of value; a
// variable that is already the caller's storage (a parameter, or a local
// that holds one); x's value is a pointer (an element's by the type the
// index check wrote).
bool arenaTyp(const typ& t);
bool containerTyp(const typ& t);
bool ptrStruct(const checker& c, const typ& t);
const char* escapeKey(const typ& t);
bool callerStorage(const checker& c, const std::string& name);
bool ptrValued(checker& c, const qv::Expr* x);

// A call-local interface that a callee stores into dst.
void ifaceHeld(checker& c, qv::Pos pos, qv::Expr* dst, int life, bool agg);

// Parameter flows: a struct value of type t written as x stored under
// name, and the parameter whose pointers flowed into x.
void noteFlow(checker& c, const std::string& name, qv::Expr* x, const typ& t);
std::optional<int> flowOf(checker& c, const qv::Expr* x);

// The index expression under selections, dereferences and addresses.
const qv::Index* indexBase(const qv::Expr* x);
// The index expression x stores into the element of: null once a pointer
// is followed on the way (*ps[0], ps[0].next), where the store goes into
// what the element points at.
const qv::Index* elemBase(const qv::Expr* x);

// The place of the pointee of a bound pointer path.
std::optional<place> bindEscape(checker& c, const std::string& path);

}  // namespace check
