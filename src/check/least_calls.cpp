#include "check/least_calls.h"

namespace check {

// Records no sink use and applies no sink yet.
void applySinks(checker&, qv::Pos, qv::Fn*, qv::Expr*, const std::vector<qv::Expr*>&, const std::vector<val>&) {}

// Knows no held value yet.
std::optional<ifaceHold> heldIface(checker&, const qv::Expr*) { return std::nullopt; }

// Knows no escaping binding yet.
std::optional<place> bindEscape(checker&, const std::string&) { return std::nullopt; }
// Knows no parameter flow yet.
std::optional<int> flowOf(checker&, const qv::Expr*) { return std::nullopt; }
// Checks no literal storage yet.
void litElem(checker&, qv::Pos, qv::Expr*, const val&, const val&) {}

// Lends nothing to threads yet.
void borrowChan(checker&, qv::Expr*, qv::Pos) {}

// Holds nothing yet.
std::string hold(checker&, qv::Expr*) { return {}; }

// What a thread receives is not checked yet.
void threadArg(checker&, qv::Expr*, const qv::Type*) {}

}  // namespace check
