// Ports and what they are linked to: the owner label of every port slot of
// a body, the key and facts of a port place, the rule that decides whether
// a port may be stored into a place, and the keep flags of the summary.
//
// Labels: "" not linked; "c:v" the local channel v; "b:p" the channel the
// pointer parameter p points to; "p:path" a port that came in through the
// receiver or a parameter; "q" a call's port; "r:p" a port received
// through the port parameter p; "?" not known.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check/checker.h"
#include "check/expr.h"
#include "check/names.h"

namespace check::own {

// entree[T] or sortie[T], held by value.
bool portTyp(const typ& t);
// The type is a port or holds one in by-value fields or collections.
bool hasPortSeen(checker& c, strSet& seen, const typ& t);
// Shorthand with a fresh visited set.
bool holdsPort(checker& c, const typ& t);
// The type of field f in a value of type t (a generic use substituted).
typ fieldTyp(checker& c, const qv::Field& f, const typ& t);

// The key of a place in the port owner table.
struct portAt {
  std::string key;
  bool indirect = true;
  int depth = 0;
  bool ok = false;
};
portAt portKey(checker& c, const qv::Expr* x);
// The facts of a recorded key.
struct placeAt {
  bool indirect = false;
  int depth = 0;
};
placeAt placeOfPath(const checker& c, const std::string& path);

// The label of a port slot; found false when nothing is known of it.
struct ownerAt {
  std::string label;
  bool found = false;
};
ownerAt lookupOwner(const checker& c, const std::string& path);
void noteOwner(checker& c, qv::Pos pos, const std::string& path, const std::string& label);
// One label per collection slot: two different ones are refused.
void mergeOwner(checker& c, qv::Pos pos, const std::string& path, const std::string& label);
// The parameter behind a "p:" or "b:" label may have its ports kept.
void markKeptOwner(checker& c, const std::string& label);
// The keep flag index of the receiver or parameter behind a "p:", "b:" or
// "r:" label.
std::optional<std::size_t> keepIndex(const checker& c, const std::string& label);
// A port a call gave: "q", or "r:p", received through the port that came
// in as p, which holds what the caller sent into its channel.
bool callPort(const std::string& label);
// A port received through the parameter behind from ("r:" or "p:") goes
// on through the port of the parameter behind to ("p:"): recorded for
// the summary, false when either names no parameter.
bool noteRelay(checker& c, const std::string& from, const std::string& to);
// Some port slot is linked to the channel with this label, on every path
// or, for a local channel "c:v", on some (a candidate of a live port).
bool portLinked(const checker& c, const std::string& label);

// A port linked on some paths only keeps the local channels it may be
// linked to: "?|a|b", the names sorted, however many paths gave them (one
// name per channel of the body); a channel never among them is judged as
// if the port did not exist. "?" alone names none.
bool undecided(const std::string& label);
// The label where two paths meet, one of them giving a and the other b.
std::string joinOwner(const std::string& a, const std::string& b);
// The label is "c:v", or undecided with v among its candidates.
bool mayLink(const std::string& label, const std::string& v);
// The label once the local channel v has moved into w.
std::string renameLink(const std::string& label, const std::string& v, const std::string& w);
// The candidate channels of an undecided label.
struct linkCands {
  std::vector<std::string> names;
};
linkCands candsOf(const std::string& label);
// The root variable of the port slot key is still declared: a port of an
// ended block no longer uses its candidates.
bool liveKey(const checker& c, const std::string& key);
// A port with this label may not be stored in such a place: reported.
bool badLink(checker& c, qv::Pos pos, const std::string& label, bool indirect, int depth);

// x is a call's value, or a place below one.
bool callRoot(const qv::Expr* x);
// The owner label of the port x designates.
std::string sourceOwner(checker& c, const qv::Expr* x);
// The label a port linked from the channel expression x gets.
std::string chanOwner(const checker& c, const qv::Expr* x);

}  // namespace check::own
