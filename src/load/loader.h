// The package loader: a package directory read, parsed and checked together
// with every package it imports, directly or not.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msg/msg.h"
#include "qv/arena.h"
#include "qv/ast.h"
#include "check/check.h"

namespace load {

// The result of one load. Every file of the load, the package's own and
// its imports', was parsed into `arena`; the files live as long as it.
struct Loaded {
  std::unique_ptr<qv::Arena> arena;
  std::vector<qv::File*> files;       // the package's own, then its imports' in load order
  std::vector<std::string> sidecars;  // the package's, then its imports'
  msg::Err err;                       // set: files and sidecars are empty
};

Loaded load(const std::string& dir);
// The failure of a load of dir alone; null when it succeeds.
msg::Err Check(const std::string& dir);

struct Paths {
  std::vector<std::string> paths;  // sorted in byte order
  msg::Err err;
};
// The .qv files of dir, hidden ones left out.
Paths sources(const std::string& dir);
// The C and C++ files (.c, .cc, .cpp, .cxx in any letter case) of dir,
// hidden ones left out.
Paths sidecars(const std::string& dir);

// One import to resolve.
struct impRef {
  std::string name;   // the local name
  std::string path;   // the directory as written, relative to the importer
  qv::Pos pos;        // the import declaration
  std::string fpath;  // the importing file
};

struct Imports {
  std::optional<check::ImportContext> ctx;  // none when nothing is imported
  std::vector<qv::File*> files;          // every imported package's, in load order
  std::vector<std::string> sidecars;
  msg::Err err;
};
// Loads and checks every package the files of the package at dir import;
// their files are parsed into arena.
Imports collectImports(qv::Arena& arena, const std::vector<qv::File*>& files,
                       const std::string& dir);

// The import error at the second import of a local name, or null.
msg::Err dupImportName(const std::vector<impRef>& refs);

// "p" and the FNV-1a 32-bit hash of the path's bytes in base 36.
std::string pkgPrefix(std::string_view absDir);

// The message of the first positioned record in err (depth-first through
// what it wraps and joins), else err's whole text.
std::string firstErrLine(const msg::Err& err);

// True when one of the files declares a function or method that is not
// extern.
bool hasCode(const std::vector<qv::File*>& files);

// The warnings of the files, one "path:line:col: msg" per line, trimmed.
std::string formatWarns(const std::vector<qv::File*>& files);
// Writes formatWarns and "\n" to the diagnostic stream when not empty.
void printWarns(const std::vector<qv::File*>& files);

}  // namespace load
