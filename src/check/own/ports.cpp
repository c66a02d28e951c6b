/*
 * Checks a written port type and returns the first fault found, testing the pointer form, the
 * argument count, the argument's own type and its use as an element, in that order.
 */
#include "check/own/ports.h"

#include <set>

#include "check/names.h"
#include "msg/msg.h"

namespace check::own {

std::optional<qv::Error> checkPortType(const std::string& path, qv::Type* t, const structTable& structs,
                                       const ifaceTable& ifaces) {
  if (t->Ptr) return diagAt(typePath(path, t), t->Pos, msg::Fmt("pointeur : pas dans cette version"));
  // Args[0] is read below, so an empty list must return here.
  if (t->Args.size() != 1) return diagAt(typePath(path, t), t->Pos, msg::Fmt("%s attend 1 type", t->Name));
  qv::Type* a = t->Args[0];
  if (auto e = checkType(path, a, false, structs, ifaces)) return e;
  strSet visited;
  if (!chanElemOK(a, structs, visited)) {
    return diagAt(typePath(path, a), a->Pos, msg::Fmt("pas dans cette version"));
  }
  return std::nullopt;
}

}  // namespace check::own
