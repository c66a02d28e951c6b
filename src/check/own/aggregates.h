// Slices and maps share their elements with their copies: the element slot
// of a copy is bound to the source's element slot, and a pointer re-pointed
// below an element slot is re-pointed under every slot its elements alias.
#pragma once

#include <string>
#include <vector>

#include "check/checker.h"

namespace check::own {

// The element slots p is bound to, one binding after another, nearest
// first; at most 8.
std::vector<std::string> aggregateHeaders(const checker& c, const std::string& p);
// A path's element prefix (up to and including its first "[]") and the rest.
struct elemSplit {
  std::string prefix;
  std::string rest;
  bool ok = false;
};
elemSplit elemKey(const checker& c, const std::string& p);
// p lies in an element, or is bound into one through a "." prefix.
bool indexBound(const checker& c, const std::string& p);
// The key a pointer stored at p is bound under.
std::string canonIndex(const checker& c, const std::string& p);
// The new binding of key given to the same path under every element alias.
void reseatListed(checker& c, const std::string& p, const std::string& key);
// A call re-pointed p: the slot p names and p's element aliases follow.
void reseatAlias(checker& c, const std::string& p);
// The slots an element path stands for when the elements of its element
// slot point at more than one: each alias followed by the rest of p.
std::vector<std::string> elemTargets(const checker& c, const std::string& p);
// Before name (a slice or map) is given another value whole: the element
// slots bound to its elements by name keep the targets they had.
void keepCopiedElems(checker& c, const std::string& name);
// name (a by-value slice or map of type t) now shares x's elements. With
// litToo, a literal's elements are shared through its own root, for a
// target that is no variable its elements could be bound under.
void aliasAggregate(checker& c, const std::string& name, const qv::Expr* x, const typ& t, bool litToo = false);

}  // namespace check::own
