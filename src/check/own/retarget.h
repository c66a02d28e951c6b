// Re-pointings of the caller's pointers by a body, and the canonical names
// of elements of slice and map parameters whose elements carry channels
// through pointers: both are caller storage a call site replays.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "check/checker.h"
#include "check/expr.h"

namespace check::own {

// The pointer at dst now designates the slot src: the retarget, the reseat
// count and the replayed operation. The key the retarget went under, or "".
std::string notePtrFrom(checker& c, const std::string& dst, const std::string& src);
// A struct value copied from src into dst re-points every channel-reaching
// pointer field of dst.
void retargetStruct(checker& c, const std::string& dst, const std::string& src, const typ& t);
// The pointer at dst (of type t) may now designate other targets; the
// channel origins of its target are copied.
void publishPointee(checker& c, const std::string& dst, const std::string& src, const typ& t);
// The incoming-channel origins under src re-keyed under dst.
void bindPtrUse(checker& c, const std::string& dst, const std::string& src);

using pathPairStep = std::function<void(const std::string&, const std::string&)>;
using pathStep = std::function<void(const std::string&)>;
// op(d, s) for every pointer field reaching a channel, at any depth of
// by-value struct fields of t.
void eachPtrField(checker& c, const std::string& dst, const std::string& src, const typ& t, const pathPairStep& op);
// The same for every pointer field, whatever it points to.
void eachAnyPtrField(checker& c, const std::string& dst, const std::string& src, const typ& t,
                     const pathPairStep& op);
// op(p) for every channel behind one pointer field of t, at any depth of
// by-value struct fields.
void eachPtrUse(checker& c, const std::string& path, const typ& t, const pathStep& op);

// An element of an aggregate parameter: its parameter index, its path below
// the parameter (beginning with "["), and its full path.
struct indexAt {
  int idx = 0;
  std::string tail;
  std::string full;
  bool ok = false;
};
indexAt indexSlot(const checker& c, const std::string& path);
// The canonical element form of a path, when it has one.
std::optional<std::string> indexCanon(const checker& c, const std::string& path);
// The receiver (-1) or parameter of that name held as a slice or map.
std::optional<int> aggregateParam(const checker& c, const std::string& name);
bool keepIndexPath(const std::string& path);
bool indexTail(const std::string& tail);
// A by-value slice or map whose elements carry channels through pointers.
bool ptrElemCarrier(const checker& c, const typ& t);

}  // namespace check::own
