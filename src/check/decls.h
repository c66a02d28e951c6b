// The checks of what a package declares, apart from function bodies:
// interfaces, signatures, written types, struct fields and recursive
// structs.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check/checker.h"
#include "check/names.h"
#include "qv/ast.h"
#include "qv/error.h"

namespace check {

using errList = std::vector<qv::Error>;

errList checkIface(const std::string& path, const qv::Iface& it);
errList checkSig(const std::string& path, const qv::Fn& fn, const structTable& structs,
                 const ifaceTable& ifaces);

struct externResult {
  qv::Pos pos;
  bool ok = false;
};
externResult externAt(const qv::Fn& fn);

// The first fault of a written type, or none. Sets the Iface mark of an
// interface name.
std::optional<qv::Error> checkType(const std::string& path, qv::Type* t, bool allowArena,
                                   const structTable& structs, const ifaceTable& ifaces);
std::optional<qv::Error> checkChan(const std::string& path, qv::Type* t,
                                   const structTable& structs, const ifaceTable& ifaces);
// Whether a channel may carry values of type t.
bool chanElemOK(const qv::Type* t, const structTable& structs, strSet& visited);

errList checkFields(const std::string& path, const qv::Struct& s, const structTable& structs,
                    const ifaceTable& ifaces);
// Appends one error per cycle of structs held by value.
void checkCycles(errList& out, const structTable& structs, const strMap<qv::File*>& declFile);

// The arity text for a generic name taking n types.
std::string attendMsg(const std::string& name, std::size_t n);

// The receiver rule of a method of a generic struct: an empty text when
// the receiver is accepted, else the text and its position.
struct recvRule {
  std::string text;
  qv::Pos pos;
};
recvRule templateRecv(const qv::Fn& fn, const structTable& structs);

// The path a message about t takes: the file it was written in, else path.
inline std::string typePath(const std::string& path, const qv::Type* t) {
  return t != nullptr && !t->At.empty() ? t->At.str() : path;
}

// A written channel held by value: chan with one argument, not a pointer,
// map or slice, no interface mark.
bool chanByValue(const qv::Type* t);
// A written plain name of a package struct marked Guard.
bool guardByValue(const qv::Type* t, const structTable& structs);

}  // namespace check
