// Entries of the package checker: a package's parsed files, with or without
// what it sees of its imports, to the package's errors.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "check/names.h"
#include "msg/msg.h"
#include "qv/arena.h"
#include "qv/ast.h"

namespace check {

// What values of an imported struct type hold, as the checks of its own
// package find it: the importer sees none of its fields.
struct StructHolds {
  bool Refers = false;  // slices, maps, interfaces, arenas or strings (refers)
  bool Ptrs = false;    // pointers, in its fields or by-value struct fields
  bool Ifaces = false;  // interfaces, likewise
  bool Shares = false;  // a copy shares references with its source
};

// What a package sees of its imports. The Fn records live in the arena of
// the load that parsed the imported packages.
struct ImportContext {
  strMap<bool> Names;                            // every local import name
  strMap<strMap<qv::Fn*>> Funcs;  // import name -> exported functions
  strMap<std::string> Prefix;                    // import name -> package prefix
  strMap<strMap<bool>> Guards;  // import name -> its guard structs -> arena guard
  strMap<strSet> Types;         // import name -> its struct and interface names
  strMap<strMap<StructHolds>> Holds;  // import name -> its plain structs -> what they hold
};

// What each plain (not generic) struct of a checked package holds.
strMap<StructHolds> StructHoldsOf(const std::vector<qv::File*>& files);

// True when the first byte of name is an ASCII capital letter.
bool IsExported(std::string_view name);

// Checks a package without imports; null on success. Warnings are attached
// to their files (File::Warns). Nodes the checker adds to the tree are made
// in arena, the arena of the load that parsed the files.
msg::Err Check(qv::Arena& arena, const std::vector<qv::File*>& files);
// Checks a package that imports others.
msg::Err CheckImports(qv::Arena& arena, const std::vector<qv::File*>& files, const ImportContext& ctx);

// The package driver behind both entries; ctx is null for a package
// without imports. Runs on the caller's stack.
msg::Err checkPkg(qv::Arena& arena, const std::vector<qv::File*>& files, const ImportContext* ctx);

}  // namespace check
