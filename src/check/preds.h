// Predicates on the checker's types that the body checks share.
#pragma once

#include "check/checker.h"

namespace check {

// No key, element or pointer mark, and the name int (bool).
bool isInt(const typ& t);
bool isBool(const typ& t);
// The built-in error type: no key, element, pointer or interface mark.
bool isError(const typ& t);
// A type parameter in scope, inside the abstract check of a template.
bool isParam(const checker& c, const typ& t);
// A guard: a channel held by value, or (pointer or not) a package struct
// marked Guard.
bool isGuardTyp(const checker& c, const typ& t);
// A guard held by value.
bool copiedGuard(const checker& c, const typ& t);
// A package struct by value.
bool isStruct(const checker& c, const typ& t);
// The struct isStruct finds; null for none.
const qv::Struct* valueStruct(const checker& c, const typ& t);
// A struct value of this package or of an imported one.
bool anyStruct(const checker& c, const typ& t);
// A map or a slice.
bool aggregate(const typ& t);

// The current function's receiver or a parameter, declared as a pointer.
bool pointerParam(const checker& c, const std::string& name);
// The same as a slot: -2 the receiver, the parameter's index, -3 for a
// name that is neither, or not a pointer.
int pointerParamSlot(const checker& c, std::string_view name);

// Makes fn the current function of the state, its parameters listed.
void enterFn(fnState& st, qv::Fn* fn);

// The index of the parameter called name in a long list's table, or -1.
int paramInTable(const strHashMap<int>& nos, std::string_view name);

// The index of the current function's parameter called name; -1 for none
// or no function. A short list is read through, a long one asked.
inline int paramIndex(const checker& c, std::string_view name) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr) return -1;
  if (c.st.paramNos) return paramInTable(*c.st.paramNos, name);
  for (std::size_t i = 0; i < f->Params.size(); ++i) {
    if (f->Params[i].Name == name) return static_cast<int>(i);
  }
  return -1;
}

// A function or method call, under any `or return`.
bool isCallish(const qv::Expr* x);
}  // namespace check
