// Channel slots that hold no channel: the fields of a zero struct and of
// copies of one, channels behind a pointer field a zero local never set,
// and call results that may be empty. Using or moving one is a moved guard.
#pragma once

#include <functional>
#include <string>

#include "check/checker.h"
#include "check/expr.h"

namespace check::own {

// Calls step for every by-value channel field under path, in a value of
// type t; nested by-value structs are walked, pointers never followed.
void eachChanField(checker& c, const std::string& path, const typ& t,
                   const std::function<void(const std::string&)>& step);

// A local declared with the zero value of t: its channel fields are empty.
void markChanEmpty(checker& c, const std::string& name, const typ& t);
// dst copied from src: a copy of a zero local (or of a value carrying a nil
// pointer to a channel) is zero too.
void noteCopiedZero(checker& c, const std::string& dst, const std::string& src, const typ& t);
// A pointer field under src, reaching a channel, is nil or points to a
// spent or empty slot.
bool valueCarriesNil(checker& c, const std::string& src, const typ& t);
// The slot or one under it is spent, maybe spent or empty.
bool ptrMarkedEmpty(const checker& c, const std::string& path);
bool guardEmptyUnder(const checker& c, const std::string& path);
// A whole local initialised with a zero value.
bool wholeLocalZero(const checker& c, const std::string& path);
// The destination's copies of nil pointer fields forget their re-pointings.
void dropNilReseat(checker& c, const std::string& dst, const std::string& src, const typ& t);
void dropReseat(checker& c, const std::string& path);
// The channel fields of dst take the emptiness of those of src.
void carryChanFields(checker& c, const std::string& dst, const std::string& src, const typ& t);

// The channel x designates is empty, or lies behind a nil pointer.
bool vacantChan(checker& c, const qv::Expr* x);
// A call whose channel result may be empty.
bool callYieldEmpty(const checker& c, const qv::Expr* x);
// The slot is spent, maybe spent or empty.
bool slotVacant(const checker& c, const std::string& path);
// The path goes through a nil pointer field of a zero local.
bool nilPtrHop(const checker& c, const std::string& path);
bool valueNilHop(const checker& c, const std::string& root, const std::string& rest, const typ& t);
// The path of a zero local reaches a pointer field that was never set.
bool nilFieldSrc(const checker& c, const std::string& path);
bool unboundPtr(const checker& c, const std::string& root, const std::string& rest, const typ& t);
// Some channel field of the value x (of type t) is dead.
bool chanFieldDead(checker& c, qv::Expr* x, const typ& t);
bool fieldDead(const checker& c, const std::string& path);

// After a store: the target's slot holds a channel again.
void clearChanEmpty(checker& c, const qv::Expr* target);
// A selected guard field lives in the guard place of its path.
void noteGuardField(checker& c, qv::Select* x, val& v, const typ& field);

}  // namespace check::own
