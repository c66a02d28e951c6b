// The parser on statements and expressions: bodies in, printed trees or
// the one positioned syntax error out, in both languages.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qv/parse_cases.h"

namespace {

using namespace parsetest;

// ---- Statements ----------------------------------------------------------

TEST(ParseStmt, Errors) {
  checkErrors({
      {fn("else {}"), "2:1: else sans if", "2:1: else without if"},
      {fn("if c { a() }\nelse { b() }"), "3:1: else sans if", "3:1: else without if"},
      {fn("case x"), "2:1: case hors select", "2:1: case outside select"},
      {fn("freeze(x)"), "2:1: freeze attend un :=", "2:1: freeze expects a :="},
      {fn("map[int]int{}"), "2:1: map : pas dans cette version", "2:1: map: not in this version"},
      {fn("chan[int](1)"), "2:1: chan : pas dans cette version",
       "2:1: chan: not in this version"},
      {fn("func g() {}"), "2:1: func : pas dans cette version", "2:1: func: not in this version"},
      {fn("or return"), "2:1: or : pas dans cette version", "2:1: or: not in this version"},
      {fn("x := 1 y := 2"), "2:8: attendu un saut de ligne, trouvé y",
       "2:8: expected a newline, found y"},
      {fn("f() \"\""), "2:5: attendu un saut de ligne, trouvé chaîne",
       "2:5: expected a newline, found string"},
      {fn("return 1 if"), "2:10: attendu un saut de ligne, trouvé if",
       "2:10: expected a newline, found if"},
      {fn("x := 1 )"), "2:8: expression attendue, trouvé )",
       "2:8: expected an expression, found )"},
      {fn("for i, x, y in xs {}"), "2:9: in lie l'indice et l'élément",
       "2:9: in binds the index and the element"},
      {fn("for i, x of xs {}"), "2:10: attendu in, trouvé of", "2:10: expected in, found of"},
      {fn("for i,\nx\n{}"), "4:1: attendu in, trouvé {", "4:1: expected in, found {"},
      {fn("for {}"), "2:5: expression attendue, trouvé {", "2:5: expected an expression, found {"},
      {fn("for x in xs\ny()"), "3:1: attendu {, trouvé y", "3:1: expected {, found y"},
      {fn("arena {}"), "2:7: attendu un nom, trouvé {", "2:7: expected a name, found {"},
      {fn("arena shared\na {}"), "2:13: attendu un nom, trouvé saut de ligne",
       "2:13: expected a name, found newline"},
      {fn("thread x"), "2:9: thread attend un appel", "2:9: thread expects a call"},
      {fn("thread f() + 1"), "2:15: thread attend un appel", "2:15: thread expects a call"},
      {fn("defer f() or return"), "2:20: defer attend un appel", "2:20: defer expects a call"},
      {fn("defer x.y }"), "2:11: defer attend un appel", "2:11: defer expects a call"},
      {fn("select {}"), "2:1: select attend un bras", "2:1: select expects an arm"},
      {fn("select {\ncase c.receive() {}\n}"), "3:8: select attend un bras",
       "3:8: select expects an arm"},
      {fn("select {\ncase v := c.send(1) {}\n}"), "3:13: select attend un bras",
       "3:13: select expects an arm"},
      {fn("select {\ncase v := c.receive(1) {}\n}"), "3:13: select attend un bras",
       "3:13: select expects an arm"},
      {fn("select {\ncase c.send() {}\n}"), "3:8: select attend un bras",
       "3:8: select expects an arm"},
      {fn("select {\ncase x := 1 {}\n}"), "3:1: select attend un bras",
       "3:1: select expects an arm"},
      {fn("select {\ncase c.close() {}\n}"), "3:1: select attend un bras",
       "3:1: select expects an arm"},
      {fn("select {\ncase f().receive() {}\n}"), "3:6: le bras attend un canal",
       "3:6: the arm expects a channel"},
      {fn("select {\ncase a[0].send(1) {}\n}"), "3:7: le bras attend un canal",
       "3:7: the arm expects a channel"},
      {fn("select {\nx := c.receive() {}\n}"), "3:1: attendu case, trouvé x",
       "3:1: expected case, found x"},
      {fn("select {\ncase v := c.receive()\n"), "5:1: attendu {, trouvé }",
       "5:1: expected {, found }"},
      {fn("select {\ncase v := c.receive() {}\n} or x"), "4:6: attendu return, trouvé x",
       "4:6: expected return, found x"},
      {fn("x = y = 1"), "2:7: l'affectation est une instruction", "2:7: assignment is a statement"},
      {fn("x += y -= 1"), "2:8: l'affectation est une instruction",
       "2:8: assignment is a statement"},
      {fn("if c\nx()"), "3:1: attendu {, trouvé x", "3:1: expected {, found x"},
      {"func f() {\nx()", "2:4: attendu }, trouvé fin de fichier",
       "2:4: expected }, found end of file"},
      {fn("return\n1 +"), "4:1: expression attendue, trouvé }",
       "4:1: expected an expression, found }"},
  });
}

// One parse and its expected tree, used by the Shapes tests of both statements and expressions. In
// the first src is a whole function body, in the second a single expression.
struct ShapeCase {
  std::string src;
  // Compared as an exact string, so blanks, braces and the "; " between statements count: a change
  // in the printer's format breaks rows here even when the tree is right.
  std::string want;
};

// Rows print as nested prefix lists, with a block's statements in braces. A compound assignment
// prints as the plain one it stands for: "x *= 2" gives (= x (* x 2)). An else-if chain has no
// form of its own, as the second if is the one statement of the first one's else block.
TEST(ParseStmt, Shapes) {
  // Several rows pin where a line break may fall. It may follow :=, if, else, for, arena, thread
  // and case, but an else must stay on the line of the closing brace, as the error table shows.
  // After a select, "or return" is still found across blank lines, whereas after an expression
  // statement an "or" on the next line is refused. Other rows pin words that double as names: "for
  // in < 3 {}" is a condition loop on a variable called in, and "thread.make(t)" is a method call,
  // not a thread statement.
  const std::vector<ShapeCase> cases = {
      {"", "{}"},
      {"\n// comment\n\n", "{}"},
      {"x := 1", "{(let x 1)}"},
      {"x :=\n  1", "{(let x 1)}"},
      {"x = y", "{(= x y)}"},
      {"a.b[i] -= 2", "{(= (index (. a b) i) (- (index (. a b) i) 2))}"},
      {"x *= 2\ny /= 3\nz %= 4\nw += 5", "{(= x (* x 2)); (= y (/ y 3)); (= z (% z 4)); (= w (+ w 5))}"},
      {"f() = 3", "{(= (call f) 3)}"},
      {"f(x)", "{(expr (call f x))}"},
      {"nil", "{(expr nil)}"},
      {"true\nfalse", "{(expr true); (expr false)}"},
      {"return", "{(return)}"},
      {"return x", "{(return x)}"},
      {"if c { return }", "{(if c {(return)})}"},
      {"if c { x = 1 }", "{(if c {(= x 1)})}"},
      {"if c { a() } else { b() }", "{(if c {(expr (call a))} else {(expr (call b))})}"},
      {"if a {\n} else if b {\n} else {\nc()\n}", "{(if a {} else {(if b {} else {(expr (call c))})})}"},
      {"if\n  a\n{ } else\n  if b { }", "{(if a {} else {(if b {})})}"},
      {"if a { } else\n{ b() }", "{(if a {} else {(expr (call b))})}"},
      {"for i < n { i += 1 }", "{(for (< i n) {(= i (+ i 1))})}"},
      {"for x in xs { }", "{(forin x xs {})}"},
      {"for\n  x\n  in\n  xs\n{ }", "{(forin x xs {})}"},
      {"for i, x in xs { }", "{(forin i,x xs {})}"},
      {"for i\n,\nx\nin\nm.k\n{}", "{(forin i,x (. m k) {})}"},
      {"for in < 3 {}", "{(for (< in 3) {})}"},
      {"arena a { }", "{(arena a {})}"},
      {"arena shared a { }", "{(arena shared a {})}"},
      {"arena\n  thread\n{ x := 1 }", "{(arena [thread] thread {(let x 1)})}"},
      {"thread f(x)", "{(thread (call f x))}"},
      {"thread\n  o.m()", "{(thread (meth o m))}"},
      {"thread.make(t)", "{(expr (meth thread make t))}"},
      {"defer o.m()", "{(defer (meth o m))}"},
      {"select {\ncase v := c.receive() { }\ncase c.send(1) { }\n}",
       "{(select (recv v c {}) (send c 1 {}))}"},
      {"select {\ncase\n  v :=\n  s.a.c.receive()\n{ x := v }\n} or return",
       "{(select or (recv v (. (. s a) c) {(let x v)}))}"},
      {"select { case c.send(1) { } }\nor return", "{(select or (send c 1 {}))}"},
      {"select { case c.send(1) { } }\n\nor\n\nreturn", "{(select or (send c 1 {}))}"},
      {"select { case c.send(1) { } }\nx := 1", "{(select (send c 1 {})); (let x 1)}"},
      {"f() or return", "{(expr (or (call f)))}"},
      {"x := f() or return", "{(let x (or (call f)))}"},
      {"if a { if b { c() } }", "{(if a {(if b {(expr (call c))})})}"},
  };
  // Called without its second argument, body() leaves positions out of the text, so these rows
  // check structure alone and the Positions tests below check the rest. EXPECT lets the remaining
  // rows run after a mismatch, and the source is printed to tell which one failed.
  for (const ShapeCase& c : cases) EXPECT_EQ(body(c.src), c.want) << c.src;
}

// With true as second argument the printer adds @line:col to nodes. Lines start at 2 because of
// the function header. Parts printed without a mark, such as a field's name or a loop variable,
// are not checked here.
TEST(ParseStmt, Positions) {
  // The assignment takes the position of its target, which for a field access is the field's name,
  // b at 2:3. The addition built from += sits at the operator, 2:5. The target prints twice with
  // the same marks.
  EXPECT_EQ(body("a.b += 1", true), "{(=@2:3 (.@2:3 a@2:1 b) (+@2:5 (.@2:3 a@2:1 b) 1@2:8))}");
  // let, return and if are placed at their first token. The nested if is at its own keyword, 5:14,
  // and not at the else in column 9, so a message about the second condition points at the right
  // arm.
  EXPECT_EQ(body("x := 1\nreturn x\nf(y)\nif c {} else if d {}", true),
            "{(let@2:1 x 1@2:6); (return@3:1 x@3:8); (expr@4:1 (call@4:1 f y@4:3)); "
            "(if@5:1 c@5:4 {} else {(if@5:14 d@5:17 {})})}");
  // All three loop forms and the arena sit at their keyword. The range expression has its own
  // mark: in "for i, x in y {}" the y is the 13th character, hence 3:13.
  EXPECT_EQ(body("for x in y {}\nfor i, x in y {}\nfor c {}\narena a {}", true),
            "{(forin@2:1 x y@2:10 {}); (forin@3:1 i,x y@3:13 {}); (for@4:1 c@4:5 {}); "
            "(arena@5:1 a {})}");
  // thread and defer keep two positions, the keyword's and the call's (2:1 and 2:8). A receive arm
  // is placed at case, while the variable it binds and the channel have their own marks.
  EXPECT_EQ(body("thread f()\ndefer g()\nselect {\ncase v := c.receive() {}\n}", true),
            "{(thread@2:1 (call@2:8 f)); (defer@3:1 (call@3:7 g)); "
            "(select@4:1 (recv@5:1 v@5:6 c@5:11 {}))}");
}

// A compound assignment's target is one node, seen from both places.
TEST(ParseStmt, CompoundTargetShared) {
  // The tree is read directly here because a printed tree would look the same whether the target
  // were shared or copied.
  Parsed p = Parse("t.qv", fn("a.b += 1"));
  // ASSERT ends the test on a parse error, since the next lines go straight into the first
  // declaration and its body.
  ASSERT_EQ(p.err, nullptr);
  const auto* a = as<Assign>(p.file->Decls[0]->Body[0]);
  const auto* b = as<Binary>(a->X);
  // Compares pointers, not contents. A pass that visits both Target and X therefore meets a.b
  // twice, and one that changes the node in place changes both sides.
  EXPECT_EQ(b->L, a->Target);
  // The operator stored is the plain one, not PlusAssign, so code that handles Binary needs no
  // case for compound tokens.
  EXPECT_EQ(b->Op, Kind::Plus);
}

// The source is flat but its tree is not: each else-if lies inside the Else of the arm before it,
// so 50000 arms give 50000 levels. Code that recursed once per arm would need as many stack
// frames, which matters for the parser and for the printer called at the end.
TEST(ParseStmt, LongElseIfChain) {
  // Counts the first if as well, so the loop below adds 49999 arms and the conditions run from c0
  // to c49999.
  constexpr int kArms = 50000;
  std::string src = "func f() {\nif c0 {\n}";
  for (int i = 1; i < kArms; ++i) {
    // The leading blank keeps the else on the line of the previous arm's brace. A line break there
    // would end the if statement and make the else an error.
    src += " else if c";
    src += std::to_string(i);
    src += " {\n}";
  }
  // Closes the chain with an empty else, then the function, which was opened by hand above instead
  // of through fn().
  src += " else {\n}\n}\n";
  Parsed p = Parse("t.qv", src);
  ASSERT_EQ(p.err, nullptr) << p.err->Text();
  // at() throws if the body came out empty, where [] would be undefined behaviour.
  const Stmt* s = p.file->Decls[0]->Body.at(0);
  int arms = 0;
  // Goes down the chain in a loop, so the test itself uses no stack per arm. A statement that is
  // not an if ends the loop, and the count after it then comes out short. The const_cast only
  // suits dyn's parameter; the result is held as const again.
  while (const auto* i = dyn<IfStmt>(const_cast<Stmt*>(s))) {
    ++arms;
    // substr(1) drops the leading c. arms has already been raised, so the first if, with arms at
    // 1, must be named c0. This catches arms that are lost or out of order.
    ASSERT_EQ(as<Name>(i->Cond)->Name.substr(1), std::to_string(arms - 1));
    // The last arm was written with "else {}", which leaves Else empty, just as no else at all
    // would. The break is needed because the code below reads Else[0].
    if (arms == kArms) {
      EXPECT_TRUE(i->Else.empty());
      break;
    }
    // Exactly one statement: the next if must be alone in the block, and the check also keeps the
    // index below in range.
    ASSERT_EQ(i->Else.size(), 1u);
    s = i->Else[0];
  }
  // Fails if the walk stopped early: were the fourth arm replaced by some other statement, arms
  // would be 3.
  EXPECT_EQ(arms, kArms);
  // Prints the whole nested tree, so the printer too has to cope with the full depth.
  const std::string printed = printStmts(p.file->Decls[0]->Body);
  // The prefix compared is 20 characters long, exactly up to the second "(if", enough to show the
  // second arm printed inside the first one's else.
  EXPECT_EQ(printed.substr(0, 20), "{(if c0 {} else {(if");
  // The last arm's else is empty: written as `else {}` on the last if.
  EXPECT_EQ(printed.find("else {})"), std::string::npos);
}

// ---- Expressions -------------------------------------------------------

TEST(ParseExpr, Errors) {
  // The rows have the same form as those for statements. Where the error falls depends on when the
  // parser can tell. A wrong token is reported where it stands, but a wrong number of arguments or
  // types is known only after the closing bracket, so it points at the token behind: in "x :=
  // chan[int]()" the bracket closes at column 16 and the error is at 2:17. A refused callee is
  // reported at the callee's own position, so "a[0](b)" gives the bracket at 2:2. A line break
  // ends an expression unless something is still open or expected, hence "a\n+ b" fails at the
  // plus.
  checkErrors({
      {fn("x := == 1"), "2:6: comparaison : pas dans cette version",
       "2:6: comparison: not in this version"},
      {fn("x := )"), "2:6: expression attendue, trouvé )", "2:6: expected an expression, found )"},
      {fn("x :=\n\n"), "5:1: expression attendue, trouvé }", "5:1: expected an expression, found }"},
      {fn("x := func"), "2:6: func : pas dans cette version", "2:6: func: not in this version"},
      {fn("x := if"), "2:6: if : pas dans cette version", "2:6: if: not in this version"},
      {fn("x := arena"), "2:6: arena : pas dans cette version", "2:6: arena: not in this version"},
      {fn("x := a or b"), "2:8: or : pas dans cette version", "2:8: or: not in this version"},
      {fn("x := a or\n\nreturn"), "2:8: or : pas dans cette version",
       "2:8: or: not in this version"},
      {fn("a\n+ b"), "3:1: expression attendue, trouvé +", "3:1: expected an expression, found +"},
      {fn("x\nor return"), "3:1: or : pas dans cette version", "3:1: or: not in this version"},
      {fn("f(x)(y)"), "2:1: appel : pas dans cette version", "2:1: call: not in this version"},
      {fn("a[0](b)"), "2:2: appel : pas dans cette version", "2:2: call: not in this version"},
      {fn("s.f[T](x)"), "2:4: appel : pas dans cette version", "2:4: call: not in this version"},
      {fn("(1)(x)"), "2:2: appel : pas dans cette version", "2:2: call: not in this version"},
      // The arguments are read before the callee is refused.
      {fn("f(x)(y, )"), "2:9: expression attendue, trouvé )",
       "2:9: expected an expression, found )"},
      {fn("x := a[1:2:3]"), "2:11: fenêtre à trois bornes : pas dans cette version",
       "2:11: three-bound window: not in this version"},
      {fn("x := a[: :]"), "2:10: fenêtre à trois bornes : pas dans cette version",
       "2:10: three-bound window: not in this version"},
      {fn("x := a[:\n2\n:3]"), "4:1: fenêtre à trois bornes : pas dans cette version",
       "4:1: three-bound window: not in this version"},
      {fn("x := a[1:2"), "3:1: attendu ], trouvé }", "3:1: expected ], found }"},
      {fn("x := a[\n1]"), "2:8: expression attendue, trouvé saut de ligne",
       "2:8: expected an expression, found newline"},
      {fn("x := a[1 2]"), "2:10: attendu ], trouvé 2", "2:10: expected ], found 2"},
      {fn("x := [3]int"), "2:7: attendu ], trouvé 3", "2:7: expected ], found 3"},
      {fn("x := chan[int]()"), "2:17: chan : 0 arguments, attendu 1",
       "2:17: chan: 0 arguments, expected 1"},
      {fn("x := chan[int](1, 2)"), "2:21: chan : 2 arguments, attendu 1",
       "2:21: chan: 2 arguments, expected 1"},
      {fn("x := chan[int, bool]"), "2:21: chan attend 1 type", "2:21: chan expects 1 type"},
      {fn("x := chan"), "2:10: chan attend 1 type", "2:10: chan expects 1 type"},
      {fn("x := entree(c)"), "2:12: entree attend 1 type", "2:12: entree expects 1 type"},
      {fn("x := entree[int](c)"), "2:17: pas dans cette version", "2:17: not in this version"},
      {fn("x := sortie[int]()"), "2:17: pas dans cette version", "2:17: not in this version"},
      {fn("x := freeze(x, y)"), "2:18: freeze attend une valeur", "2:18: freeze expects a value"},
      {fn("x := freeze()"), "2:14: freeze attend une valeur", "2:14: freeze expects a value"},
      {fn("x := freeze x"), "2:13: freeze attend une valeur", "2:13: freeze expects a value"},
      {fn("f(a, )"), "2:6: expression attendue, trouvé )", "2:6: expected an expression, found )"},
      {fn("f(a b)"), "2:5: attendu ), trouvé b", "2:5: expected ), found b"},
      {fn("x := a.\nb"), "2:8: attendu un nom, trouvé saut de ligne",
       "2:8: expected a name, found newline"},
      {fn("x := a.1"), "2:8: attendu un nom, trouvé 1", "2:8: expected a name, found 1"},
      {fn("x := map[string]int{\"a\": 1\n\"b\": 2}"), "3:1: attendu }, trouvé b",
       "3:1: expected }, found b"},
      {fn("x := map[string]int{\"a\" 1}"), "2:25: attendu :, trouvé 1",
       "2:25: expected :, found 1"},
      {fn("x := map[string]int\n{}"), "3:1: expression attendue, trouvé {",
       "3:1: expected an expression, found {"},
      {fn("x := map(int)"), "2:9: attendu [, trouvé (", "2:9: expected [, found ("},
      {fn("x := []int{1\n2}"), "3:1: attendu }, trouvé 2", "3:1: expected }, found 2"},
      {fn("x := (a\n"), "4:1: attendu ), trouvé }", "4:1: expected ), found }"},
      {fn("x := a || && b"), "2:11: expression attendue, trouvé &&",
       "2:11: expected an expression, found &&"},
      {fn("x := f(y = 1)"), "2:10: l'affectation est une instruction",
       "2:10: assignment is a statement"},
      {fn("x := (y += 1)"), "2:9: l'affectation est une instruction",
       "2:9: assignment is a statement"},
      {fn("if x = 1 {}"), "2:6: l'affectation est une instruction",
       "2:6: assignment is a statement"},
      {fn("x := f() or\nx"), "2:10: or : pas dans cette version", "2:10: or: not in this version"},
      // A failed generic attempt leaves nothing behind: the error is the
      // index route's, at the same ")".
      {fn("f[int](x, )"), "2:11: expression attendue, trouvé )",
       "2:11: expected an expression, found )"},
      {fn("x := a[int, ]"), "2:11: attendu ], trouvé ,", "2:11: expected ], found ,"},
      {fn("f(\n  a,\n  b,\n)"), "5:1: expression attendue, trouvé )",
       "5:1: expected an expression, found )"},
  });
}

// The first rows fix how tightly operators bind, from || through &&, equality, ordering, sums and
// products to the prefix operators, with calls, fields and indexes tightest. Equal levels group to
// the left. In "a != b < c + d * e % f / g" the products group first, then the sum, then <, and !=
// comes last. Parentheses leave no node: "(a\n)" prints as a.
TEST(ParseExpr, Shapes) {
  // The bracket rows show what is decided by syntax alone. A single plain name gives an index node
  // even for "Box[int]", so later code must settle whether it is a type. Contents that read as
  // types but not as a plain name, such as *p, b[i] or a list, give typeapp, while b[0] can only
  // be an index. With a call behind it, "f[int](x)" becomes a call that carries type arguments.
  // For "[]int" the next token chooses: "(" makes a conversion, "{" a literal, anything else the
  // zero value.
  const std::vector<ShapeCase> cases = {
      {"a - b - c", "(- (- a b) c)"},
      {"a + b * c", "(+ a (* b c))"},
      {"a * b + c", "(+ (* a b) c)"},
      {"a || b && c", "(|| a (&& b c))"},
      {"a && b || c", "(|| (&& a b) c)"},
      {"a == b == c", "(== (== a b) c)"},
      {"a < b < c", "(< (< a b) c)"},
      {"a != b < c + d * e % f / g", "(!= a (< b (+ c (/ (% (* d e) f) g))))"},
      {"a <= b || c >= d && e > f", "(|| (<= a b) (&& (>= c d) (> e f)))"},
      {"a +\n  b", "(+ a b)"},
      {"(a\n)", "a"},
      {"(\n  a + b\n) * c", "(* (+ a b) c)"},
      {"-x * y", "(* (- x) y)"},
      {"-x.f()", "(- (meth x f))"},
      {"!f(x)", "(! (call f x))"},
      {"**p", "(* (* p))"},
      {"*p.f", "(* (. p f))"},
      {"- -\n  !x", "(- (- (! x)))"},
      {"x or return", "(or x)"},
      {"x or\nreturn", "(or x)"},
      {"a + b or return", "(or (+ a b))"},
      {"f(x)", "(call f x)"},
      {"o.m(x)", "(meth o m x)"},
      {"pkg.F(x, y)", "(meth pkg F x y)"},
      {"f(a).b", "(. (call f a) b)"},
      {"f(a).m()", "(meth (call f a) m)"},
      {"\"abc\"[0]", "(index \"abc\" 0)"},
      {"f(\n  a\n  ,\n  b\n)", "(call f a b)"},
      {"f()", "(call f)"},
      {"a[i]", "(index a i)"},
      {"a[i:j]", "(window a i j)"},
      {"a[:]", "(window a _ _)"},
      {"a[i:]", "(window a i _)"},
      {"a[:j]", "(window a _ j)"},
      {"a[i\n:\nj\n]", "(window a i j)"},
      {"a[0]", "(index a 0)"},
      {"a[i+1]", "(index a (+ i 1))"},
      {"a[\"k\"]", "(index a \"k\")"},
      {"a[b.c]", "(index a (. b c))"},
      {"a[b[0]]", "(index a (index b 0))"},
      {"a[b[i]]", "(typeapp a b[i])"},
      {"a[i, j]", "(typeapp a i j)"},
      {"a[*p]", "(typeapp a *p)"},
      {"Box[int]", "(index Box int)"},
      {"Box[int, bool]", "(typeapp Box int bool)"},
      {"S[arena]", "(typeapp S arena)"},
      {"S[*T]", "(typeapp S *T)"},
      {"S[[]T]", "(typeapp S []T)"},
      {"S[map[K]V]", "(typeapp S map[K]V)"},
      {"S[chan[T]]", "(typeapp S chan[T])"},
      {"S[\n  K,\n  V\n]", "(typeapp S K V)"},
      {"f[int](x)", "(call f[int] x)"},
      {"f[i](x)", "(call f[i] x)"},
      {"f[int, []u8](x).y", "(. (call f[int, []u8] x) y)"},
      {"f[int](g[bool](1))", "(call f[int] (call g[bool] 1))"},
      {"a.b[0]", "(index (. a b) 0)"},
      {"s.f[T]", "(index (. s f) T)"},
      {"a[i][j]", "(index (index a i) j)"},
      {"x[0].y[1:2]", "(window (. (index x 0) y) 1 2)"},
      {"[]u8(s)", "(convert []u8 s)"},
      {"[]u8\n(\n  s\n)", "(convert []u8 s)"},
      {"[]int", "(zero []int)"},
      {"[][]int", "(zero [][]int)"},
      {"[]int{}", "(slice int)"},
      {"[]int{1, 2,}", "(slice int 1 2)"},
      {"[]int\n{\n  1,\n  2\n}", "(slice int 1 2)"},
      {"[]int{1}[0]", "(index (slice int 1) 0)"},
      {"map[string]int{\"a\": 1,}", "(map string int (\"a\" 1))"},
      {"map[string]int{}", "(map string int)"},
      {"map[\n  string\n]\n  []int{\n  \"a\"\n  :\n  nil\n  ,\n  \"b\": f()\n}",
       "(map string []int (\"a\" nil) (\"b\" (call f)))"},
      {"map[string]int", "(zero map[string]int)"},
      {"chan[int](8)", "(chan int 8)"},
      {"chan[*T](n + 1)", "(chan *T (+ n 1))"},
      {"chan[int]", "(typeuse chan[int])"},
      {"entree[int]", "(typeuse entree[int])"},
      {"sortie[[]u8]", "(typeuse sortie[[]u8])"},
      {"chan[int](1).send(2)", "(meth (chan int 1) send 2)"},
      {"freeze(x)", "(freeze x)"},
      {"freeze(\n  a.b\n)", "(freeze (. a b))"},
      {"thread", "thread"},
      {"thread.make(t)", "(meth thread make t)"},
      {"nil", "nil"},
      {"true", "true"},
      {"false", "false"},
      {"\"\"", "\"\""},
      {"12345678901234567890123", "12345678901234567890123"},
  };
  // value() prints only the expression, without the statement it was parsed in. As in the
  // statement test, positions are left out.
  for (const ShapeCase& c : cases) EXPECT_EQ(value(c.src), c.want) << c.src;
}

// Expressions begin at column 6, behind the "x := " of the wrapped statement. The rows fix which
// token places a node, which decides where errors about it will point: binary operators, or, and
// the brackets of an index or window use that token, a field or method uses its name, and the
// remaining forms use their first token.
TEST(ParseExpr, Positions) {
  EXPECT_EQ(value("chan[int]", true), "(typeuse@2:6 chan[int])");
  // Placed at the S, unlike an index, which is placed at its bracket (2:7 for "a[i]" below). The
  // two node kinds differ here although both are written with brackets.
  EXPECT_EQ(value("S[int, bool]", true), "(typeapp@2:6 S int bool)");
  EXPECT_EQ(value("freeze(x)", true), "(freeze@2:6 x@2:13)");
  EXPECT_EQ(value("chan[int](4)", true), "(chan@2:6 int 4@2:16)");
  EXPECT_EQ(value("f(1)", true), "(call@2:6 f 1@2:8)");
  // The call is placed at the method's name, column 8, not at the receiver or the dot.
  EXPECT_EQ(value("o.m(1)", true), "(meth@2:8 o@2:6 m 1@2:10)");
  EXPECT_EQ(value("a[i]", true), "(index@2:7 a@2:6 i@2:8)");
  // A bound left out prints as _ and has no position.
  EXPECT_EQ(value("a[i:]", true), "(window@2:7 a@2:6 i@2:8 _)");
  EXPECT_EQ(value("-x * !y", true), "(*@2:9 (-@2:6 x@2:7) (!@2:11 y@2:12))");
  EXPECT_EQ(value("*p.f", true), "(*@2:6 (.@2:9 p@2:7 f))");
  EXPECT_EQ(value("x or return", true), "(or@2:8 x@2:6)");
  EXPECT_EQ(value("[]u8(s)", true), "(convert@2:6 []u8 s@2:11)");
  EXPECT_EQ(value("[]u8{}", true), "(slice@2:6 u8)");
  EXPECT_EQ(value("[]u8", true), "(zero@2:6 []u8)");
  EXPECT_EQ(value("map[int]int", true), "(zero@2:6 map[int]int)");
  // Entries have no position of their own, only their key and value do. "map[int]int{" is 12
  // characters, so the key is at 6 + 12 = 18.
  EXPECT_EQ(value("map[int]int{1: 2}", true), "(map@2:6 int int (1@2:18 2@2:21))");
  // The type arguments do not move the call: it stays at f, in column 6, as in the plain "f(1)".
  EXPECT_EQ(value("f[int](x)", true), "(call@2:6 f[int] x@2:13)");
  EXPECT_EQ(value("nil == true", true), "(==@2:10 nil@2:6 true@2:13)");
  EXPECT_EQ(value("\"s\" + thread", true), "(+@2:10 \"s\"@2:6 thread@2:12)");

  Parsed p = Parse("t.qv", fn("x := chan[int](4)\ny := []u8(s)\nz := map[K]V{}"));
  ASSERT_EQ(p.err, nullptr);
  const auto& b = p.file->Decls[0]->Body;
  const auto* c = as<ChanOpen>(as<Let>(b[0])->X);
  // ASSERT, because the next line reads Args[0].
  ASSERT_EQ(c->Type->Args.size(), 1u);
  // Pointer equality: the channel's element type is the very node held as the argument of its
  // type, so a change made through one is seen through the other.
  EXPECT_EQ(c->Elem, c->Type->Args[0]);
  EXPECT_EQ(c->Type->Name, "chan");
  // The extra parentheses are required: the preprocessor does not treat braces as grouping, so the
  // comma in Pos{2, 6} would otherwise split the macro's argument.
  EXPECT_EQ(c->Type->Pos, (Pos{2, 6}));
  const auto* cv = as<Convert>(as<Let>(b[1])->X);
  EXPECT_EQ(cv->Type->Pos, (Pos{3, 6}));
  // The type of "[]u8(s)" is the slice, and u8 is one level down in Elem.
  EXPECT_EQ(cv->Type->Elem->Name, "u8");
  // An empty literal still carries both its types. K and V are declared nowhere in the source, so
  // the parser accepts type names without looking them up.
  const auto* m = as<MapLit>(as<Let>(b[2])->X);
  EXPECT_EQ(m->Key->Name, "K");
  EXPECT_EQ(m->Val->Name, "V");
  // exprPos accepts null and answers the default position, so a caller need not test for an absent
  // expression first.
  EXPECT_EQ(exprPos(nullptr), Pos{});
}

}  // namespace
