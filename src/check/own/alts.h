// Pointers that may designate one of several targets: a callee re-pointed
// the caller's pointer on some paths only, or branches of a body disagree.
// A channel reached through such a pointer stands for every candidate: a
// move through it may spend any of them, and a candidate already gone makes
// the use one of a moved guard.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "check/checker.h"
#include "check/names.h"

namespace check::own {

// Applies the callee's alternative targets at a call site.
void applyAlts(checker& c, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args);
// The element aliases of the path below an element slot.
std::vector<std::string> elemAliases(const checker& c, const std::string& p);
// The channels below p (pointee type t) may be the same channels below cand.
void rememberAlt(checker& c, const std::string& p, const std::string& cand, const typ& t);
// op(path) for every channel reached from a value of type t at path through
// at least one pointer field; the pointer chain is followed 16 hops deep.
void walkPtrChan(checker& c, const std::string& path, strSet& seen, int depth,
                 const std::function<void(const std::string&)>& op, const typ& t);
// The channel origins of the fields of s copied to the same fields of d.
void mergeFields(checker& c, const std::string& d, const std::string& s, strSet& seen, int depth,
                 const typ& t);
void mergeChanFrom(checker& c, const std::string& p, const std::vector<chanOrigin>& origins);
// Some channel of the pointee at p is vacant.
bool pointeeDead(checker& c, const std::string& p, const typ& t);
// The channels of the pointee at p after the alternatives.
void sealPointee(checker& c, const std::string& p, bool dead, bool drop, const typ& t);
// A candidate under a parameter of the current function enters its summary.
void forwardAlt(checker& c, const std::string& p, const std::string& cand, bool drop);
// The type of the callee's receiver (i < 0) or parameter i.
typ paramTyp(const qv::Fn* fn, int i);
// The candidate channels a channel path may designate instead.
std::vector<std::string> altFieldsOf(const checker& c, const std::string& p);
// p is reached through a pointer that may designate alternative targets,
// or through one re-pointed in this body.
bool altGate(const checker& c, const std::string& p);
// A candidate or an origin of the channel at p is already gone.
bool altVacant(checker& c, const std::string& p);
// The witness slot w, or the slot it designates through the bindings, is
// vacant.
bool witnessVacant(checker& c, const std::string& w);
std::vector<chanOrigin> moveOrigins(checker& c, const std::string& p);
// A move through p maybe-spends every candidate and origin; true when that
// accounts for the move.
bool noteAltMoves(checker& c, const std::string& p);
void markAltAt(checker& c, const std::string& p);
void markOriginSpent(checker& c, const chanOrigin& o);
std::string originSlot(const checker& c, const chanOrigin& o);
// A move of a channel below an element of an aggregate parameter.
void noteIndexElem(checker& c, const std::string& p, bool maybe);

}  // namespace check::own
