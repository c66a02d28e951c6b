// What a thread statement may hand to the thread it starts, and the two
// tables that keep a channel borrowed: pins (a channel lent to a thread or
// walked by a loop, until a block ends) and holds (a channel whose send is
// having its argument checked).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "check/expr.h"
#include "check/names.h"
#include "check/resolve.h"

namespace check {

// The operand of a thread statement: a call of a package function, or a
// method call on a package struct; "pas dans cette version" otherwise.
void threadCall(checker& c, qv::ThreadStmt* s, qv::Call* k);
void threadMeth(checker& c, qv::ThreadStmt* s, qv::MethCall* m);

// What the operand x may hand to a thread through a parameter (or the
// receiver) of written type t; nothing when t is absent. elems: where the
// pointers x holds as elements point, when known.
void threadArg(checker& c, qv::Expr* x, const qv::Type* t, const storageSet* elems = nullptr);

// x is frozen storage of a shared arena whose statement is open now, and
// so is what the pointers it holds as elements point at, where elems
// knows it.
bool freezeInSharedOpen(checker& c, const qv::Expr* x, const storageSet* elems = nullptr);

// A channel passed by pointer to the thread's call: pinned until the end
// of the innermost if-branch or arena body around the thread statement.
void borrowChan(checker& c, qv::Expr* x, qv::Pos pos);

// The slot path, after chasing, or a slot under it through a field step,
// is pinned or held now.
bool borrowLive(const checker& c, const std::string& path);
// Some key of m with a count above 0, chased, is s or begins with prefix.
bool keyLive(const checker& c, const strMap<int>& m, const std::string& s,
             const std::string& prefix);

// Holds the channel x designates while a send's argument is checked; its
// chased path, "" when nothing is held. The caller lowers the count.
std::string hold(checker& c, qv::Expr* x);

}  // namespace check
