// The parser record shared by the parse_*.cpp files: the token cursor, the
// first error with its unwinding, and the rules of files, declarations and
// types (parse.cpp), statements (parse_stmt.cpp) and expressions
// (parse_expr.cpp). Private to the parser.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "msg/msg.h"
#include "qv/arena.h"
#include "qv/ast.h"
#include "qv/error.h"
#include "qv/parse.h"
#include "qv/token.h"

namespace qv {

// Raised after the first error is recorded; caught only by Parse and by the
// speculative generic bracket.
struct bailout {};

class parser {
 public:
  parser(Arena& arena, std::string_view path, const std::vector<Token>& toks)
      : arena_(arena), path_(path), toks_(toks) {}

  File* parseFile();

  ErrorPtr err;  // the first error; set exactly when a bailout was raised

 private:
  // ---- Token cursor ----
  const Token& cur() const { return toks_[pos_]; }
  bool at(Kind k) const { return toks_[pos_].kind == k; }
  // Never moves past the end-of-file token, the last of the list.
  void next() {
    if (toks_[pos_].kind != Kind::EOF_) ++pos_;
  }
  bool accept(Kind k) {
    if (!at(k)) return false;
    next();
    return true;
  }
  void skipNL() {
    while (at(Kind::Newline)) next();
  }
  // The token right after the current one, newlines counted.
  const Token& peek() const { return pos_ + 1 < toks_.size() ? toks_[pos_ + 1] : toks_.back(); }
  // The n-th token from the current one, newlines not counted (the current
  // token, when not a newline, is the 0-th).
  const Token& ahead(int n) const;

  void expect(Kind k);
  Token expectIdent();
  template <class... A>
  [[noreturn]] void failAt(Pos p, std::string_view key, const A&... args) {
    if (!err) err = makeError(path_, p, msg::Fmt(key, args...));
    throw bailout{};
  }
  template <class... A>
  [[noreturn]] void failf(std::string_view key, const A&... args) {
    failAt(cur().pos(), key, args...);
  }

  // One level of nesting (bracket, parenthesis, brace, block or written
  // type) for as long as it lives; refuses the level past kMaxNesting at the
  // token that opens it, so every recursion over the input stays bounded.
  class level {
   public:
    level(parser& p, const Token& opener) : p_(p) {
      if (p_.depth_ >= kMaxNesting) p_.failAt(opener.pos(), "imbrication trop profonde");
      ++p_.depth_;
    }
    ~level() { --p_.depth_; }
    level(const level&) = delete;
    level& operator=(const level&) = delete;

   private:
    parser& p_;
  };

  template <class T>
  T* make() {
    return node<T>(arena_);
  }
  // A token's text for the nodes to hold: the static spelling of the words
  // that most texts are, else a copy in the arena.
  Text text(std::string_view s) {
    static constexpr std::string_view kCommon[] = {"me", "int", "u8", "bool", "string", "error"};
    for (const std::string_view w : kCommon) {
      if (s == w) return Text(w);
    }
    return arena_.text(s);
  }

  // ---- Files, declarations, types (parse.cpp) ----
  Import importDecl();
  Struct* structDecl();
  Iface* ifaceDecl();
  Fn* decl();
  std::vector<TypeParam> typeParams();
  List<Type*> typeArgs();
  Param* receiver();
  struct sigParts {
    std::vector<Param> params;
    Type* result = nullptr;
    bool err = false;
    Pos pair;
  };
  sigParts signature();
  struct nameGroup {
    std::vector<Token> names;
    Type* type = nullptr;
  };
  nameGroup nameTypeList();
  void paramGroup(std::vector<Param>& out);
  void fieldGroup(std::vector<Field>& out);
  Type* typ();
  Type* keyedType(bool ptr, Pos p);

  // ---- Statements (parse_stmt.cpp) ----
  // `counted` is false for a function's body, the outermost level.
  std::vector<Stmt*> block(bool counted = true);
  Stmt* stmt();
  Stmt* stmtBody();
  Stmt* ifStmt();
  Stmt* forStmt();
  Stmt* forInPair(Pos forPos);
  Stmt* arenaStmt();
  Stmt* threadStmt();
  Stmt* deferStmt();
  Stmt* selectStmt();
  Stmt* returnStmt();
  Stmt* letStmt();
  SelectArm* selectArm();

  // ---- Expressions (parse_expr.cpp) ----
  Expr* expr();
  Expr* value();
  bool orReturnAhead() const;
  Expr* prec(int min);
  struct op {
    Kind kind;
    int prec;
  };
  op infix();
  Expr* unary();
  Expr* atom();
  Expr* primary();
  Expr* postfix(Expr* x);
  // Null when the bracket is not taken.
  Expr* genericBracket(Name* n);
  bool mayBeTypeList() const;
  Expr* attemptGeneric(Name* n);
  Expr* window(Expr* x, Pos lb, Expr* lo);
  Type* mapType(Pos p);
  Expr* mapExpr();
  Expr* sliceLit();
  Expr* chanExpr();
  Expr* portExpr();
  Expr* freezeExpr();
  std::vector<Expr*> argList();

  // The items of the lists being read, innermost list on top: each list is
  // gathered here and allocated once at its exact length, where a list of
  // its own would grow by copies and keep room it never uses.
  std::vector<void*> items_;
  template <class T>
  class gather {
   public:
    explicit gather(parser& p) : items_(p.items_), mark_(p.items_.size()) {}
    ~gather() { items_.resize(mark_); }
    gather(const gather&) = delete;
    gather& operator=(const gather&) = delete;
    void add(T* x) { items_.push_back(x); }
    std::vector<T*> take() const {
      std::vector<T*> out;
      out.reserve(items_.size() - mark_);
      for (std::size_t i = mark_; i < items_.size(); ++i) out.push_back(static_cast<T*>(items_[i]));
      return out;
    }
    // The items as a list in the arena.
    List<T*> list(Arena& a) const {
      const std::size_t n = items_.size() - mark_;
      if (n == 0) return {};
      T** out = a.array<T*>(n);
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<T*>(items_[mark_ + i]);
      return List<T*>(out, n);
    }

   private:
    std::vector<void*>& items_;
    std::size_t mark_;
  };

  Arena& arena_;
  std::string path_;
  const std::vector<Token>& toks_;
  std::size_t pos_ = 0;
  int depth_ = 0;

  // Outcome of the generic-bracket attempt at a "[" token, so that each
  // bracket is tried once however often its text is read again.
  struct attempt {
    int depth = 0;           // nesting level the attempt started at
    Expr* node = nullptr;    // null: not taken
    std::size_t end = 0;     // cursor after the taken bracket
  };
  std::unordered_map<std::size_t, attempt> attempts_;
  // Outside every attempt the cursor only moves forward: once it is past
  // the last token an attempt reached, no remembered outcome can be asked
  // for again, and the tables are emptied so that they stay small.
  int trying_ = 0;              // attempts under way
  std::size_t triedUpTo_ = 0;   // furthest cursor an attempt reached
  void forgetAttempts();

  // The error with which a bracketed list (type arguments at a "[", an
  // argument list at a "(") failed, so that reading the same text again at
  // the same level fails at once: a text read again after a failed generic
  // attempt costs nothing more than its first reading.
  struct failure {
    int depth = 0;
    ErrorPtr err;
  };
  std::unordered_map<std::size_t, failure> failures_;
  std::vector<bool> failedAt_;  // by token index: failures_ holds an entry
  // Fails at once with the error remembered for the list at the cursor.
  void replayFailure();
  // Remembers the error of the list it guards when a bailout unwinds it.
  class failureMemo {
   public:
    explicit failureMemo(parser& p)
        : p_(p), at_(p.pos_), depth_(p.depth_), unwinding_(std::uncaught_exceptions()) {}
    ~failureMemo();
    failureMemo(const failureMemo&) = delete;
    failureMemo& operator=(const failureMemo&) = delete;

   private:
    parser& p_;
    std::size_t at_;
    int depth_;
    int unwinding_;
  };
};

}  // namespace qv
