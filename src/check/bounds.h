// The generic type rules of templates and the bound checks of type
// arguments, with the small predicates on written types that
// instantiation and grounding share.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "check/checker.h"
#include "check/decls.h"
#include "check/names.h"

namespace check {

// Type parameter name to the name of its bound interface ("" unbounded).
using paramTable = strMap<std::string>;

// t is a type parameter of the table written alone.
bool bareParam(const qv::Type* t, const paramTable& table);
// A type named chan with exactly one argument.
bool chanValue(const qv::Type* t);
// A guard held by value: a channel, or a struct marked Guard.
bool guardCopied(const qv::Type* t, const structTable& structs);
// A plain int or string: what a map may be keyed by.
bool mapKey(const qv::Type* t);
// t mentions a type parameter in scope (paramBounds).
bool typeHasParam(const checker& c, const qv::Type* t);
bool argsHaveParam(const checker& c, std::span<qv::Type* const> ts);
// t still holds a generic use with its arguments. The argument lists of
// channel and port types do not count: they are never instantiated.
bool typeHasArgs(const qv::Type* t);
// A guard by value that holds no parameter and no generic use.
bool concreteGuard(const checker& c, const qv::Type* t);

// The generic type rules: the first fault of t, or none.
std::optional<qv::Error> allowType(const std::string& path, qv::Type* t, bool allowArena, const paramTable& table,
                                   const structTable& structs, const ifaceTable& ifaces);
// The bound check of an argument that is itself a type parameter.
errList meetBound(const std::string& path, qv::Pos pos, const qv::Type* arg, const std::string& bound,
                  const paramTable& table, const ifaceTable& ifaces);
// The bound check of one type argument at a use.
void meetArg(checker& c, qv::Pos pos, const qv::Type* arg, const std::string& bound);
// The bound check of a concrete type argument; reports, does not stop.
void satisfy(checker& c, qv::Pos pos, const qv::Type* arg, const std::string& bound);

}  // namespace check
