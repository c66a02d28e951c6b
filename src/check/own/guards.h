// Guard structs and the guard places of variables.
#pragma once

#include <string>

#include "check/checker.h"

namespace check::own {

// Marks every struct that holds a guard by value as a guard, and as an
// arena guard when that guard is one; repeated until nothing changes.
void markGuards(const structTable& structs);
// The marks after one struct joined a table that markGuards had settled:
// the same as markGuards, without walking the table when the new struct is
// no guard.
void markNewGuard(const structTable& structs, qv::Struct* fresh);

// A guard: a channel held by value, or (pointer or not) a package struct
// marked Guard, looked up by its key in the struct table.
bool guardTyp(const checker& c, const typ& t);
bool guardType(const checker& c, const qv::Type* t);

// Gives a new variable holding a guard its guard place.
void bindGuard(checker& c, const std::string& name);
// The same for a variable just bound to type t.
void bindGuard(checker& c, const std::string& name, const typ& t);
// The life of a guard place path, made on first use.
int placeLife(checker& c, const std::string& path);

}  // namespace check::own
