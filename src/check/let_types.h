// Local declarations whose value names a type: x := T for a channel, port
// or builtin type, x := *T for a pointer to a fresh zero value, x := S[A]
// for a generic struct; and the bindings of a generic struct's use.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "check/checker.h"
#include "check/subst.h"

namespace check {

// x := S[A, ...]: refused says the name may not be declared here.
void letGeneric(checker& c, qv::Let* l, bool refused, const std::string& name, std::span<qv::Type* const> args,
                qv::Pos pos);
// x := T for a type written in value position.
void letType(checker& c, qv::Let* l, bool refused, qv::Type* t, qv::Pos pos);
// x := *T.
void letPointer(checker& c, qv::Let* l, bool refused, qv::Type* t);

// The type an expression spells, when it can be read as one; null else.
qv::Type* exprAsType(checker& c, const qv::Expr* x);
// Whether x := *T is the pointer-to-zero form for T.
bool pointerZero(const checker& c, const qv::Type* t);

// The bindings of a use of a generic struct with its arguments; none for
// any other type.
std::optional<bindings> typeEnv(checker& c, const typ& t);

}  // namespace check
