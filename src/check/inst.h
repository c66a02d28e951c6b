// Instantiation: the concrete instances of generic structs and functions,
// entered in the package tables under their instance keys, with their
// mangled names, and checked as ordinary code.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "check/checker.h"

namespace check {

// How deep the type arguments of an instance may nest; how many instances
// of structs (and, apart, of functions) one use written in the source may
// bring in, the instances that building those need included; and how many
// a package may make in all. Arguments growing in several directions
// would otherwise instantiate without end, while every use written in the
// source is an instance of its own, however many there are.
inline constexpr int maxInstDepth = 32;
inline constexpr int maxInstances = 1024;
inline constexpr int maxPackageInstances = 1 << 16;

// The mangled form of a written type, and the mangled name of a use.
std::string mangleType(const checker& c, const qv::Type* t);
std::string mangleName(const checker& c, const std::string& name, std::span<qv::Type* const> args);

// The result of an instantiation. concrete with the instance; not
// concrete with the template (or a view of it) when an argument mentions a
// type parameter in scope; no node after a reported fault.
template <class T>
struct instResult {
  T* node = nullptr;
  bool concrete = false;
};

// The instance of the generic struct name for args, made when needed.
// grounded: the args were just grounded by the caller, so they are copied
// as they stand; grounding them again would retry every nested use that
// failed, once per level, twice as often at each level out.
instResult<qv::Struct> instStruct(checker& c, qv::Pos pos, const std::string& name,
                                  std::span<qv::Type* const> args, bool grounded = false);
// The instance of the generic function fn for args. A concrete caller
// then renames its Call to the instance's Name and clears its TArgs.
instResult<qv::Fn> instFunc(checker& c, qv::Pos pos, qv::Fn* fn, std::span<qv::Type* const> args);

// Checks each argument without generic uses left as an ordinary type.
void noteArgs(checker& c, std::span<qv::Type* const> args);
// Writes curPath into the At of t and of its parts not stamped yet.
void stampFile(const checker& c, qv::Type* t);
// Reports the structs held by value in a cycle through a new instance.
void cycleNew(checker& c, const qv::Struct* inst);

// Runs op as ordinary code: out of template mode, then back.
template <class F>
void concretely(checker& c, F&& op) {
  const bool inTemplate = c.inTemplate;
  auto bounds = std::move(c.paramBounds);
  c.inTemplate = false;
  c.paramBounds.reset();
  op();
  c.inTemplate = inTemplate;
  c.paramBounds = std::move(bounds);
}

}  // namespace check
