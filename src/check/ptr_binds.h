// Pointer bindings: what each pointer variable, pointer field or pointer
// element stands for, made when a pointer is stored and copied with struct
// values; and the mutable-pointer rule that rests on them. Also the
// walkers that follow a call's pointer result, through the callee's return
// summary, to the argument or receiver it points into.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/expr.h"

namespace check {

// Binds key to what the stored pointer x (after adaptation, with value v)
// stands for.
void trackPtr(checker& c, qv::Pos pos, const std::string& key, qv::Expr* x, const val& v);
// A new pointer to slot under root, with an id of its own, designating des
// (the whole of root when des is empty); reports a pointer made to storage
// already written through another one.
void noteAddr(checker& c, const std::string& key, const std::string& root, const std::string& slotPath, qv::Pos pos,
              const val& v, designation des = {});
// A slice or map literal of pointers stored in the variable name: each
// address among its elements is a new pointer held by the element key.
void bindLitPtrs(checker& c, qv::Pos pos, const std::string& name, const qv::Expr* lit, const typ& t);
// A store into the element of a constant index replaces the pointer the
// literal put there.
void storeElem(checker& c, const qv::Expr* target);
// key gets the binding of the pointer x reads, a fresh binding of its
// path, or none.
void copyBind(checker& c, const std::string& key, const qv::Expr* x);
// A struct value copied from src to dst takes the bindings under src.
void copyStructBinds(checker& c, const std::string& dst, const std::string& src);
// A write through a pointer marks its root written, or reports when
// pointers of several addresses of the root are bound.
void markWrite(checker& c, qv::Expr* target, qv::Pos pos);
// The pointer a write to the target goes through (the first pointer hop
// below its fields); null when the write goes through none.
const qv::Expr* writtenPtr(const qv::Expr* target);
// The key of that pointer, "" when it is unbound.
std::string writeKey(const checker& c, const qv::Expr* target);
// The key under which the pointer x is bound, or may be bound for the
// rule; "" when none.
std::string ptrKey(const checker& c, const qv::Expr* x);
// A call's pointer arguments: an address made for one is a new pointer,
// and a callee that writes through its receiver or a pointer parameter
// writes through the pointer it was given.
void ptrCall(checker& c, qv::Pos pos, const qv::Fn* fn, qv::Expr* recvPassed, const std::vector<qv::Expr*>& args);

// Whether the callee's result lives in the storage of one of its
// arguments. A struct value copied from a by-value struct argument
// carries that argument's place but is a copy, not storage inside it.
bool escapesArg(const qv::Fn* fn);
// The same for one return source: whether it escapes, and its parameter.
bool escapesArg(const qv::Fn* fn, bool escapes, int param);
// The expression a call's pointer result points into; null when the
// callee's summary names none.
qv::Expr* returnedSrc(checker& c, qv::Expr* x);
// Every expression a call's result may point into, one per return source
// of the callee's summary (the last return's first); empty when none.
// With named, only the places its returns name: not the other owners of
// the storage a result may live in.
std::vector<qv::Expr*> returnedSrcs(checker& c, qv::Expr* x, bool named = false);
// The expression for path inside an argument, one address-of removed.
qv::Expr* followArg(qv::Arena& a, qv::Expr* arg, const std::string& path);
// Synthetic selections and elements (element 0) for a path below base;
// they carry no position, type or pointer mark.
qv::Expr* indexExpr(qv::Arena& a, qv::Expr* base, const std::string& path);
qv::Expr* fieldExpr(qv::Arena& a, qv::Expr* base, const std::string& path);
// The argument, as written, whose storage a call returns; null when none.
qv::Expr* returnedArg(const checker& c, qv::Expr* x);
// Binds key as a new pointer to the variable whose address the call was
// given and returns; true when it did.
bool noteReturnedAddr(checker& c, const std::string& key, qv::Expr* x, qv::Expr* src, qv::Pos pos, const val& v);
// The pointer fields of the struct a call x returns, stored at dst, stand
// for the arguments' slots the callee set them from.
void bindRetFields(checker& c, const std::string& dst, qv::Expr* x, qv::Pos pos);
// The selected field is an inline field whose type is t's pointee.
bool inlineFieldAddr(const checker& c, const qv::Select* s, const typ& t);
// The static type of a name, dereference or selection as declared; with
// elems, also of an element of a slice or map.
std::optional<typ> valueType(const checker& c, const qv::Expr* x, bool elems = false);

}  // namespace check
