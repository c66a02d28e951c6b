// Where an address points: the place of the storage that an inserted
// address-of designates, following pointer bindings into pointer
// parameters and call results through their return summaries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "check/expr.h"

namespace check {

// The arena place of the storage an address points into, and whether that
// storage belongs to the current call.
struct pointTo {
  int life = 0;
  int aref = -1;
  std::uint64_t more = 0;  // further owners (ownerBit), beside aref
  bool local = false;
};
// x is the operand of the address-of, v its value; depth counts the calls
// followed so far.
pointTo pointAtFollow(checker& c, qv::Expr* x, int depth, const val& v);
// The same through a field of a call result; none when it does not apply.
std::optional<pointTo> pointAtCall(checker& c, qv::Expr* x, int depth, const val& v);
// The place of the pointer parameter that name's binding points into.
std::optional<place> aliasParamLife(const checker& c, const std::string& name);
// The place of the parameter (or pointer receiver) whose element name's
// binding points into: a pointer read out of the caller's slice or map
// points where the caller's element does, into caller storage.
std::optional<place> elemParamPlace(const checker& c, const std::string& name);

// A local struct value whose pointer fields (their bindings) may point
// into caller storage: a callee storing through what it reaches from the
// struct may write there.
bool reachesCaller(checker& c, const std::string& name);
// The local variable (no parameter) whose storage the pointer variable x
// is bound to on every path; "" when x is no such name.
std::string boundLocal(const checker& c, const qv::Expr* x);
std::string boundLocal(const checker& c, const std::string& name);

}  // namespace check
