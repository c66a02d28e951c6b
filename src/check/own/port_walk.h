// The ports inside a value: the walk that visits each of them with its
// owner label, and the copy that records the labels a store brings along.
// Both stop 9 levels below the value.
#pragma once

#include <functional>
#include <string>

#include "check/checker.h"
#include "check/expr.h"

namespace check::own {

using portVisit = std::function<void(const std::string&)>;
// The label and the path below the value ("" the value itself, ".f" a
// field, "[]" any element).
using portPathVisit = std::function<void(const std::string& label, const std::string& path)>;

// visit gets the owner label of every port inside x, of type t.
void eachPort(checker& c, qv::Expr* x, const portVisit& visit, const typ& t);
void eachPortPath(checker& c, qv::Expr* x, const portPathVisit& visit, const typ& t);
// The same walk for an x whose type t is already known to be portish.
void eachPortOf(checker& c, qv::Expr* x, const portVisit& visit, const typ& t);
// The any-element slot e may hold linked ports of element type E.
bool slotHolds(checker& c, qv::Expr* e, const typ& E);
// Whether a value of type t is a port or holds one.
bool portish(checker& c, const typ& t);
// The labels of the ports that a store of src (of type t) into dst brings.
void carryPorts(checker& c, qv::Pos pos, qv::Expr* dst, qv::Expr* src, const typ& t);

}  // namespace check::own
