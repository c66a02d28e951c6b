// The parser on declarations and whole files: sources in, printed trees
// or the one positioned syntax error out, in both languages.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qv/parse_cases.h"

namespace {

using namespace parsetest;


// ---- Files and declarations ---------------------------------------------

TEST(ParseDecl, Errors) {
  checkErrors({
      {"import\nx", "1:7: import attend un chemin", "1:7: import expects a path"},
      {"import 3 x", "1:8: import attend un chemin", "1:8: import expects a path"},
      {"import \"a\"", "1:11: attendu un nom, trouvé fin de fichier",
       "1:11: expected a name, found end of file"},
      {"struct [T] S {}", "1:8: générique : pas dans cette version",
       "1:8: generic: not in this version"},
      {"interface [T] I {}", "1:11: générique : pas dans cette version",
       "1:11: generic: not in this version"},
      {"interface I[T] { m() }", "1:12: générique : pas dans cette version",
       "1:12: generic: not in this version"},
      {"func [T] f() {}", "1:6: générique : pas dans cette version",
       "1:6: generic: not in this version"},
      {"extern func f[T]()", "1:14: générique : pas dans cette version",
       "1:14: generic: not in this version"},
      {"func (me T) m[U]() {}", "1:14: générique : pas dans cette version",
       "1:14: generic: not in this version"},
      {"struct S garde [T] { a int }", "1:16: attendu {, trouvé [", "1:16: expected {, found ["},
      {"struct S { a int", "1:17: attendu }, trouvé fin de fichier",
       "1:17: expected }, found end of file"},
      {"struct S { a: int }", "1:13: le type suit le nom", "1:13: the type follows the name"},
      {"interface I {}", "1:1: interface vide", "1:1: empty interface"},
      {"interface I {\n", "2:1: attendu }, trouvé fin de fichier",
       "2:1: expected }, found end of file"},
      {"if x {}", "1:1: if : pas dans cette version", "1:1: if: not in this version"},
      {"extern struct S {}", "1:8: struct : pas dans cette version",
       "1:8: struct: not in this version"},
      {"x", "1:1: attendu func, trouvé x", "1:1: expected func, found x"},
      {"42", "1:1: attendu func, trouvé 42", "1:1: expected func, found 42"},
      {"}", "1:1: attendu func, trouvé }", "1:1: expected func, found }"},
      {"extern func f()\n{}", "2:1: extern n'a pas de corps", "2:1: extern has no body"},
      {"extern func f() {}", "1:17: extern n'a pas de corps", "1:17: extern has no body"},
      {"func f() (int) {}", "1:14: plusieurs résultats : pas dans cette version",
       "1:14: multiple results: not in this version"},
      {"func f() (int, string) {}", "1:22: plusieurs résultats : pas dans cette version",
       "1:22: multiple results: not in this version"},
      {"func f() (int, *error) {}", "1:22: plusieurs résultats : pas dans cette version",
       "1:22: multiple results: not in this version"},
      {"func f() (int, []error) {}", "1:23: plusieurs résultats : pas dans cette version",
       "1:23: multiple results: not in this version"},
      {"func f() (int, error, bool) {}", "1:21: attendu ), trouvé ,", "1:21: expected ), found ,"},
      {"func (self T) m() {}", "1:7: le receveur s'appelle me", "1:7: the receiver is named me"},
      {"func (me: T) m() {}", "1:9: le type suit le nom", "1:9: the type follows the name"},
      {"func (me T) {}", "1:13: attendu un nom, trouvé {", "1:13: expected a name, found {"},
      {"func f(a int,) {}", "1:14: attendu un nom, trouvé )", "1:14: expected a name, found )"},
      {"func f(a: int) {}", "1:9: le type suit le nom", "1:9: the type follows the name"},
      {"func f(a\nint) {}", "1:9: attendu un nom, trouvé saut de ligne",
       "1:9: expected a name, found newline"},
      {"func f(a **T) {}", "1:11: pointeur : pas dans cette version",
       "1:11: pointer: not in this version"},
      {"func f(a *[]int) {}", "1:11: pointeur : pas dans cette version",
       "1:11: pointer: not in this version"},
      {"func f(a *map[int]int) {}", "1:11: pointeur : pas dans cette version",
       "1:11: pointer: not in this version"},
      {"func f(a *arena) {}", "1:11: pointeur : pas dans cette version",
       "1:11: pointer: not in this version"},
      {"func f(a chan) {}", "1:14: chan attend 1 type", "1:14: chan expects 1 type"},
      {"func f(a chan[int, int]) {}", "1:24: chan attend 1 type", "1:24: chan expects 1 type"},
      {"func f(a sortie) {}", "1:16: sortie attend 1 type", "1:16: sortie expects 1 type"},
      {"func f(a [3]int) {}", "1:11: attendu ], trouvé 3", "1:11: expected ], found 3"},
      {"func f[T B C]() {}", "1:12: attendu ], trouvé C", "1:12: expected ], found C"},
      {"func f() int int {}", "1:14: attendu {, trouvé int", "1:14: expected {, found int"},
      // Only the first of two errors is reported.
      {"struct S { a: int }\nfunc (x T) m() {}", "1:13: le type suit le nom",
       "1:13: the type follows the name"},
      // A lexical error comes out of Parse as it is.
      {"func f() { x := 1 & 2 }", "1:19: on écrit &&", "1:19: write &&"},
  });
}

// Checks accepted sources through their printed form, which normalises layout, so differently
// spaced declarations can share one expected text. The three spellings of `struct S` with fields
// `a` and `b` differ in their separators (none, a comma, line breaks) and print alike.
TEST(ParseDecl, Shapes) {
  struct Case {
    std::string src;
    std::string want;
  };
  // A grouped type is printed once per name, so `b, c []U` comes out as `b []U; c []U`. A struct
  // marked `garde` prints `garde arena`, because the parser sets both flags. Line breaks are
  // accepted after a comma, inside brackets and between `extern` and `func`, but not between a
  // parameter's name and its type, as the error table shows. Arguments written on the result type
  // `error` do not reach the printed tree: `error[T]` prints as `error`.
  const std::vector<Case> cases = {
      {"", ""},
      {"// only a comment\n\n// and another\n", ""},
      {"import \"lib/a\"\n  a\nimport \"b\" bee",
       "import \"lib/a\" a\nimport \"b\" bee\n"},
      {"struct S { a int b int }", "struct S {a int; b int}\n"},
      {"struct S { a int, b int }", "struct S {a int; b int}\n"},
      {"struct S {\n  a int\n  b int\n}", "struct S {a int; b int}\n"},
      {"struct S {}", "struct S {}\n"},
      {"struct S[T, U Show] garde { a T, b, c []U }",
       "struct S[T, U Show] garde arena {a T; b []U; c []U}\n"},
      {"struct S\n{\n  a, b,\n    c map[string]*T\n}",
       "struct S {a map[string]*T; b map[string]*T; c map[string]*T}\n"},
      {"interface I { m(a int) int, n() (int, error)\n  o(x, y string) }",
       "interface I {m(a int) int; n() (int, error); o(x string, y string)}\n"},
      {"func f() {}", "func f() {}\n"},
      {"func f()\n{\n}", "func f() {}\n"},
      {"func f() {} func g() {}", "func f() {}\nfunc g() {}\n"},
      {"extern func f(a int) int\nextern\nfunc g()", "extern func f(a int) int\nextern func g()\n"},
      {"func f() error {}", "func f() error {}\n"},
      {"func f() (\n  []int,\n  error\n) {}", "func f() ([]int, error) {}\n"},
      {"func f() (int, error[T]) {}", "func f() (int, error) {}\n"},
      {"func (me *T) m(a, b int, c string) {}",
       "func (me *T) m(a int, b int, c string) {}\n"},
      {"func (\n  me T\n)\nm() {}", "func (me T) m() {}\n"},
      {"func f[T Show, U](a T, b,\n  c U) *U {}", "func f[T Show, U](a T, b U, c U) *U {}\n"},
      {"func f(a *chan[int], b entree[int], c sortie[[]u8], d arena, e Box[int, map[int]bool]) {}",
       "func f(a *chan[int], b entree[int], c sortie[[]u8], d arena, e Box[int, "
       "map[int]bool]) {}\n"},
      {"func f(m map[\n  string\n]\n  int) {}", "func f(m map[string]int) {}\n"},
  };
  for (const Case& c : cases) {
    Parsed p = Parse("dir/t.qv", c.src);
    // The streamed message is evaluated only when the assertion fails, so `p.err->Text()` is not
    // called on a null error. A failed ASSERT also leaves the test at once, before `p.file`, which
    // is null after a parse error, is read; the remaining rows are then not run.
    ASSERT_EQ(p.err, nullptr) << c.src << "\n" << p.err->Text();
    EXPECT_EQ(p.file->Path, "dir/t.qv");
    EXPECT_EQ(printFile(p.file), c.want) << c.src;
  }
}

// Keeps each declaration on its own source line, so the line part of a printed position tells
// which declaration it belongs to. Adding or joining lines in the source shifts the expected
// numbers.
TEST(ParseDecl, Positions) {
  Parsed p = Parse("t.qv",
                   "import \"a\" a\n"
                   "struct S[T] { x, y *T }\n"
                   "interface I { m(a int) }\n"
                   "func f[U](v U) (int, error) {}\n"
                   "func (me S) g() {}\n");
  ASSERT_EQ(p.err, nullptr) << p.err->Text();
  // Passing true makes the printer add `@line:col` marks. Imports, structs and interfaces are
  // marked at their keyword, but functions at their name: `func f[U]` starts in column 1 and is
  // marked 4:6. The mark after `(int, error)` is that of its opening parenthesis, 4:16.
  EXPECT_EQ(printFile(p.file, true),
            "import@1:1 \"a\" a\n"
            "struct@2:1 S[T@2:10] {x@2:15 *T; y@2:18 *T}\n"
            "interface@3:1 I {m@3:15(a@3:17 int)}\n"
            "func f@4:6[U@4:8](v@4:11 U) (int, error)@4:16 {}\n"
            "func (me@5:7 S) g@5:13() {}\n");
  const Struct* s = p.file->Structs[0];
  // The printer shows no position for a field's type, so it is read from the node. For a pointer
  // it is that of the star, column 20 here, not that of the name `T` after it.
  EXPECT_EQ(s->Fields[0].Type->Pos, (Pos{2, 20}));  // the "*"
}

// Names declared in one group point to the same Type node, so a change made through one field or
// parameter is seen through the other. A separately written `int` gets a node of its own, which
// means that equal pointers show a shared declaration and different pointers do not show different
// types.
TEST(ParseDecl, GroupsShareOneType) {
  Parsed p = Parse("t.qv", "struct S { a, b int, c int }\nfunc f(a, b int, c int) {}");
  ASSERT_EQ(p.err, nullptr);
  const Struct* s = p.file->Structs[0];
  // These comparisons are between addresses, not between the spelling of the types; all three
  // fields are `int`.
  EXPECT_EQ(s->Fields[0].Type, s->Fields[1].Type);
  EXPECT_NE(s->Fields[1].Type, s->Fields[2].Type);
  const Fn* f = p.file->Decls[0];
  EXPECT_EQ(f->Params[0].Type, f->Params[1].Type);
  EXPECT_NE(f->Params[1].Type, f->Params[2].Type);
}

// Reads the nodes directly for facts that the printed form leaves implicit, such as flags, unset
// positions and how a type is encoded.
TEST(ParseDecl, Fields) {
  Parsed p = Parse("t.qv",
                   "struct G garde { c chan[int] }\nstruct H { c chan[int] }\n"
                   "extern func e()\nfunc r() (int, error) {}\nfunc q() error {}\n"
                   "func m(x map[string]int, y []int, z *chan[int]) {}");
  ASSERT_EQ(p.err, nullptr);
  EXPECT_TRUE(p.file->Structs[0]->Guard && p.file->Structs[0]->Arena);
  // Both structs have the same channel field, so the difference in flags comes from `garde` alone
  // and not from what the struct holds.
  EXPECT_FALSE(p.file->Structs[1]->Guard || p.file->Structs[1]->Arena);
  // Decls holds the functions in source order, the extern one included, while structs are kept
  // apart in Structs. Index 0 is therefore `e`, although two structs precede it.
  const auto& d = p.file->Decls;
  EXPECT_TRUE(d[0]->Extern);
  EXPECT_TRUE(d[0]->Body.empty());
  EXPECT_TRUE(d[1]->Err);
  EXPECT_EQ(d[1]->Result->Name, "int");
  EXPECT_EQ(d[1]->Pair, (Pos{4, 10}));
  // A lone `error` is an ordinary result: it is stored in Result, Err stays false and Pair keeps
  // its default value. Code that looks for an error result has to consider both encodings.
  EXPECT_FALSE(d[2]->Err);
  EXPECT_EQ(d[2]->Result->Name, "error");
  EXPECT_EQ(d[2]->Pair, Pos{});
  const Type* m = d[3]->Params[0].Type;
  // A map type has an empty name and is told from a slice by its Key: a map has both Key and Elem,
  // a slice has Elem and a null Key.
  EXPECT_EQ(m->Name, "");
  EXPECT_EQ(m->Key->Name, "string");
  EXPECT_EQ(m->Elem->Name, "int");
  const Type* sl = d[3]->Params[1].Type;
  EXPECT_TRUE(sl->Key == nullptr && sl->Elem->Name == "int" && sl->Name.empty());
  const Type* c = d[3]->Params[2].Type;
  // A pointer is a flag on the type itself, not a node wrapped around it, so `*chan[int]` is still
  // named `chan` and keeps its one argument.
  EXPECT_TRUE(c->Name == "chan" && c->Ptr && c->Args.size() == 1);
}

// ---- Whole files -------------------------------------------------------

TEST(ParseFile, EveryForm) {
  // The raw string ends at the first closing parenthesis directly followed by a double quote.
  // Source text added here must not contain that pair unless the literal gets a delimiter.
  const std::string src = R"(// A package using every form.
import "../lib/ring" ring

struct Pair[K Ord, V] {
  k K
  v V
}

struct Pool garde {
  ch chan[*Job], jobs []Job
}

interface Runner {
  run(n int) (int, error)
  name() string
}

extern func now() int

func (me *Pool) take(n int) (*Job, error) {
  x := me.jobs[n]
  me.jobs = me.jobs[1:]
  return x or return
}

func sum[T Num](xs []T) T {
  t := xs[0]
  for i, x in xs {
    if i == 0 {
      t = x
    } else if x < t && !done(x) {
      t += -x * 2
    } else {
      return t
    }
  }
  for n in ring.all(xs) { t /= n % 3 }
  for len(xs) > 0 || false { xs = xs[:len(xs) - 1] }
  return t
}

func main() {
  arena a {
    m := map[string][]int{"a": []int{1, 2}, "b": nil}
    c := chan[int](4)
    f := freeze(m)
    defer c.close()
    thread worker(c, entree[int], Pair[int, string])
    arena shared s { s.make(8) }
    arena thread { p := *ptr }
  }
  select {
  case v := c.receive() {
    print(v)
  }
  case out.c.send(1) { }
  } or return
  b := []u8("hi")
  z := sum[int]([]int{1, 2, 3}) or return
  q := Box[int]
}
)";
  Parsed p = Parse("pkg/main.qv", src);
  ASSERT_EQ(p.err, nullptr) << p.err->Text();
  // Several forms are rewritten while parsing: `t += -x * 2` becomes an assignment of `t + ((-x) *
  // 2)`, and `else if` becomes an `if` inside the else block. An omitted slice bound prints as
  // `_`. Some readings stay open without type information: `Box[int]` is kept as an index, while
  // `Pair[int, string]`, with two entries, is a type application. Likewise `ring.all(xs)` prints
  // as a method call although `ring` is an import.
  EXPECT_EQ(printFile(p.file),
            "import \"../lib/ring\" ring\n"
            "struct Pair[K Ord, V] {k K; v V}\n"
            "struct Pool garde arena {ch chan[*Job]; jobs []Job}\n"
            "interface Runner {run(n int) (int, error); name() string}\n"
            "extern func now() int\n"
            "func (me *Pool) take(n int) (*Job, error) {"
            "(let x (index (. me jobs) n)); "
            "(= (. me jobs) (window (. me jobs) 1 _)); "
            "(return (or x))}\n"
            "func sum[T Num](xs []T) T {"
            "(let t (index xs 0)); "
            "(forin i,x xs {(if (== i 0) {(= t x)} else {(if (&& (< x t) (! (call done x))) "
            "{(= t (+ t (* (- x) 2)))} else {(return t)})})}); "
            "(forin n (meth ring all xs) {(= t (/ t (% n 3)))}); "
            "(for (|| (> (call len xs) 0) false) {(= xs (window xs _ (- (call len xs) 1)))}); "
            "(return t)}\n"
            "func main() {"
            "(arena a {"
            "(let m (map string []int (\"a\" (slice int 1 2)) (\"b\" nil))); "
            "(let c (chan int 4)); "
            "(let f (freeze m)); "
            "(defer (meth c close)); "
            "(thread (call worker c (typeuse entree[int]) (typeapp Pair int string))); "
            "(arena shared s {(expr (meth s make 8))}); "
            "(arena [thread] thread {(let p (* ptr))})}); "
            "(select or (recv v c {(expr (call print v))}) (send (. out c) 1 {})); "
            "(let b (convert []u8 \"hi\")); "
            "(let z (or (call sum[int] (slice int 1 2 3)))); "
            "(let q (index Box int))}\n");
}

// Nothing that the checker fills is set by the parser.
TEST(ParseFile, CheckerFieldsEmpty) {
  // The source is chosen so that the walk below meets each node kind whose checker fields it
  // inspects. The loop and the select also put statements inside nested blocks.
  const std::string src = fn(
      "x := a.b[c].d(e)\ny := f(*p) or return\nfor i, v in m { z := v[1:2] }\n"
      "select { case q := c.receive() { } }\nn := k");
  Parsed p = Parse("t.qv", src);
  ASSERT_EQ(p.err, nullptr);
  EXPECT_EQ(p.file->Decls[0]->Sum, nullptr);
  std::vector<const Expr*> todo;
  int seen = 0;
  std::vector<const std::vector<Stmt*>*> blocks{&p.file->Decls[0]->Body};
  while (!blocks.empty()) {
    const auto* b = blocks.back();
    blocks.pop_back();
    for (const Stmt* s : *b) {
      // The cast serves the call to `dyn`; nothing is written through the pointer. The branches
      // cover the statement kinds in this source, and a source with further kinds needs further
      // branches for their expressions to be checked.
      if (const auto* l = dyn<Let>(const_cast<Stmt*>(s))) {
        EXPECT_EQ(l->Type, nullptr);
        todo.push_back(l->X);
      } else if (const auto* f = dyn<ForIn>(const_cast<Stmt*>(s))) {
        EXPECT_TRUE(f->Elem == nullptr && f->Key == nullptr);
        todo.push_back(f->Seq);
        blocks.push_back(&f->Body);
      } else if (const auto* sel = dyn<SelectStmt>(const_cast<Stmt*>(s))) {
        for (const SelectArm* a : sel->Arms) {
          EXPECT_EQ(a->Elem, nullptr);
          todo.push_back(a->Chan);
          blocks.push_back(&a->Body);
        }
      }
    }
  }
  // Each case checks its own node and then pushes the operands below it, so one entry leads to its
  // whole chain: `a.b[c].d(e)` gives the call, the index, the select and the names `a`, `c` and
  // `e`, six nodes.
  while (!todo.empty()) {
    const Expr* e = todo.back();
    todo.pop_back();
    ++seen;
    switch (e->kind) {
      case EK::Name:
        EXPECT_TRUE(as<Name>(e)->Type == nullptr && !as<Name>(e)->Move);
        break;
      case EK::Deref:
        EXPECT_TRUE(as<Deref>(e)->Type == nullptr && !as<Deref>(e)->Move);
        todo.push_back(as<Deref>(e)->X);
        break;
      case EK::Select: {
        const auto* s = as<Select>(e);
        EXPECT_TRUE(s->Type == nullptr && !s->Ptr && !s->Move);
        todo.push_back(s->X);
        break;
      }
      case EK::Index: {
        const auto* i = as<Index>(e);
        EXPECT_TRUE(i->Type == nullptr && i->Key == nullptr && i->Slot == 0);
        todo.push_back(i->X);
        todo.push_back(i->I);
        break;
      }
      case EK::SliceExpr: {
        const auto* s = as<SliceExpr>(e);
        EXPECT_TRUE(s->Elem == nullptr && !s->Str);
        // The bounds are not pushed, so the 1 and 2 of `v[1:2]` do not count towards `seen`.
        todo.push_back(s->X);
        break;
      }
      case EK::Call: {
        const auto* c = as<Call>(e);
        EXPECT_TRUE(c->Type == nullptr && !c->Err && c->Pkg.empty() && !c->YieldEmpty);
        for (const Expr* a : c->Args) todo.push_back(a);
        break;
      }
      case EK::MethCall: {
        const auto* m = as<MethCall>(e);
        // The receiver, package, type and interface stay unset even though the call has the form
        // `x.d(e)`, since the syntax alone does not tell what `x` is.
        EXPECT_TRUE(m->Type == nullptr && !m->Err && m->Pkg.empty() && !m->YieldEmpty &&
                    m->Recv == nullptr && m->TypeName.empty() && m->Iface.empty() && !m->Guard);
        todo.push_back(m->X);
        for (const Expr* a : m->Args) todo.push_back(a);
        break;
      }
      case EK::OrReturn:
        EXPECT_EQ(as<OrReturn>(e)->Type, nullptr);
        todo.push_back(as<OrReturn>(e)->X);
        break;
      case EK::IntLit:
        break;
      default:
        // A kind without a case fails the test instead of being passed over, so its checker fields
        // cannot go unexamined unnoticed.
        ADD_FAILURE() << "unexpected node " << static_cast<int>(e->kind);
    }
  }
  // Guards against a walk that silently drops a subtree. The five lets, the loop's sequence and
  // the select's channel give exactly 15 nodes: 6 for `x`, 4 for `y`, 1 for `m`, 2 for `z`, 1 for
  // `c` and 1 for `n`.
  EXPECT_GE(seen, 15);
}

// The tree does not refer to the source text once Parse returns.
TEST(ParseFile, OwnsItsTexts) {
  // The source lives on the heap so that it can be freed before the tree is printed. A node that
  // still viewed the source would then read released memory.
  auto* src = new std::string(fn("x := \"text\"\nname.field(1)") + "import \"p\" q\n");
  Parsed p = Parse("t.qv", *src);
  delete src;
  ASSERT_EQ(p.err, nullptr);
  // The import comes last in the source but is printed first, because the printer goes by kind of
  // declaration and not by source order.
  EXPECT_EQ(printFile(p.file),
            "import \"p\" q\nfunc f() {(let x \"text\"); (expr (meth name field 1))}\n");
}

}  // namespace
