// Where the storage a variable or value refers to lives: the places of
// variables and parameters, what the end of a block forgets, which types
// hold references, and the return check of values living in a local arena.
#pragma once

#include <cstddef>
#include <set>
#include <string>

#include "check/checker.h"
#include "check/names.h"

namespace check {

struct val;

// The block depth of a lifetime; 0 for one not known.
int lifeDepthOf(const checker& c, int life);
// Sets a variable's place: caller storage replaces a lifetime, and of two
// lifetimes the innermost wins (at equal depths the one recorded stays).
void tag(checker& c, const std::string& name, int life, int aref, std::uint64_t more = 0);
// The same for a store into a part of the variable (a field, or what a
// callee writes through it): the other parts still hold what they held,
// so caller storage never lowers a lifetime the variable already has, and
// caller storage of another owner adds that owner to the variable's.
void tagPart(checker& c, const std::string& name, int life, int aref, std::uint64_t more = 0);
// v takes the worst of itself and u, two places its storage may have: the
// innermost lifetime with its owner, else the caller's storage; call-local
// when either is; the owners of both.
void widen(const checker& c, val& v, const val& u);
// A parameter whose storage belongs to the caller gets that place: t as
// written, pt its typOf.
void ownParam(checker& c, const std::string& name, int i, const qv::Type* t, const typ& pt);
// Whether a struct value of type t shares references with the values it
// was copied from: pointers, slices, maps, interfaces or arenas in its
// fields, at any depth of by-value struct fields. Strings do not count,
// nor guards, which are moved rather than copied.
bool sharesRefs(const checker& c, const typ& t);
// A by-value struct parameter or value receiver of the function being
// checked whose type shares references with the caller's argument.
bool copyParam(const checker& c, const std::string& name);
// Forgets every variable declared at the block depth, with its place,
// local mark, pointer bindings, flows and element aliases.
void drop(checker& c, int depth);
// Forgets the variables noted at the block depth after the first from of
// them.
void dropSince(checker& c, int depth, std::size_t from);

// Whether values of type t hold references (slices, maps, interfaces,
// arenas, or structs holding references by value); a pointer itself is
// not counted here.
bool refers(const checker& c, const typ& t);
// The recursive part of refers; visited cuts recursive structs.
bool structRefers(const checker& c, const std::string& name, strSet& visited);
bool fieldRefers(const checker& c, strSet& visited, const typ& f);

// A returned value living in a local arena or guard place; true when it
// reported.
bool held(checker& c, qv::Pos pos, const val& v);

}  // namespace check
