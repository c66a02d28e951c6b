// Pointers known to hold nil, whose channels are all empty; the locals that
// hold a copy of a parameter's value (or of a part of it); and the type of
// the pointer stored at a path.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/checker.h"

namespace check::own {

// Every channel reached by value below the pointee of the pointer at p is
// empty, here and under the element slots sharing its storage.
void markNilPointee(checker& c, const std::string& p);
// A nil pointer in an element of an aggregate parameter: the caller's
// element is marked too, at every call site.
void noteNilSlot(checker& c, const std::string& p);
// A callee's nil retarget, replayed on the caller's argument.
void replayNil(checker& c, qv::Expr* recv, const std::vector<qv::Expr*>& args, const qv::ChanOp& op);
// The pointer at dst now designates a whole zero-initialised local src:
// the pointer fields src never filled are nil under dst.
void noteNilPointeeValue(checker& c, const std::string& dst, const std::string& src, const typ& t);
// A callee re-pointed the caller's pointer at dst to src.
void recordPointee(checker& c, const std::string& dst, const std::string& src);
// Forgets the incoming channels at and under p.
void clearPathIncoming(checker& c, const std::string& p);
// The pointer type stored at a path (a pointer to a named non-channel type).
std::optional<typ> storedElem(const checker& c, const std::string& path);
// The pointee type of the pointer held at path inside a value of type t.
std::optional<typ> fieldPtrElem(const checker& c, const std::string& path, const typ& t);
// The pointer held at path inside a value of type t points to a channel.
bool fieldPtrChan(const checker& c, const std::string& path, const typ& t);
// The type of what path holds inside a value of type t.
std::optional<typ> fieldTypeAt(const checker& c, const std::string& path, const typ& t);
// name now holds a copy of what src holds.
void noteValueFrom(checker& c, const std::string& name, const std::string& src, const typ& t);
// The root of p no longer holds a copy of a parameter.
void forgetValueFrom(checker& c, const std::string& p);
// The parameter whose value name is or holds a copy of.
std::optional<int> valueRoot(const checker& c, const std::string& name);
// name is a local slice or map (not an aggregate parameter).
bool localAggregate(const checker& c, const std::string& name);

}  // namespace check::own
