// Place paths: splitting and joining them, chasing them through pointer
// bindings, the parameter a path reaches the caller through; the slot path
// of an expression.
#pragma once

#include <set>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "check/checker.h"
#include "check/expr.h"
#include "check/names.h"
#include "check/own/chan_types.h"

namespace check::own {

// Split at the first "." (root, rest without the ".").
std::pair<std::string, std::string> splitSlot(const std::string& path);
// Split at the first "." or "["; the rest keeps a leading "[".
std::pair<std::string, std::string> splitHead(const std::string& path);
// A rest joined below a path: "[" steps directly, others after a ".".
std::string joinSlot(const std::string& base, const std::string& rest);

// Where a chase of bindings from a slot stops short of a step that would
// leave the slot as it is: at the first slot it meets again, when the
// bindings make a cycle, or once the path has grown past every earlier
// one a few times (a pointer bound below its own pointee, as a list's
// next, leads to ever longer paths). The first few slots are not kept:
// most chases are short.
class chainSeen {
 public:
  explicit chainSeen(const std::string& from) : longest_(from.size()) {}
  // Whether the chase stops before next.
  bool stops(const std::string& next) {
    if (next.size() > longest_) {
      longest_ = next.size();
      if (++grown_ > kGrowth) return true;
    }
    if (++steps_ <= kUnkept) return false;
    return !seen_.insert(next).second;
  }

 private:
  static constexpr int kUnkept = 8;
  static constexpr int kGrowth = 8;
  std::size_t longest_;
  int grown_ = 0;
  int steps_ = 0;
  strSet seen_;
};

// One chase step through the longest bound prefix.
std::string chaseOnce(const checker& c, const std::string& path);
// One chase step that passes over the binding of skip.
std::string chaseSkip(const checker& c, const std::string& path, const std::string& skip);
// The slot a path designates after following pointer bindings.
std::string chase(const checker& c, const std::string& path);
// Where the slot named by a path lives, its own binding ignored.
std::string chaseAlias(const checker& c, const std::string& path);
// chaseAlias when it leads below a pointer parameter, else the path.
std::string paramAlias(const checker& c, const std::string& path);

// A parameter found by a lookup: its index, -1 for the receiver.
struct paramAt {
  int index = 0;
  bool ok = false;
  explicit operator bool() const { return ok; }
  // The index when there is one, for callers that keep it as an optional.
  operator std::optional<int>() const { return ok ? std::optional<int>(index) : std::nullopt; }
};
// The pointer receiver or pointer parameter named root.
paramAt paramSlot(const checker& c, const std::string& root);
// paramSlot, else the channel-carrying by-value parameter named root.
paramAt useParam(const checker& c, const std::string& root);
// The value b boxes for an interface parameter has a slot at path (below
// the parameter): the summary of a call through the interface holds the
// slots of every implementation. True when its type cannot tell.
bool boxedHas(const checker& c, const qv::Box* b, const std::string& path);
// The parameter through which root.rest is the caller's storage.
paramAt carrierSlot(const checker& c, const std::string& root, const std::string& rest);
// The by-value channel-carrying parameter holding root.rest directly.
paramAt ownedSlot(const checker& c, const std::string& root, const std::string& rest);
// The field walk from root along rest meets a pointer.
bool pathCrossesPtr(const checker& c, const std::string& root, const std::string& rest);

// The slot an expression designates.
slot guardPath(checker& c, const qv::Expr* x);
// guardPath, else the plain path.
slot slotPath(checker& c, const qv::Expr* x);
// Slot path of the value a call returns by copy of an argument or receiver.
slot valueCopyRootDepth(checker& c, const qv::Expr* x, int depth);
slot valueCopyRoot(checker& c, const qv::Expr* x);
// The callee of a call and the argument (or receiver) its result copies.
struct copiedFrom {
  qv::Fn* fn = nullptr;
  qv::Expr* x = nullptr;
};
copiedFrom valueResult(checker& c, const qv::Expr* x);
// One argument (or receiver) a struct result may copy, and the path below
// it; last marks the last return's.
struct copiedAt {
  qv::Expr* x = nullptr;
  std::string path;
  bool last = false;
};
// Every source a struct result of call x may copy, one per return of its
// callee (the last return's first); empty for no call.
std::vector<copiedAt> valueResults(checker& c, const qv::Expr* x);
// Every slot x may designate, following each return of the calls it reads
// through (the slot guardPath gives first); wide past the bound.
struct guardSlots {
  std::vector<std::string> paths;
  bool wide = false;
};
guardSlots everyGuardPath(checker& c, const qv::Expr* x);
// The place a returned pointer's source designates.
slot pointeePath(checker& c, qv::Expr* src);
// The slot an argument names, unless it reads through an untraced pointer.
slot closeBase(checker& c, qv::Expr* x);
// x reads through a pointer whose target is not known.
bool untracedDeref(checker& c, qv::Expr* x);
// A move through the dereference d may count as the move of a named slot.
bool namedDeref(checker& c, const qv::Deref* d);

}  // namespace check::own
