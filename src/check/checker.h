// The state of one checking pass over a package: the package's tables, the
// modes of the pass, the state of the body being checked, and the errors
// and warnings found so far. Every checker operation works on one record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "check/bind_map.h"
#include "check/cand_table.h"
#include "check/check.h"
#include "check/fork_map.h"
#include "check/named_table.h"
#include "check/names.h"
#include "check/storage_table.h"
#include "check/types.h"
#include "qv/arena.h"
#include "qv/ast.h"
#include "qv/error.h"

namespace check {

// The slot states of guardState; a slot without an entry is live.
inline constexpr int stateSpent = 1;
inline constexpr int stateMaybeSpent = 2;
inline constexpr int stateEmpty = 3;
inline constexpr int stateFrozen = 4;

// The arena place of a variable. life: 0 none, -1 the caller's storage, a
// positive number a local arena or guard. aref: the parameter whose storage
// it is, -2 the receiver, -1 none.
struct place {
  int life = 0;
  int aref = -1;
  std::uint64_t more = 0;  // further owners (ownerBit), beside aref
};

// The owners of a value or variable beyond its aref, as one word of bits:
// bit i parameter i, kRecvOwner the receiver; kAnyOwner stands for every
// parameter and the receiver, once an owner does not fit. A value that may
// live in the storage of several parameters keeps them all, so that its
// stores and returns are recorded for each.
inline constexpr std::uint64_t kRecvOwner = std::uint64_t{1} << 62;
inline constexpr std::uint64_t kAnyOwner = std::uint64_t{1} << 63;
inline constexpr int kOwnerParams = 62;
inline std::uint64_t ownerBit(int aref) {
  if (aref == -2) return kRecvOwner;
  if (aref < 0) return 0;
  return aref < kOwnerParams ? std::uint64_t{1} << aref : kAnyOwner;
}
// The set without aref's own bit: kAnyOwner stays, also for an aref past
// the bits.
inline std::uint64_t withoutOwner(std::uint64_t set, int aref) {
  return aref >= kOwnerParams ? set : set & ~ownerBit(aref);
}
// Calls f with each owner of the set (a parameter index, -2 the receiver)
// for a function of n parameters, in increasing index order, the receiver
// last; every one when the set holds kAnyOwner.
template <class F>
void eachOwner(std::uint64_t set, int n, bool recv, F&& f) {
  const bool any = (set & kAnyOwner) != 0;
  for (int i = 0; i < n; ++i) {
    if (any || (i < kOwnerParams && (set & (std::uint64_t{1} << i)) != 0)) f(i);
  }
  if (recv && (any || (set & kRecvOwner) != 0)) f(-2);
}

// An open arena statement.
struct arenaFrame {
  std::string name;
  int life = 0;   // -1 for the thread form
  int depth = 0;  // block depth of its body
};

// The caller slot a re-pointed pointer now designates: idx a parameter
// index, -1 the receiver, -2 not known.
struct ptrSrc {
  int idx = -2;
  std::string path;
};

// Where a channel value came from.
struct chanOrigin {
  int Param = 0;
  std::string Path;
  std::string Key;
  bool Live = false;
  bool Spent = false;
  std::string Witness;
};

// The origin of a returned guard.
struct guardYield {
  int Param = 0;
  std::string Path;
  bool Replaced = false;
};

// A parameter slot's states over the exits of a body: their join, the
// last exit that recorded one, and how many did.
struct exitSlot {
  int state = 0;
  int last = 0;
  int seen = 0;
};

// What an interface-typed slot holds: the slot and type of the value
// boxed into it, or, with no concrete type, the interface slot it was
// copied from.
// A wide hold stands for more values than a list keeps: the slot may hold
// any value ever stored into it in the body (fnState::everHeld of its own
// path, which slot names).
struct ifaceHold {
  std::string slot;
  qv::Expr* expr = nullptr;
  std::string concrete;
  bool wide = false;
};
// Every value an interface slot may hold where the paths before a merge
// boxed different ones: sorted by slot and type, each once, at most
// maxBoxes; beyond, one wide hold.
using ifaceBoxes = std::vector<ifaceHold>;
inline constexpr std::size_t maxBoxes = 8;
// The values ever stored into an interface slot, by slot and type.
using everBoxes = std::map<std::pair<std::string, std::string>, qv::Expr*>;

// The package's declaration tables, built once per package check and
// shared by every record of it: an entry added through one record is seen
// by all records made after it.
struct pkgTables {
  // Looked up at every name use, mostly for names it does not hold (each
  // local is checked against it): the flat index answers those without
  // touching an entry.
  namedTable<qv::Fn*> funcs;
  // What a walk of a struct's fields found, by struct name: a yes never
  // changes (a struct's fields are fixed once declared). A no is kept
  // beside it (the fact's bit shifted by four) only from a walk that
  // missed no instance still to be made (see knownFact).
  enum structFact : std::uint8_t { holdsPtr = 1, holdsIface = 2, holdsRefs = 4, sharesRef = 8 };
  mutable strHashMap<std::uint8_t> structFacts;
  methodTable methods;
  strHashSet methodNames;  // only searched
  structTable structs;
  ifaceTable ifaces;
  strMap<bool> pkgNames;
  strMap<strMap<qv::Fn*>> pkgFuncs;
  strMap<std::string> importPrefix;
  // The guard structs of the imported packages, under their names as seen
  // here (foreignName), each with its arena mark.
  strMap<bool> foreignGuards;
  // What the plain structs of the imported packages hold, under the same
  // names.
  strMap<StructHolds> foreignHolds;
  strMap<strSet> importTypes;  // import name -> its struct and interface names
  // The path of each function's file: the load's files outlive the check.
  std::unordered_map<const qv::Fn*, const std::string*> fnPath;
  strMap<qv::File*> declFile;

  // Whether a struct holds a channel by value, whether it reaches one
  // through pointers, whether it holds a port, and whether it or a pointee
  // holds a channel field by value, whether it holds a slice or map whose
  // pointer elements reach a channel. A struct's fields never change once
  // it is made, so an answer kept stands; one whose walk missed an
  // instance still to be made is not kept. Only searched, never walked.
  strHashMap<bool> holdsChanMemo;
  strHashMap<bool> reachesChanMemo;
  strHashMap<bool> sharesChanMemo;
  strHashMap<bool> holdsPortMemo;  // plain struct names only
  strHashMap<bool> holdsPortArgsMemo;  // instances of generic structs, by key
  strHashMap<bool> chanFieldMemo;

  // The mangled names of the struct and function instances made so far
  // (each instance is made once, under a name no other declaration has).
  strSet structMangles;
  strSet fnMangles;
  // The instantiations under way, one inside the other, and the instances
  // of each kind made since the outermost began.
  int instNesting = 0;
  std::size_t chainStructs = 0, chainFns = 0;
  // The instance keys refused for a bound: asked again, they are refused
  // again, so a refused chain does not start over from elsewhere.
  strSet refusedKeys;
  // The struct whose method table was made or grew, once per change, in
  // the order of the changes (tables only ever grow); and the same under
  // the name of the method that was added.
  std::vector<std::string> methodAdds;
  strMap<std::vector<std::string>> methodAddsByName;
  // The structs found to implement each interface, kept up to date from
  // the logs above: only the tables that gained one of the interface's
  // methods since the last question are looked at again (every table, for
  // an interface without methods).
  struct implementerList {
    std::size_t seen = 0;                       // entries of methodAdds taken into account
    strMap<std::size_t> seenBy;  // the same per method name
    strSet names;
  };
  strMap<implementerList> implementers;

  // What each body's last check read, so that a later run of the fixed
  // point can leave alone a body whose inputs are all as they were. A
  // function's summary version moves whenever its summary becomes
  // different from what an earlier reader may have seen: while its body is
  // being checked, when the check ends with another summary than before,
  // and when a composition adds to it.
  struct bodyLog {
    std::vector<std::pair<const qv::Fn*, std::uint64_t>> reads;  // summaries read, at their versions
    std::uint64_t self = 0;                                     // the function's own version after the check
    bool clean = false;                                         // the check reported nothing
    // The interfaces it asked for, and their implementers then.
    std::vector<std::pair<std::string, std::vector<std::string>>> implLists;
    int lits = 0, lives = 0, binds = 0;                         // what it drew from the record's counters
    bool moved = false;  // the check ended with another summary than it started from
    int pass = 0;        // the body pass the check ran in
  };
  std::vector<bodyLog> logs;  // at each function's Log
  const bodyLog* logOf(const qv::Fn* fn) const {
    return fn->Log >= 0 && static_cast<std::size_t>(fn->Log) < logs.size() ? &logs[fn->Log] : nullptr;
  }
  bodyLog& newLog(qv::Fn* fn) {
    if (logOf(fn) == nullptr) {
      fn->Log = static_cast<int>(logs.size());
      logs.emplace_back();
    }
    return logs[fn->Log];
  }
  // The body passes of the package so far: the first is 1.
  int pass = 0;
  // The cycles of calls a re-run checks again whole (openCycles), each in
  // its order, and the cycle of each of their functions (only searched).
  std::vector<std::vector<qv::Fn*>> cycles;
  std::unordered_map<const qv::Fn*, int> cycleOf;
  // The functions whose checks are under way, each with the summary its
  // last complete check gave (the empty one before the first completes),
  // one entry per check, the innermost last; a nested check of the same
  // function hands its result to the entry below. A call into one of them reads
  // that summary, not the one being rebuilt; null when none is under way.
  std::unordered_map<const qv::Fn*, std::vector<qv::Summary>> running;
  const qv::Summary* runningSummary(const qv::Fn* fn) const {
    auto it = running.find(fn);
    if (it == running.end() || it->second.empty()) return nullptr;
    return &it->second.back();
  }
  // How many re-runs of the fixed point changed what each function's
  // returns give. Past a few, the returns of a cycle that does not settle
  // are read as the worst case, which does not move.
  static constexpr int kReturnRounds = 8;
  std::unordered_map<const qv::Fn*, int> returnMoves;
  bool unsettled(const qv::Fn* fn) const {
    auto it = returnMoves.find(fn);
    return it != returnMoves.end() && it->second >= kReturnRounds;
  }
  std::uint64_t lastVersion = 0;
  static std::uint64_t versionOf(const qv::Fn* fn) { return fn->Version; }
  void bump(qv::Fn* fn) { fn->Version = ++lastVersion; }
  // A composition added to fn's sinks. Its callers must look again, but
  // its own check never reads its own sinks except through a call to
  // itself (a read that is logged like any other), so its log still holds.
  void composed(qv::Fn* fn) {
    const std::uint64_t was = versionOf(fn);
    bump(fn);
    if (logOf(fn) != nullptr && logs[fn->Log].self == was) logs[fn->Log].self = versionOf(fn);
  }
};

// The declaration that holds its name in the tables: later declarations
// of a taken name are refused and never checked. Entries are never
// replaced, so a yes is remembered in the declaration.
bool canonical(const pkgTables& t, qv::Fn* fn);

// A move inside a loop body, through a pointer of the body with one
// target, of a guard declared before the body: its report waits for the
// end of the body, and goes (at index at of errors) only when the target
// is not filled again by then.
struct loopMove {
  std::string target;
  qv::Error report;
  std::size_t at = 0;
};

// The part of the record that belongs to one function body. A body check
// installs a fresh one; an on-demand check of a callee saves the caller's
// and puts it back after, as one value.
struct fnState {
  // Set by prepare: the function, and for a long parameter list the
  // parameters' indexes by name (the first of a repeated name).
  qv::Fn* curFn = nullptr;
  std::shared_ptr<const strHashMap<int>> paramNos;
  // The summaries this body read, the implementers of the interfaces it
  // asked for, and what nested checks of other bodies drew from the
  // record's counters meanwhile.
  std::vector<std::pair<const qv::Fn*, std::uint64_t>> reads;
  std::vector<std::pair<std::string, std::vector<std::string>>> implLists;
  int nestedLits = 0, nestedLives = 0, nestedBinds = 0;
  // The tables of every name of the body are copied at each loop round:
  // they share what the copies have in common.
  forkMap<typ> vars;

  forkMap<int> declDepth;
  // A local of an inner block was given a parameter's or the receiver's
  // name: only then may declDepth hide a parameter.
  bool paramShadowed = false;
  // The names noted at each block depth, so that leaving a block visits its
  // own names, not every name of the body. A name may stay listed at a
  // depth it has since left: declDepth decides.
  depthLists declaredAt;
  forkMap<bool> localVars;
  // Outer variables whose call-local mark a store in a block at that depth
  // cleared: the block's end puts the mark back, for the paths that skip it.
  std::map<int, std::vector<std::string>> clearedMarks;
  strMap<place> places;
  std::vector<arenaFrame> arenaFrames;
  strMap<int> guardState;
  forkMap<int> placeLives;
  std::map<int, std::string> lifeName;
  // Inside loops: the names noted since each enclosing loop began,
  // innermost last. A name of the body that the last one lacks was in
  // scope when the innermost loop began: inside it, an outer name.
  std::vector<strHashSet> loopNotes;
  // The waiting loop moves of each enclosing loop, beside loopNotes.
  std::vector<std::vector<loopMove>> loopMoves;
  bindMap binds;
  // Pointer path -> its candidate targets; an entry counts only while
  // binds holds no slot under the same path.
  candTable cands;
  forkMap<int> flows;
  int blockDepth = 0;
  std::vector<int> branchDepths{0};
  strMap<int> pins;
  strMap<int> defers;
  strMap<int> holds;
  strMap<bool> incoming;
  strMap<std::string> incomingFrom;
  strMap<ptrSrc> retargets;
  strMap<bool> replaced;
  std::vector<guardYield> yields;
  // The exits of the body so far, and the states of the parameter slots
  // they recorded: the successful exits (returns and the end), and apart
  // from them the error exits (or return), which a caller under or return
  // never goes on from.
  int exitCount = 0;
  strMap<exitSlot> exitStates;
  int errCount = 0;
  strMap<exitSlot> errStates;
  // The call directly under the or return being checked, and whether its
  // replay has recorded the error exit already.
  const qv::Expr* orCall = nullptr;
  bool orNoted = false;
  // The error variables that hold an error here (inside the arm of a test
  // against nil that rules nil out, or made by the error builtin), until
  // they are assigned again: a return of one is an error exit.
  strSet failedErrs;
  // The slots a call's error exits left other than its successful exits
  // did (their states before and after the error exits were applied), for
  // the error variable given the call's result (errFor, named at the store
  // before the call's summary is applied): where a test of it against nil
  // returns on the error, the code behind the test goes on from the
  // successful exits' states, and inside an arm that runs only on the
  // error, from the error exits'. Kept until a store names the variable, a
  // branch or a loop; none when one call applied several summaries.
  // Per slot: its state after the successful exits (before), after the
  // call (after: both kinds of exit met), and after the error exits
  // (failed); 0 for none.
  struct errUndo {
    std::string path;
    bool had = false;
    int before = 0;
    bool has = false;
    int after = 0;
    int failed = 0;
  };
  struct errPend {
    int stmt = 0;
    std::vector<errUndo> list;
  };
  std::optional<std::pair<std::string, qv::Pos>> errFor;
  // While a call whose error is kept is applied: each slot whose state it
  // wrote, with the state before its first write (0 for none).
  bool logTouches = false;
  strMap<int> touchedBefore;
  std::optional<qv::Pos> lastErrPos;
  strMap<errPend> errPending;
  // Statements checked so far in the body: the test must follow the call's
  // statement directly, so that nothing else changed the slots between.
  int stmtSeq = 0;
  // The constant index of the element store whose pointer is being bound,
  // -1 none.
  int storeIndex = -1;
  strMap<std::vector<chanOrigin>> chanFrom;
  strMap<ifaceBoxes> ifaceHolds;
  // Every value stored into each interface slot so far, whatever the path:
  // what a wide hold may be.
  strMap<everBoxes> everHeld;
  std::vector<qv::ChanOp> ops;
  // The leading ops known to be spends. A branch only appends to ops, so
  // the forked flow tables leave these in place: the merge of spends alone
  // keeps them as they are (see flowTables::opsBase).
  std::size_t spendLead = 0;
  strMap<int> reseats;
  strMap<int> stateStamp;
  std::vector<qv::ChanAlt> alts;
  strMap<bool> altMarked;
  strMap<std::vector<std::string>> altFields;
  strMap<std::vector<std::string>> elemAliases;
  // The local slots the pointer elements of a slice or map variable
  // (name + "[]") may point at, for element types the element aliases do
  // not follow: given by a literal or by a store into an element.
  strMap<std::vector<std::string>> ptrElems;
  // The slot paths of the storage the pointer elements of the literal a
  // variable was given point into, for the storage resolver; kept until
  // the variable is given another value, so they only ever add answers.
  strMap<std::vector<std::string>> litTargets;
  // The locals whose literal targets are every pointer their elements may
  // hold: given a literal of traced pointers and since written in their
  // elements alone, never named otherwise. The loop nesting they were
  // declared at: a later round of a loop may store before the read.
  strMap<int> litWhole;
  // The slice and map locals given fresh storage (a literal or a zero
  // value) and since named only to read or write their elements: nothing
  // else shares that storage, which dies with the local's block.
  forkMap<bool> freshHeld;
  // The slot paths whose elements a by-value slice or map variable shares:
  // what it was copied from (a variable, a window of one, an element of a
  // container of them, an argument a call hands back), for the storage
  // resolver. Grown in a deeper block, replaced at the variable's own.
  strMap<std::vector<std::string>> aggShares;
  // The local pointer variables no binding traces (a fresh *T, a copy of
  // one) whose value a pointer slot was given: it points where they do,
  // for the storage resolver. Only ever grown until the root is declared
  // again.
  strMap<std::vector<std::string>> ptrGiven;
  // For a pointer field a local holds by value (the path "c.src"), the
  // deepest block of what the stores into it pointed at: -1 for none that
  // dies in the call, the largest int for some not known. A field with no
  // entry was given something else too.
  strMap<int> fieldHeld;
  // The local structs declared as zero values that no store has replaced
  // as a whole or in part since: a pointer field of one with no entry in
  // fieldHeld still holds nothing.
  forkMap<bool> zeroHeld;
  // The owner of a slice or map field of a by-value local struct (the
  // path "s.f"), known while the struct is reached by its name alone and
  // outside loops: see field_owners.h.
  struct fieldOwner {
    int life = 0;
    int aref = -1;
    std::uint64_t more = 0;
    bool local = false;
  };
  strMap<fieldOwner> fieldOwners;
  // The locals whose address was taken in this body.
  forkMap<bool> addressed;
  // The owners of the fields of the last direct call's result, one per
  // field its callee's summary names (field, owner).
  const qv::Expr* ownedCall = nullptr;
  std::vector<std::pair<std::string, fieldOwner>> ownedFields;
  forkMap<bool> zeroLocals;
  // Literals whose pointer elements point at the locals of a block deeper
  // than their storage keeps alive, held in that block: the depth the
  // literal being checked is held at (-1 none), and the deepest such block
  // each literal node and each variable holding one keeps alive.
  int litHolder = -1;
  std::unordered_map<const qv::Expr*, int> litDepth;
  forkMap<int> heldDepth;

  storageTable storageOf;
  int nextStorage = 0;
  std::map<int, bool> frozenStorage;
  bool wroteRecv = false;
  std::vector<bool> wroteParams;
  std::set<qv::WroteAt> wroteBelow;
  std::set<qv::WroteAt> wroteParts;
  bool returnsFrozen = false;
  std::vector<int> retFrozenFrom;
  strMap<int> valueParam;
  strMap<std::string> valuePath;

  bool inThreadCall = false;
  // Set while a deferred call is checked: the position of that call, whose
  // summary pins what it touches until the block ends.
  std::optional<qv::Pos> deferCall;
  strMap<std::string> portOwner;
  std::vector<bool> portKeep;
  std::vector<qv::PortRelay> portRelays;
  std::vector<qv::PortLink> portLinks;
  // The result places where some return gave a port not linked to a
  // pointer parameter's channel.
  strSet retOther;
  bool inAssignTarget = false;
  bool consuming = false;
  int consumeDepth = 0;
  std::string consumeName;
  // While a declaration's value that is a receive is checked: that receive
  // node, and the variable it declares.
  const qv::Expr* recvNode = nullptr;
  std::string recvName;
  // The last expression a use was checked on, and its root variable: a
  // field selected from it has the same root.
  const qv::Expr* touchNode = nullptr;
  std::string touchRoot;
  // Parameter slots ("param:path") whose first event in the body was a
  // store of a fresh guard: a later move out of them moves the body's own
  // value, not the caller's.
  strMap<bool> ownFilled;
  // Above 0 while a loop body is checked ahead of its reported check, for
  // the state its later iterations start from: errors are not reported.
  int quiet = 0;
  // Set while a loop body is checked again for the mutable-pointer rule
  // (ptr_round), and the number of such rounds the body took.
  bool ptrRound = false;
  int ptrRounds = 0;
  // Above 0 while a call through an interface holding more values than
  // are kept apart runs as the interface itself: every value it was given
  // is judged after it, so a move through it spreads to no candidate.
  int wholeIface = 0;
  // The parts of an if's condition its truth is made of (the condition,
  // and the operands of a && or || or ! among them), and for those whose
  // operands call something, the slot states where the part holds and
  // where it does not: each arm of the if starts from its own.
  struct condStates {
    strMap<int> tGuard, tStamp, fGuard, fStamp;
  };
  std::unordered_set<const qv::Expr*> condSpine;
  std::unordered_map<const qv::Expr*, condStates> condSplits;
};

// The saved per-function part of a record (snap, restore): the caller's
// record itself, moved out whole, never copied.
struct savedState {
  std::string curPath;
  std::unique_ptr<fnState> fn;
};

// The plain path of the selection or index checked last while bindings
// exist, so a chain of them builds its path once.
struct pathMemo {
  const qv::Expr* node = nullptr;
  std::string path;
  bool ok = false;
};

struct checker {
  checker(pkgTables& tables, qv::Arena& arena, std::string path)
      : pkg(tables), arena(arena), curPath(std::move(path)) {}

  pkgTables& pkg;
  qv::Arena& arena;  // new tree nodes live as long as the load's tree
  std::string curPath;

  // Modes.
  std::optional<strMap<std::string>> paramBounds;  // type parameter -> bound
  bool inTemplate = false;
  bool grounding = false;
  bool rerun = false;
  strMap<bool> instantiating;

  // Record-wide counters and caches: never reset between functions.
  std::unordered_map<const qv::Expr*, std::string> litNames;
  int litSeq = 0;
  // A held value taken as its concrete type for an interface argument:
  // one box per value and type, so that what is recorded of the box is
  // the same at every check of the body.
  std::map<std::pair<const qv::Expr*, std::string>, qv::Expr*> heldBoxed;
  std::map<int, int> lifeDepth;
  std::map<int, bool> sharedLife;
  int lastLife = 0;
  int lastBindID = 0;
  std::unordered_set<const qv::Fn*> ensuring;
  bool usedImpls = false;
  // The root variable of each expression whose parameter flow was asked
  // for: a chain of selections asks at every link.
  std::unordered_map<const qv::Expr*, std::string> flowRoots;
  pathMemo lastPath;
  // The loops being checked with their reports, one inside the other, and
  // the extra rounds the outermost of them and everything inside it have
  // taken.
  int loopNesting = 0;
  int loopRounds = 0;

  fnState st;
  // The tables of the last copy a loop's later iterations ran on: the next
  // copy reuses their nodes instead of allocating the whole state anew.
  fnState spareState;

  std::vector<qv::Error> errors;
  std::vector<qv::Error> warns;

  // Reports are rare beside the checks that look for them: they are kept
  // out of line and out of the hot paths' code.
  template <class... A>
  [[gnu::cold, gnu::noinline]] void error(qv::Pos p, std::string_view key, const A&... args) {
    if (st.quiet > 0) return;
    errors.emplace_back(curPath, p.Line, p.Col, msg::Fmt(key, args...));
  }
  // A finished error of the body being checked.
  [[gnu::cold, gnu::noinline]] void report(qv::Error e) {
    if (st.quiet > 0) return;
    errors.push_back(std::move(e));
  }
  [[gnu::cold, gnu::noinline]] void warn(qv::Pos p, std::string_view key) {
    warns.emplace_back(curPath, p.Line, p.Col, msg::Fmt(key));
  }

  // A nested check finds a fresh record installed and never touches the
  // saved one.
  // The state moved out for a nested check of another body, which starts
  // its own (checkBody) before it reads any.
  // The block a state was saved in is kept once it is put back: the next
  // nested check moves into it instead of allocating one.
  savedState snap() {
    if (spareSaved.empty()) return savedState{curPath, std::make_unique<fnState>(std::move(st))};
    savedState s{curPath, std::move(spareSaved.back())};
    spareSaved.pop_back();
    *s.fn = std::move(st);
    return s;
  }
  void restore(savedState&& s) {
    curPath = std::move(s.curPath);
    st = std::move(*s.fn);
    spareSaved.push_back(std::move(s.fn));
  }
  // Blocks of saved states put back, each holding a moved-from state.
  std::vector<std::unique_ptr<fnState>> spareSaved;
};

// An Error record from a path, a position and a finished message.
inline qv::Error diagAt(const std::string& path, qv::Pos p, std::string m) {
  return qv::Error(path, p.Line, p.Col, std::move(m));
}

}  // namespace check
