/*
 * Turns syntax trees into parenthesised text in which a compound expression or a statement puts
 * its word or operator first, so nesting can be compared as a plain string. Expressions and
 * statements go through `printer`, whose `run` loop pops items off a stack: a handler writes the
 * start of its node at once and schedules the children and the closing text for later, so depth
 * uses heap memory instead of call stack. Types never enter that stack and are printed by
 * recursion. `printFile` appends declarations directly and starts a new printer for each function
 * body it prints.
 */
#include "qv/tree_print.h"

#include <span>

#include "qv/token.h"

namespace qvtest {
namespace {

using namespace qv;

std::string at(Pos p) { return "@" + std::to_string(p.Line) + ":" + std::to_string(p.Col); }

// Pending work: a text to emit, an expression, a statement, a statement
// list (a block) or a select arm.
struct item {
  // The tag records what `p` pointed to before its type was dropped, and `run` casts back by it,
  // so each constructor must set the pair together. `p` is not owned: the tree has to outlive the
  // run.
  enum tag { Text, E, S, B, A } t;
  const void* p = nullptr;
  std::string text;
  // Needed beside the string constructor: a literal in an item list would otherwise take two
  // user-defined conversions, to string and then to item, and C++ allows only one implicitly.
  item(const char* s) : t(Text), text(s) {}
  item(std::string s) : t(Text), text(std::move(s)) {}
  item(const Expr* e) : t(E), p(e) {}
  item(const Stmt* s) : t(S), p(s) {}
  item(const std::vector<Stmt*>* b) : t(B), p(b) {}
  item(const SelectArm* a) : t(A), p(a) {}
};

class printer {
 public:
  explicit printer(bool pos) : pos_(pos) {}

  // Prints `first` and all that it leads to. The text is moved out at the end, so a printer is
  // meant for a single run, and the callers below make a new one each time.
  std::string run(item first) {
    work_.push_back(std::move(first));
    while (!work_.empty()) {
      // The item is taken off the stack before it is handled, because handlers push to `work_`,
      // which may reallocate and would leave a reference into it dangling.
      item it = std::move(work_.back());
      work_.pop_back();
      switch (it.t) {
        case item::Text:
          out_ += it.text;
          break;
        case item::E:
          expr(static_cast<const Expr*>(it.p));
          break;
        case item::S:
          stmt(static_cast<const Stmt*>(it.p));
          break;
        case item::B:
          block(*static_cast<const std::vector<Stmt*>*>(it.p));
          break;
        case item::A:
          arm(*static_cast<const SelectArm*>(it.p));
          break;
      }
    }
    return std::move(out_);
  }

 private:
  std::string head(std::string_view word, Pos p) const {
    std::string s(word);
    if (pos_) s += at(p);
    return s;
  }
  // Schedules the items to run in the order given.
  void then(std::vector<item> items) {
    // Pushed in reverse because the stack gives back the last item first: for {L, " ", R, ")"} the
    // pushes are ")", R, " ", L, so L is popped first. Whatever L schedules lands above the
    // waiting " ", which keeps its whole subtree ahead of R.
    for (auto it = items.rbegin(); it != items.rend(); ++it) work_.push_back(std::move(*it));
  }
  std::string list(std::span<Type* const> ts, const char* sep = " ") const {
    std::string s;
    for (std::size_t i = 0; i < ts.size(); ++i) s += (i ? sep : "") + printType(ts[i]);
    return s;
  }
  const Expr* opt(const Expr* e) const { return e; }

  // Writes to `out_` appear at once, while items given to `then` appear only after this call
  // returns. Each case therefore finishes its direct writes before it schedules anything, and text
  // that belongs after a child has to be an item.
  void expr(const Expr* e) {
    // A missing operand still takes up a place in the output, so the operands after it can't be
    // mistaken for it.
    if (e == nullptr) {
      out_ += "_";
      return;
    }
    switch (e->kind) {
      case EK::NilLit:
        out_ += head("nil", exprPos(e));
        return;
      case EK::IntLit:
        out_ += head(as<IntLit>(e)->Val, exprPos(e));
        return;
      case EK::BoolLit:
        out_ += head(as<BoolLit>(e)->Val ? "true" : "false", exprPos(e));
        return;
      case EK::StrLit:
        out_ += head("\"" + as<StrLit>(e)->Val + "\"", exprPos(e));
        return;
      case EK::Name:
        out_ += head(as<Name>(e)->Name, exprPos(e));
        return;
      case EK::Unary: {
        const auto* u = as<Unary>(e);
        out_ += "(" + head(KindString(u->Op), u->Pos) + " ";
        then({u->X, ")"});
        return;
      }
      // Grouping becomes visible here: a + b * c, with the product as right operand, prints as (+
      // a (* b c)).
      case EK::Binary: {
        const auto* b = as<Binary>(e);
        out_ += "(" + head(KindString(b->Op), b->Pos) + " ";
        then({b->L, " ", b->R, ")"});
        return;
      }
      case EK::Deref:
        out_ += "(" + head("*", exprPos(e)) + " ";
        then({as<Deref>(e)->X, ")"});
        return;
      case EK::Addr:
        out_ += "(" + head("addr", exprPos(e)) + " ";
        then({as<Addr>(e)->X, ")"});
        return;
      case EK::Box:
        out_ += "(" + head("box", exprPos(e)) + " ";
        then({as<Box>(e)->X, ")"});
        return;
      // There is no child expression, and the type is printed on the spot, so the node can be
      // closed without scheduling.
      case EK::Zero:
        out_ += "(" + head("zero", exprPos(e)) + " " + printType(as<Zero>(e)->Type) + ")";
        return;
      case EK::Convert:
        out_ += "(" + head("convert", exprPos(e)) + " " + printType(as<Convert>(e)->Type) + " ";
        then({as<Convert>(e)->X, ")"});
        return;
      case EK::Freezed:
        out_ += "(" + head("freeze", exprPos(e)) + " ";
        then({as<Freezed>(e)->X, ")"});
        return;
      case EK::TypeUse:
        out_ += "(" + head("typeuse", exprPos(e)) + " " + printType(as<TypeUse>(e)->Type) + ")";
        return;
      case EK::TypeApp: {
        const auto* a = as<TypeApp>(e);
        out_ += "(" + head("typeapp", a->Pos) + " " + a->Name + " " + list(a->Args) + ")";
        return;
      }
      case EK::SliceLit: {
        const auto* s = as<SliceLit>(e);
        out_ += "(" + head("slice", s->Pos) + " " + printType(s->Elem);
        // The number of elements varies, so the items are collected first. The space goes before
        // each element, which leaves none before ")" when the list is empty.
        std::vector<item> rest;
        for (const Expr* x : s->Elts) {
          rest.push_back(" ");
          rest.push_back(x);
        }
        rest.push_back(")");
        then(std::move(rest));
        return;
      }
      case EK::MapLit: {
        // Each entry gets its own parentheses, as in (map K V (k1 v1) (k2 v2)), so keys and values
        // stay paired.
        const auto* m = as<MapLit>(e);
        out_ += "(" + head("map", m->Pos) + " " + printType(m->Key) + " " + printType(m->Val);
        std::vector<item> rest;
        for (const MapElem& el : m->Elts) {
          rest.push_back(" (");
          rest.push_back(el.K);
          rest.push_back(" ");
          rest.push_back(el.V);
          rest.push_back(")");
        }
        rest.push_back(")");
        then(std::move(rest));
        return;
      }
      case EK::ChanOpen: {
        const auto* c = as<ChanOpen>(e);
        out_ += "(" + head("chan", c->Pos) + " " + printType(c->Elem) + " ";
        then({c->N, ")"});
        return;
      }
      case EK::Index: {
        const auto* i = as<Index>(e);
        out_ += "(" + head("index", i->Pos) + " ";
        then({i->X, " ", i->I, ")"});
        return;
      }
      case EK::SliceExpr: {
        const auto* s = as<SliceExpr>(e);
        out_ += "(" + head("window", s->Pos) + " ";
        // A null bound prints as "_", so a window on x with only an upper bound of 3 gives (window
        // x _ 3), distinct from (window x 3 _).
        then({s->X, " ", opt(s->Lo), " ", opt(s->Hi), ")"});
        return;
      }
      case EK::Select: {
        const auto* s = as<Select>(e);
        out_ += "(" + head(".", s->Pos) + " ";
        // The name follows the operand, so it can't be written to `out_` here; it waits as text,
        // joined with the closing parenthesis.
        then({s->X, " " + s->Name + ")"});
        return;
      }
      case EK::Call: {
        const auto* c = as<Call>(e);
        out_ += "(" + head("call", c->Pos) + " " + c->Name;
        // Type arguments appear only when present: f with types A, B and argument x gives (call
        // f[A, B] x).
        if (!c->TArgs.empty()) out_ += "[" + list(c->TArgs, ", ") + "]";
        std::vector<item> rest;
        for (const Expr* x : c->Args) {
          rest.push_back(" ");
          rest.push_back(x);
        }
        rest.push_back(")");
        then(std::move(rest));
        return;
      }
      case EK::MethCall: {
        const auto* m = as<MethCall>(e);
        out_ += "(" + head("meth", m->Pos) + " ";
        // The receiver comes first and the method name after it, as in (meth x name a b), so the
        // name is queued as text between the receiver and the arguments.
        std::vector<item> rest{m->X, " " + m->Name};
        for (const Expr* x : m->Args) {
          rest.push_back(" ");
          rest.push_back(x);
        }
        rest.push_back(")");
        then(std::move(rest));
        return;
      }
      case EK::OrReturn:
        out_ += "(" + head("or", exprPos(e)) + " ";
        then({as<OrReturn>(e)->X, ")"});
        return;
    }
  }

  // Unlike `expr`, this reads the kind without a null check, so statements must not be null.
  void stmt(const Stmt* s) {
    switch (s->kind) {
      case SK::Let: {
        const auto* l = as<Let>(s);
        out_ += "(" + head("let", l->Pos) + " " + l->Name + " ";
        then({l->X, ")"});
        return;
      }
      case SK::Assign: {
        const auto* a = as<Assign>(s);
        out_ += "(" + head("=", a->Pos) + " ";
        then({a->Target, " ", a->X, ")"});
        return;
      }
      case SK::ExprStmt: {
        const auto* x = as<ExprStmt>(s);
        out_ += "(" + head("expr", x->Pos) + " ";
        then({x->X, ")"});
        return;
      }
      case SK::Return: {
        const auto* r = as<Return>(s);
        out_ += "(" + head("return", r->Pos);
        // A return without a value prints as (return), not with the "_" that a null expression
        // would give.
        if (r->X == nullptr) {
          out_ += ")";
          return;
        }
        out_ += " ";
        then({r->X, ")"});
        return;
      }
      case SK::IfStmt: {
        const auto* i = as<IfStmt>(s);
        out_ += "(" + head("if", i->Pos) + " ";
        // An empty else list leaves out the " else " part altogether. The blocks are passed by
        // address, which selects the statement-list item and copies no statements.
        if (i->Else.empty()) {
          then({i->Cond, " ", &i->Then, ")"});
        } else {
          then({i->Cond, " ", &i->Then, " else ", &i->Else, ")"});
        }
        return;
      }
      case SK::ForStmt: {
        const auto* f = as<ForStmt>(s);
        out_ += "(" + head("for", f->Pos) + " ";
        then({f->Cond, " ", &f->Body, ")"});
        return;
      }
      case SK::ForIn: {
        const auto* f = as<ForIn>(s);
        out_ += "(" + head("forin", f->Pos) + " ";
        // The index variable is optional: with i and x over xs the start is "(forin i,x xs",
        // without the index "(forin x xs".
        if (!f->Index.empty()) out_ += f->Index + ",";
        out_ += f->Name + " ";
        then({f->Seq, " ", &f->Body, ")"});
        return;
      }
      case SK::SelectStmt: {
        const auto* sel = as<SelectStmt>(s);
        out_ += "(" + head("select", sel->Pos);
        if (sel->Or) out_ += " or";
        std::vector<item> rest;
        for (const SelectArm* a : sel->Arms) {
          rest.push_back(" ");
          rest.push_back(a);
        }
        rest.push_back(")");
        then(std::move(rest));
        return;
      }
      case SK::ArenaStmt: {
        const auto* a = as<ArenaStmt>(s);
        out_ += "(" + head("arena", a->Pos) + " ";
        if (a->Shared) out_ += "shared ";
        if (a->Thread) out_ += "[thread] ";
        out_ += a->Name + " ";
        then({&a->Body, ")"});
        return;
      }
      case SK::ThreadStmt:
        out_ += "(" + head("thread", as<ThreadStmt>(s)->Pos) + " ";
        then({as<ThreadStmt>(s)->Call, ")"});
        return;
      case SK::DeferStmt:
        out_ += "(" + head("defer", as<DeferStmt>(s)->Pos) + " ";
        then({as<DeferStmt>(s)->Call, ")"});
        return;
    }
  }

  // `Send` decides which fields are read: a sending arm prints channel, value and body, a
  // receiving arm its variable, channel and body. The variable goes through `head` because it has
  // a position of its own.
  void arm(const SelectArm& a) {
    if (a.Send) {
      out_ += "(" + head("send", a.Pos) + " ";
      then({a.Chan, " ", a.Val, " ", &a.Body, ")"});
      return;
    }
    out_ += "(" + head("recv", a.Pos) + " " + head(a.Var, a.VarPos) + " ";
    then({a.Chan, " ", &a.Body, ")"});
  }

  // Separators go between statements only, so two statements print as {a; b} and an empty list as
  // {}.
  void block(const std::vector<Stmt*>& b) {
    out_ += "{";
    std::vector<item> rest;
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (i) rest.push_back("; ");
      rest.push_back(static_cast<const Stmt*>(b[i]));
    }
    rest.push_back("}");
    then(std::move(rest));
  }

  bool pos_;
  std::string out_;
  // The back is the next item to print; an empty stack ends the run.
  std::vector<item> work_;
};

std::string params(const std::vector<Param>& ps, bool pos) {
  std::string s;
  for (std::size_t i = 0; i < ps.size(); ++i) {
    s += (i ? ", " : "") + ps[i].Name + (pos ? at(ps[i].Pos) : "") + " " + printType(ps[i].Type);
  }
  return s;
}

// An empty list gives no brackets, so callers can append the result unconditionally. A bound
// follows its name after a space, as in [K B, V].
std::string tparams(const std::vector<TypeParam>& ps, bool pos) {
  if (ps.empty()) return "";
  std::string s = "[";
  for (std::size_t i = 0; i < ps.size(); ++i) {
    s += (i ? ", " : "") + ps[i].Name + (pos ? at(ps[i].Pos) : "");
    if (!ps[i].Bound.empty()) s += " " + ps[i].Bound;
  }
  return s + "]";
}

// The leading space is part of the result, and a null type gives an empty string, so a declaration
// without a result ends with no stray space.
std::string result(const Type* t, bool err) {
  if (t == nullptr) return "";
  if (err) return " (" + printType(t) + ", error)";
  return " " + printType(t);
}

}  // namespace

// Types nest at most kMaxNesting deep, so plain recursion is safe here.
std::string printType(const Type* t) {
  if (t == nullptr) return "_";
  // The key is tested first because a map also uses `Elem`, for its values, and would otherwise
  // print as a list. A map from string to a list of int becomes map[string][]int.
  if (t->Key != nullptr) return "map[" + printType(t->Key) + "]" + printType(t->Elem);
  if (t->Elem != nullptr) return "[]" + printType(t->Elem);
  std::string s = (t->Ptr ? "*" : "") + t->Name;
  if (!t->Args.empty()) {
    s += "[";
    for (std::size_t i = 0; i < t->Args.size(); ++i) s += (i ? ", " : "") + printType(t->Args[i]);
    s += "]";
  }
  return s;
}

std::string printExpr(const Expr* e, bool pos) { return printer(pos).run(e); }

std::string printStmts(const std::vector<Stmt*>& body, bool pos) {
  return printer(pos).run(&body);
}

std::string printFile(const File* f, bool pos) {
  std::string out;
  // Gives an empty string when positions are off, so the lines below can add it without testing
  // `pos` again.
  auto p = [&](Pos x) { return pos ? at(x) : std::string(); };
  for (const Import& im : f->Imports) out += "import" + p(im.Pos) + " \"" + im.Path + "\" " + im.Name + "\n";
  for (const Struct* s : f->Structs) {
    // Markers come after the type parameters in a fixed order, for instance struct S[T] garde
    // arena {a T; b int}.
    out += "struct" + p(s->Pos) + " " + s->Name + tparams(s->Params, pos);
    if (s->Guard) out += " garde";
    if (s->Arena) out += " arena";
    out += " {";
    for (std::size_t i = 0; i < s->Fields.size(); ++i) {
      const Field& fl = s->Fields[i];
      out += (i ? "; " : "") + fl.Name + p(fl.Pos) + " " + printType(fl.Type);
    }
    out += "}\n";
  }
  for (const Iface* in : f->Ifaces) {
    out += "interface" + p(in->Pos) + " " + in->Name + " {";
    for (std::size_t i = 0; i < in->Methods.size(); ++i) {
      const Sig& m = in->Methods[i];
      out += (i ? "; " : "") + m.Name + p(m.Pos) + "(" + params(m.Params, pos) + ")" +
             result(m.Result, m.Err);
    }
    out += "}\n";
  }
  for (const Fn* fn : f->Decls) {
    if (fn->Extern) out += "extern ";
    out += "func ";
    // The receiver is copied into a one-element list so that `params` formats it like an ordinary
    // parameter, giving "func (r T) name(...)".
    if (fn->Recv != nullptr) out += "(" + params({*fn->Recv}, pos) + ") ";
    out += fn->Name + p(fn->Pos) + tparams(fn->TParams, pos) + "(" + params(fn->Params, pos) + ")" +
           result(fn->Result, fn->Err);
    // This second position appears only for functions marked `Err`, straight after the result and
    // with no word before it.
    if (fn->Err && pos) out += p(fn->Pair);
    // An extern function prints no body, whereas an ordinary one with no statements still shows
    // {}.
    if (!fn->Extern) out += " " + printStmts(fn->Body, pos);
    out += "\n";
  }
  return out;
}

}  // namespace qvtest
