// The storage behind a place: one answer for every store check to ask.
//
// A place (a variable, a field or element path under it, a dereference, a
// call's result) may be one of several storages, depending on the path
// taken and on what the analysis can follow. The resolver gives all of
// them, each once:
//
//   caller   the caller's storage, reached through a pointer parameter,
//            the pointer receiver, or an element of a slice or map
//            parameter; root names that parameter (param its index, -1
//            the receiver) and path the part below it.
//   local    a variable of this call declared at block depth depth (0 for
//            the function level, by-value parameters included): it dies
//            with that block.
//   arena    storage living in an arena or guard of lifetime life, whose
//            block is at depth depth.
//   fresh    storage a callee made and handed back, tied to no argument.
//   unknown  what it could not follow; judged as the worst (as caller).
//
// It follows copies of pointers (o := pw), pointer bindings and their
// candidates, elements read from slices and maps (h := hs[0], for h in
// hs), pointer fields read (n := l.next), receiver copies (o := me),
// re-pointed parameters (xs = ys), literals and their elements, and call
// results through every return source the callee's summary gives. A
// variable's own place (the caller's storage once it held it, an arena's
// lifetime) is always among the answers, so the resolver never names less
// than a check of the root alone would. Bounded: past maxHops pointer
// steps or maxItems storages the set is unknown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check/checker.h"
#include "check/expr.h"

namespace check {

// Pointer steps followed (bindings, candidates, call returns), and
// storages kept, before the answer is unknown.
constexpr int maxHops = 8;
constexpr std::size_t maxItems = 32;

// The block depth a local was declared at (0 for the function level).
int declDepthOf(const checker& c, const std::string& name);
// The slot a pointer put into a container points at, when one traces it:
// an address, or a pointer's own slot. A call's result is left untraced.
slot tracedElem(const qv::Expr* e);

enum class storeKind { caller, local, arena, fresh, unknown };

struct storage {
  storeKind kind = storeKind::unknown;
  std::string root;
  std::string path;
  int param = -3;
  int depth = 0;
  int life = 0;
  int aref = -1;
};

struct storageSet {
  std::vector<storage> items;
  // The caller's storage, or storage not known, is among the answers.
  bool caller() const;
  bool unknown() const;
  // The shallowest block depth of the local and arena storages; -1 when
  // there is none.
  int shallowest() const;
  // The deepest block depth of the local and arena storages: the one
  // that dies first; the largest int when unknown is among them, -1 when
  // there is none.
  int deepest() const;
  // The locals (roots) of the local storages, each once in the order found.
  std::vector<std::string> localRoots() const;
};

// A parameter or the receiver itself, not a local declared with its name.
bool paramOrRecv(const checker& c, const std::string& name);
// A local of an inner block was declared with the name of a parameter or
// the receiver, and hides it.
bool paramHidden(const checker& c, const std::string& name);
// The current function's parameter called name; -1 the receiver, -3 none.
int paramNo(const checker& c, const std::string& name);

// The storage a store into the place x writes.
storageSet storageOf(checker& c, qv::Expr* x);

// The one storage a pointer designates for the mutable-pointer rule, as
// its binding records it: a variable and the inline path below it (t,
// t.a, xs[2], xs[] for an element of unknown index). A pointer read out
// of a pointer field or element designates what that pointer points at:
// its binding's storage when one traces it, else the pointee of the path
// it was read from, a name no variable has ("*" and the path), which no
// address of a local can overlap. Empty when the place has no root (a
// call's result).
// The storage a new pointer to the place x (an address's operand)
// designates.
designation designate(checker& c, const qv::Expr* x);
// The storage the pointer value x designates.
designation pointeeDes(checker& c, const qv::Expr* x);
// The pointee of the pointer read from the slot path, nothing tracing it.
designation untracedDes(const std::string& path);
// The storage the pointer, slice or map value x points into.
storageSet pointeeOf(checker& c, qv::Expr* x);
// The storage the pointer variable (or bound pointer path) name points
// into.
storageSet pointeeOfName(checker& c, const std::string& name);
// The storage a store into path below x writes, as the store written
// out would name it: below what x points at when x is a pointer, below x
// itself otherwise (ptr: x's value is a pointer). path is fields held by
// value, ending at most in one step into elements ("hits", "items[]").
storageSet storageBelow(checker& c, qv::Expr* x, const std::string& path, bool ptr);
// The storage a slot path (as pointer bindings write them) designates.
storageSet storageOfSlot(checker& c, const std::string& path);
// The storage of a slot of life L, as an index expression records the
// life of the container it indexes, or a builtin that of the container it
// stores into: the caller's for -1, the call's own for 0 (it lives for
// the whole call), the arena's block for a lifetime.
storageSet slotOfLife(checker& c, int L);
// The variables the value x is rooted at, each as local storage of its
// own block (parameters and the receiver at the function level): with
// calls, through the argument or receiver each return of a call's
// summary gives, unknown past the bound; without, a call is rooted at
// nothing.
storageSet rootsOf(checker& c, qv::Expr* x, bool calls);

// A variable given the value x: when x is a slice or map literal, the
// storage its pointer elements point into is among what its elements
// may be (h := hs[0] for hs := []*H{pw}); any other value forgets it.
void noteLitTargets(checker& c, const std::string& name, const qv::Expr* x);

// The same for a field of a local given the value x of the slice or map
// type t by the store target := x (cl.dsts = []*H{hp}).
void noteFieldLitTargets(checker& c, const qv::Expr* target, const qv::Expr* x, const typ& t);
// The slot path of target when it is a field, held by value, of a local
// (cl.dsts); "" otherwise.
std::string ownField(const checker& c, const qv::Expr* target);
// A struct copied from the slot path src into dst: its fields' literal
// targets go with it, and its slice and map fields share the source's.
void copyFieldNotes(checker& c, const std::string& dst, const std::string& src, const typ& t);

// A local declared with the value x: when x is a literal whose pointer
// elements are all traced, its literal targets are all it holds, until it
// is named other than by an index or given another value.
void noteLitWhole(checker& c, const std::string& name, const qv::Expr* x);
// An element store target := value: what it puts in joins the container's
// literal targets, or, untraced, leaves them no longer whole.
void noteLitStore(checker& c, const qv::Expr* target, const qv::Expr* value);
// The storage the pointer elements of the local name point into, from its
// literal targets; unknown when they are not known to be whole.
storageSet litElemsOf(checker& c, const std::string& name);
// The storage the pointer elements of the sequence x point into: those of
// a literal whose elements are all traced, or of a local (or a window of
// one) by its literal targets; unknown otherwise.
storageSet litSeqElems(checker& c, const qv::Expr* x);
// The owners of storage that is all the caller's, each a parameter or the
// receiver: the first as aref (-2 the receiver), the others as ownerBit
// marks in more. False when any of it is not.
bool callerOwners(const storageSet& to, int& aref, std::uint64_t& more);

// The store target is a field its variable holds by value (h.p, w.h.p):
// not the variable itself, and reached through no pointer or element.
bool intoOwnFields(const qv::Expr* target);
// to, with the storage of the variable root a store names as its holder:
// its own block, the caller's for a pointer parameter or for no variable
// at all, and with once the caller's for a variable that once held it.
storageSet withHolder(checker& c, storageSet to, const std::string& root, bool once);
// A slice or map variable given the value x shares the elements of the
// storage x copies (l2 := list, list[1:], m["k"], a call returning its
// argument): a store into its elements is a store into each.
void noteShares(checker& c, const std::string& name, qv::Expr* x);
// The same for a field of a local given x by the store target := x
// (cl.items = list), t the field's type.
void noteFieldShares(checker& c, const qv::Expr* target, qv::Expr* x, const typ& t);
// The pointer slot key given x: when x is a local pointer variable no
// binding traces, key points where x does. replaced: the store replaces
// a value key held before, which it may still hold on other paths.
void notePtrGiven(checker& c, const std::string& key, const qv::Expr* x, bool replaced);
// A pointer store of x (its value v) into a pointer field a local holds
// by value: the field holds what x points at. With mayBe (a store through
// a pointer that may point at another local), it may still hold what it
// held besides.
void noteFieldHeld(checker& c, qv::Expr* target, qv::Expr* x, const val& v, bool mayBe = false);
// The fields below path are given a value nothing records.
void eraseFieldHeld(checker& c, const std::string& path);
// Whether a pointer other than the name itself may designate the local
// root. The resolver follows what the pointers it traces write, but a
// callee handed one writes below it without naming where: once the
// local's address was taken (an address-of, a value adapted to a pointer,
// a method with a pointer receiver), any of them may have. The tables of
// what a local's fields hold (the field table, the zero structs, the
// owners of slice and map fields) hold only while this is false.
bool designatedElsewhere(const checker& c, const std::string& root);
// Whether what fieldHeld notes for the pointer fields below the local root
// is all they may hold here: no other pointer may designate it, and inside
// a loop a local from outside it may be given more by a store later in the
// body, for the next round.
bool fieldHeldKnown(const checker& c, const std::string& root);
// A local struct given the call x's result: each slice or map field the
// callee's returns all set from one parameter shares the elements of the
// argument given for it.
void noteResultShares(checker& c, const std::string& name, qv::Expr* x);
// The storage the element slots of the slice or map variable name are.
storageSet elemsOfName(checker& c, const std::string& name);

}  // namespace check
