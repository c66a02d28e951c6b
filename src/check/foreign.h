// What a package sees of its imports: their exported functions, with the
// types of their signatures named as the imported package's own, and the
// guard marks of the imported structs.
#pragma once

#include <optional>
#include <string_view>

#include "check/check.h"
#include "check/checker.h"

namespace check {

// Fills the import tables of t from ctx. Each exported function is seen
// through a copy whose parameter and result types name the types of its
// own package (foreignName), so that they never resolve to a declaration
// of this package; the copy shares the function's summary.
void seeImports(pkgTables& t, qv::Arena& arena, const ImportContext& ctx);

// What values of the imported struct named key (foreignName) hold; all of
// it for a struct the import context says nothing of.
StructHolds foreignHolds(const pkgTables& t, std::string_view key);
// A plain value (not a pointer) of an imported struct type.
bool foreignStruct(const typ& t);

// The guard mark of the struct named key, here or in an imported package:
// none when it is no guard struct, else whether it is an arena guard.
std::optional<bool> guardMark(const pkgTables& t, std::string_view key);

}  // namespace check
