// The syntax tree of one file: declarations, statements and expressions.
// Plain records with a kind tag, allocated in the Arena of the load that
// parsed them; their texts (Text) and the lists that never change (List)
// view bytes of the same arena. The checker annotates them in place.
#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <vector>

#include "qv/arena.h"
#include "qv/list.h"
#include "qv/text.h"
#include "qv/error.h"
#include "qv/token.h"

namespace qv {

struct Expr;
struct Stmt;
struct Fn;

// A written type. Key set: a map Key to Elem; else Elem set: a slice of Elem;
// else a named type (Name, Ptr, Args). Shared by the names of one group.
struct Type {
  qv::Type* Elem = nullptr;
  qv::Type* Key = nullptr;
  Text Name;
  Text At;  // checker: file the type was written in
  qv::Pos Pos;
  List<qv::Type*> Args;
  bool Ptr = false;
  bool Iface = false;  // checker
};

struct Import {
  Text Path;  // as written, relative to the importing package
  Text Name;
  qv::Pos Pos;  // the import keyword
};

struct Field {
  Text Name;
  qv::Type* Type = nullptr;
  qv::Pos Pos;
};

struct TypeParam {
  Text Name;
  Text Bound;  // an interface name, or empty
  qv::Pos Pos;
};

struct Param {
  Text Name;
  qv::Type* Type = nullptr;
  qv::Pos Pos;
};

struct Struct {
  Text Name;
  std::vector<Field> Fields;
  bool Guard = false;
  bool Arena = false;
  std::vector<TypeParam> Params;
  Text Mangle;  // checker: instances only
  Text Pkg;     // loader: prefix of an imported package
  qv::Pos Pos;         // the struct keyword
};

struct Sig {
  Text Name;
  std::vector<Param> Params;
  qv::Type* Result = nullptr;
  bool Err = false;  // value-and-error result; Result is the value type
  qv::Pos Pos;
};

struct Iface {
  Text Name;
  std::vector<Sig> Methods;
  Text Pkg;
  qv::Pos Pos;  // the interface keyword
};

// Call-summary entries (written by the checker).
struct Sink {
  int Ptr = 0;   // parameter whose reachable storage receives the value
  int From = 0;  // parameter whose storage the value lives in
  // The value is From's own storage: its pointer, or the address of a part
  // of its pointee held by value; not storage reached through it.
  bool Own = false;
  // Every store it stands for went into Ptr's own slice or map elements,
  // none below a pointer they hold.
  bool Shallow = false;
  // The places below Ptr the stores went into, as paths without root
  // ("hits", "items[]"), sorted, each once; empty when some store went
  // into no one field (Ptr itself, or past a pointer it holds).
  std::vector<std::string> Paths;

  bool operator==(const Sink&) const = default;
};
// A store of the pointer that parameter From holds at Path into the
// place at path Into below parameter Ptr (-1 the receiver on both ends):
// me.dst.p = me.y is {-1, "dst.p", -1, "y"}, a.dst.p = b.y {0, "dst.p",
// 1, "y"}. Paths are field names joined by ".", "[]" for an element, "*"
// for a dereference; Path is empty for the parameter itself. Plain: the
// store goes only through the parameter's own pointer or elements and
// stores a parameter itself, which the sink between the two parameters
// judges at calls; it is kept for the calls that hand fields on.
struct FieldSink {
  int Ptr = 0;
  std::string Into;
  int From = 0;
  std::string Path;
  bool Plain = false;
  // The value stored is an interface: at a call the place takes what the
  // argument holds, as a direct store of it would.
  bool Iface = false;

  bool operator==(const FieldSink&) const = default;
  auto operator<=>(const FieldSink&) const = default;
};
struct SinkUse {
  Fn* Callee = nullptr;
  std::vector<int> Map;  // callee parameter index to caller parameter index (-1 none)
  std::vector<char> Own;  // per entry: the argument is that parameter's own storage
  std::vector<char> Exact;  // per entry: the argument is that parameter itself

  bool operator==(const SinkUse&) const = default;
};
// A pointer field of the returned struct (Field, below the result) that
// the body set from what parameter Param (-1 the receiver) points at, at
// Path below it: the call's result field stands for the argument's slot.
struct RetField {
  std::string Field;
  int Param = 0;
  std::string Path;

  bool operator==(const RetField&) const = default;
  auto operator<=>(const RetField&) const = default;
};
// A write through the pointer held at Path below parameter Param (-1 the
// receiver): the caller's pointer at that path is written through. Under:
// a path cut at its bound, the write may go through any pointer at or
// below it.
struct WroteAt {
  int Param = 0;
  std::string Path;
  bool Under = false;

  bool operator==(const WroteAt&) const = default;
  auto operator<=>(const WroteAt&) const = default;
};
// A slice or map field of the returned struct (Field) that every return
// sets from the storage of parameter Param alone.
struct RetOwner {
  std::string Field;
  int Param = 0;

  bool operator==(const RetOwner&) const = default;
  auto operator<=>(const RetOwner&) const = default;
};
struct GuardRet {
  int Param = 0;
  std::string Path;
  bool Live = false;

  bool operator==(const GuardRet&) const = default;
};
// A port received through the port of one parameter is sent on through
// the port of another: both index the PortKeep flags.
struct PortRelay {
  int From = 0;
  int To = 0;

  bool operator==(const PortRelay&) const = default;
};
// A port the function leaves linked to the channel that its pointer
// parameter Chan points to: in its result, at Path below it (To -1), or
// stored at Path below parameter To. Chan and To index the PortKeep flags.
// Mixed: some return gives, at that place of the result, a port of another
// kind (from a call, or from the caller).
struct PortLink {
  int Chan = 0;
  int To = -1;
  std::string Path;
  bool Mixed = false;

  bool operator==(const PortLink&) const = default;
};
struct ChanClose {
  int Param = 0;
  std::string Path;
  bool Move = false;
  bool Maybe = false;
  bool Open = false;

  bool operator==(const ChanClose&) const = default;
};
struct ChanUse {
  int Param = 0;
  std::string Path;
  // Path names what the slot held when the function was entered: the body
  // re-points a pointer on it before the use, so a caller judges its slot
  // as it stood before the call's re-pointings.
  bool Entry = false;

  bool operator==(const ChanUse&) const = default;
};
struct ChanRetarget {
  int Param = 0;
  std::string Path;
  int From = 0;
  std::string FromPath;

  bool operator==(const ChanRetarget&) const = default;
};
struct ChanAlt {
  int Param = 0;
  std::string Path;
  int From = 0;
  std::string FromPath;
  bool DropEntry = false;

  bool operator==(const ChanAlt&) const = default;
};
struct ChanOp {
  int Kind = 0;  // 1 spend, 2 retarget, 3 open
  int Param = 0;
  std::string Path;
  int From = 0;
  std::string FromPath;
  bool Maybe = false;
  bool Nil = false;

  bool operator==(const ChanOp&) const = default;
};

// Where the reference one return gives lives, as the six return fields
// say it for that return alone: the caller's storage (Escapes) of
// parameter Param (-1 none known), the receiver's storage (Recv), the
// receiver itself or a part of it (Self, with Path below it), a copy of
// the receiver (Copy) or of parameter Param's Path; all clear for fresh
// storage, which lives as long as anything.
struct RetSrc {
  bool Escapes = false;
  bool Recv = false;
  bool Self = false;
  bool Copy = false;
  std::string Path;
  int Param = -1;
  // Not a place a return names: the result may live in storage this
  // parameter or the receiver owns (reached through its pointers).
  bool Owner = false;

  bool operator==(const RetSrc&) const = default;
};

// What callers read of a function's check (written by the checker).
struct Summary {
  bool RetEscapes = false;
  bool RetRecv = false;
  bool RetSelf = false;
  bool RetCopy = false;
  std::string RetPath;
  int RetParam = -1;
  // The return fields above are the last summarised return's; RetSrcs
  // holds every summarised return's source (repeats left out, in the
  // order met), so that a call's value is judged by the worst of them.
  // Past kRetSrcs sources RetWide is set instead: the result may live in
  // the storage of any argument or of the receiver.
  static constexpr std::size_t kRetSrcs = 8;
  std::vector<RetSrc> RetSrcs;
  bool RetWide = false;
  std::vector<GuardRet> RetGuards;
  // Sorted, each once: the pointer fields of every return's struct.
  std::vector<RetField> RetFields;
  // Sorted, each once: the fields every return so far gives one owner;
  // RetOwnersSeen once a return was summarised.
  std::vector<RetOwner> RetOwners;
  bool RetOwnersSeen = false;
  std::vector<Sink> Sinks;
  // Sorted, each once.
  std::vector<FieldSink> FieldSinks;
  std::vector<SinkUse> SinkUses;
  std::vector<ChanClose> ChanCloses;
  std::vector<ChanUse> ChanUses;
  std::vector<ChanRetarget> ChanRetargets;
  std::vector<ChanAlt> ChanAlts;
  std::vector<ChanOp> ChanOps;
  // The spends (Kind 1) the body leaves at its error exits and not on every
  // successful one: a caller that goes on after an error takes them beside
  // ChanOps, as maybe-spends; one under or return leaves them to its own
  // error exit.
  std::vector<ChanOp> ErrSpends;
  bool RetEmpty = false;
  std::vector<bool> PortKeep;
  std::vector<PortRelay> PortRelays;
  std::vector<PortLink> PortLinks;
  bool WroteRecv = false;
  std::vector<bool> WroteParams;
  // Sorted, each once.
  std::vector<WroteAt> WroteBelow;
  // The storage below the pointer receiver (-1) or a pointer parameter that
  // the marks above write, as the caller names it below what it gave (Path
  // ".moves", ".items[]"; "" the whole), sorted, each once. A mark with no
  // part listed writes the whole.
  std::vector<WroteAt> WroteParts;
  bool ReturnsFrozen = false;
  std::vector<int> RetFrozenFrom;
};

// The summary of a function the checker has not summarized.
inline const Summary kNoSummary{};

struct Fn {
  Text Name;
  Param* Recv = nullptr;
  std::vector<TypeParam> TParams;
  std::vector<Param> Params;
  qv::Type* Result = nullptr;
  std::vector<Stmt*> Body;
  qv::Pos Pos;   // the name
  qv::Pos Pair;  // the "(" of a value-and-error result
  bool Extern = false;
  bool Err = false;

  // Call summary: null until the checker writes one, so that a parsed
  // function carries none.
  Summary* Sum = nullptr;
  const Summary& sum() const { return Sum != nullptr ? *Sum : kNoSummary; }
  // The summary to write, made in arena a (the load's) on first use.
  Summary& sum(Arena& a) {
    if (Sum == nullptr) Sum = a.make<Summary>();
    return *Sum;
  }

  // Marks.
  bool Done = false;
  bool Canonical = false;  // found to hold its name in the checker's tables
  bool Template = false;
  int Log = -1;               // the checker's log of the body's last check
  std::uint64_t Version = 0;  // moves whenever the call summary may read otherwise
  Text Mangle;
  Text Pkg;
};

// One parsed source file.
struct File {
  std::string Path;
  std::vector<Import> Imports;
  std::vector<Struct*> Structs;
  std::vector<Iface*> Ifaces;
  std::vector<Fn*> Decls;
  std::vector<Error> Warns;  // checker
};

// ---- Expressions -------------------------------------------------------

enum class EK : uint8_t {
  NilLit, IntLit, BoolLit, StrLit, Name, Unary, Binary, Deref, Addr, Box, Zero, Convert,
  Freezed, TypeUse, TypeApp, SliceLit, MapLit, ChanOpen, Index, SliceExpr, Select, Call,
  MethCall, OrReturn,
};

struct Expr {
  const EK kind;
};

struct NilLit : Expr {
  static constexpr EK kKind = EK::NilLit;
  qv::Pos Pos;
};
struct IntLit : Expr {
  static constexpr EK kKind = EK::IntLit;
  Text Val;  // the digits as written
  qv::Pos Pos;
};
struct BoolLit : Expr {
  static constexpr EK kKind = EK::BoolLit;
  bool Val = false;
  qv::Pos Pos;
};
struct StrLit : Expr {
  static constexpr EK kKind = EK::StrLit;
  Text Val;
  qv::Pos Pos;
};
// Members run from the smallest, so that they fill the bytes after the kind.
struct Name : Expr {
  static constexpr EK kKind = EK::Name;
  bool Move = false;  // checker
  qv::Pos Pos;
  Text Name;
  qv::Type* Type = nullptr;  // checker
};
struct Unary : Expr {
  static constexpr EK kKind = EK::Unary;
  Kind Op = Kind::Minus;
  Expr* X = nullptr;
  qv::Pos Pos;
};
struct Binary : Expr {
  static constexpr EK kKind = EK::Binary;
  Kind Op = Kind::Plus;
  Expr* L = nullptr;
  Expr* R = nullptr;
  qv::Pos Pos;
};
struct Deref : Expr {
  static constexpr EK kKind = EK::Deref;
  Expr* X = nullptr;
  qv::Type* Type = nullptr;  // checker
  bool Move = false;         // checker
  qv::Pos Pos;
};
struct Addr : Expr {
  static constexpr EK kKind = EK::Addr;
  Expr* X = nullptr;
  qv::Pos Pos;
};
struct Box : Expr {
  static constexpr EK kKind = EK::Box;
  Expr* X = nullptr;
  Text Iface;
  Text Concrete;
  qv::Pos Pos;
};
struct Zero : Expr {
  static constexpr EK kKind = EK::Zero;
  qv::Type* Type = nullptr;
  qv::Pos Pos;
};
struct Convert : Expr {
  static constexpr EK kKind = EK::Convert;
  qv::Type* Type = nullptr;
  Expr* X = nullptr;
  Text Arena;  // checker
  qv::Pos Pos;
};
struct Freezed : Expr {
  static constexpr EK kKind = EK::Freezed;
  Expr* X = nullptr;
  qv::Pos Pos;
};
struct TypeUse : Expr {
  static constexpr EK kKind = EK::TypeUse;
  qv::Type* Type = nullptr;
  qv::Pos Pos;
};
struct TypeApp : Expr {
  static constexpr EK kKind = EK::TypeApp;
  Text Name;
  List<qv::Type*> Args;
  qv::Pos Pos;
};
struct SliceLit : Expr {
  static constexpr EK kKind = EK::SliceLit;
  qv::Type* Elem = nullptr;
  std::vector<Expr*> Elts;
  qv::Pos Pos;
};
// One key and value of a map literal.
struct MapElem {
  Expr* K = nullptr;
  Expr* V = nullptr;
};
struct MapLit : Expr {
  static constexpr EK kKind = EK::MapLit;
  qv::Type* Key = nullptr;
  qv::Type* Val = nullptr;
  std::vector<MapElem> Elts;
  qv::Pos Pos;
};
struct ChanOpen : Expr {
  static constexpr EK kKind = EK::ChanOpen;
  qv::Type* Elem = nullptr;  // the same record as Type->Args[0]
  Expr* N = nullptr;
  qv::Type* Type = nullptr;
  qv::Pos Pos;
};
struct Index : Expr {
  static constexpr EK kKind = EK::Index;
  Expr* X = nullptr;
  Expr* I = nullptr;
  qv::Type* Type = nullptr;  // checker
  qv::Type* Key = nullptr;   // checker
  int Slot = 0;              // checker
  qv::Pos Pos;
};
struct SliceExpr : Expr {
  static constexpr EK kKind = EK::SliceExpr;
  Expr* X = nullptr;
  Expr* Lo = nullptr;
  Expr* Hi = nullptr;
  qv::Type* Elem = nullptr;  // checker
  bool Str = false;          // checker
  qv::Pos Pos;
};
struct Select : Expr {
  static constexpr EK kKind = EK::Select;
  bool Ptr = false;   // checker
  bool Move = false;  // checker
  qv::Pos Pos;
  Text Name;
  Expr* X = nullptr;
  qv::Type* Type = nullptr;  // checker
};
struct Call : Expr {
  static constexpr EK kKind = EK::Call;
  bool Err = false;         // checker
  bool YieldEmpty = false;  // checker
  qv::Pos Pos;
  Text Name;
  List<qv::Type*> TArgs;
  std::vector<Expr*> Args;
  qv::Type* Type = nullptr;  // checker
  Text Pkg;                  // checker
};
struct MethCall : Expr {
  static constexpr EK kKind = EK::MethCall;
  bool Err = false;         // checker
  bool Guard = false;       // checker
  bool YieldEmpty = false;  // checker
  qv::Pos Pos;
  Expr* X = nullptr;
  Text Name;
  std::vector<Expr*> Args;
  Expr* Recv = nullptr;      // checker
  Text TypeName;             // checker
  Text Iface;                // checker
  Text Pkg;                  // checker
  qv::Type* Type = nullptr;  // checker
};
struct OrReturn : Expr {
  static constexpr EK kKind = EK::OrReturn;
  Expr* X = nullptr;
  qv::Type* Type = nullptr;  // checker
  qv::Pos Pos;
};

// ---- Statements --------------------------------------------------------

enum class SK : uint8_t {
  Let, Assign, ExprStmt, Return, IfStmt, ForStmt, ForIn, SelectStmt, ArenaStmt, ThreadStmt,
  DeferStmt,
};

struct Stmt {
  const SK kind;
};

struct Let : Stmt {
  static constexpr SK kKind = SK::Let;
  Text Name;
  Expr* X = nullptr;
  qv::Type* Type = nullptr;  // checker
  qv::Pos Pos;
  // checker: the value as written, before the checker rewrote X, so that a
  // later check of the same body checks the same declaration.
  Expr* Written = nullptr;
};
struct Assign : Stmt {
  static constexpr SK kKind = SK::Assign;
  Expr* Target = nullptr;
  Expr* X = nullptr;
  qv::Pos Pos;
  bool Frozen = false;  // checker: the value was written as freeze(...)
};
struct ExprStmt : Stmt {
  static constexpr SK kKind = SK::ExprStmt;
  Expr* X = nullptr;
  qv::Pos Pos;
};
struct Return : Stmt {
  static constexpr SK kKind = SK::Return;
  Expr* X = nullptr;
  qv::Pos Pos;
};
struct IfStmt : Stmt {
  static constexpr SK kKind = SK::IfStmt;
  Expr* Cond = nullptr;
  std::vector<Stmt*> Then;
  std::vector<Stmt*> Else;  // else if: one IfStmt
  qv::Pos Pos;
};
struct ForStmt : Stmt {
  static constexpr SK kKind = SK::ForStmt;
  Expr* Cond = nullptr;
  std::vector<Stmt*> Body;
  qv::Pos Pos;
};
struct ForIn : Stmt {
  static constexpr SK kKind = SK::ForIn;
  Text Index;  // empty in the one-variable form
  Text Name;
  Expr* Seq = nullptr;
  std::vector<Stmt*> Body;
  qv::Type* Elem = nullptr;  // checker
  qv::Type* Key = nullptr;   // checker
  qv::Pos Pos;
};
// One arm of a select statement.
struct SelectArm {
  Text Var;
  qv::Pos VarPos;
  Expr* Chan = nullptr;
  bool Send = false;
  Expr* Val = nullptr;
  std::vector<Stmt*> Body;
  qv::Type* Elem = nullptr;  // checker
  qv::Pos Pos;               // the case keyword
};
struct SelectStmt : Stmt {
  static constexpr SK kKind = SK::SelectStmt;
  std::vector<SelectArm*> Arms;
  bool Or = false;
  qv::Pos Pos;
};
struct ArenaStmt : Stmt {
  static constexpr SK kKind = SK::ArenaStmt;
  Text Name;
  bool Thread = false;
  bool Shared = false;
  std::vector<Stmt*> Body;
  qv::Pos Pos;
};
struct ThreadStmt : Stmt {
  static constexpr SK kKind = SK::ThreadStmt;
  Expr* Call = nullptr;
  qv::Pos Pos;
};
struct DeferStmt : Stmt {
  static constexpr SK kKind = SK::DeferStmt;
  Expr* Call = nullptr;
  qv::Pos Pos;
};

// ---- Checked down-casts -----------------------------------------------

template <class T>
bool isa(const Expr* e) {
  return e != nullptr && e->kind == T::kKind;
}
template <class T>
bool isa(const Stmt* s) {
  return s != nullptr && s->kind == T::kKind;
}
template <class T, class B>
T* as(B* n) {
  assert(isa<T>(n));
  return static_cast<T*>(n);
}
template <class T, class B>
const T* as(const B* n) {
  assert(isa<T>(n));
  return static_cast<const T*>(n);
}
// The node as a T, or null when it is another kind.
template <class T, class B>
T* dyn(B* n) {
  return isa<T>(n) ? static_cast<T*>(n) : nullptr;
}

// A new node of type T in the arena, every field at its default.
template <class T>
T* node(Arena& a) {
  if constexpr (std::is_base_of_v<Expr, T>) {
    return a.make<T>(Expr{T::kKind});
  } else {
    return a.make<T>(Stmt{T::kKind});
  }
}

// The position of any expression; the zero position for none.
qv::Pos exprPos(const Expr* e);

}  // namespace qv
