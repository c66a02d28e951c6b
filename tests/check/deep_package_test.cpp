// Packages far beyond ordinary code, checked whole: long call chains that
// nest on-demand checks, wide mutual recursion, deep generic instances,
// struct graphs full of self-referencing pointers, and a fixed point that
// needs more rounds than it may take. Each must give its exact result, and
// promptly (under the sanitizers too), whatever its size.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "check/check_text.h"

namespace {

using checktest::checkText;

std::string num(int i, int width = 0) {
  std::string s = std::to_string(i);
  while (static_cast<int>(s.size()) < width) s = "0" + s;
  return s;
}

const char* kNode = "struct S {\n  n int\n  next *S\n}\n\n";

// f0 calls f1 calls ... f9999: declared caller first, every call checks its
// callee on demand, so the nested checks are 10,000 deep; declared callee
// first, none nests. No body stores one pointer into another's storage, so
// there are no sinks to lift and the fixed point ends at once.
std::string chain(int n, bool callerFirst) {
  std::string s = kNode;
  for (int j = 0; j < n; ++j) {
    const int i = callerFirst ? j : n - 1 - j;
    s += "func f" + num(i) + "(p *S, q *S, n int) int {\n";
    if (i + 1 < n) {
      s += "  p.n = n\n  return f" + num(i + 1) + "(q, p, n + 1)\n}\n\n";
    } else {
      s += "  q.n = n\n  return n\n}\n\n";
    }
  }
  return s;
}

TEST(DeepPackage, TenThousandFunctionsEachCallingTheNext) {
  EXPECT_EQ(checkText(chain(10000, true)), "");
  EXPECT_EQ(checkText(chain(10000, false)), "");
}

TEST(DeepPackage, ChainFaultReportedInItsFunction) {
  std::string src = chain(10000, true);
  src += "func last() int {\n  return f0(1)\n}\n";
  EXPECT_EQ(checkText(src),
            "a.qv:50007:10: f0: 1 arguments, expected 3\na.qv:50007:13: f0: argument 1: int, expected *S");
}

// m0 -> m1 -> ... -> m99 -> m0, each passing its pointers on crosswise, the
// last storing one into the other. The fixed point composes the calls in
// declaration order, so one round lifts the sink through every caller
// declared after its callee: declared callee first the cycle settles in a
// few rounds; declared caller first each round lifts it one caller up, and
// a hundred callers are more than the 64 rounds allowed.
std::string cycle(bool calleeFirst) {
  std::string s = kNode;
  constexpr int n = 100;
  for (int j = 0; j < n; ++j) {
    const int i = calleeFirst ? n - 1 - j : j;
    s += "func m" + num(i) + "(p *S, q *S, n int) int {\n";
    s += "  if n > 0 {\n    return m" + num((i + 1) % n) + "(q, p, n - 1)\n  }\n";
    if (i == n - 1) s += "  p.next = q\n";
    s += "  return 0\n}\n\n";
  }
  return s;
}

TEST(DeepPackage, MutualRecursionAcrossAHundredFunctions) {
  EXPECT_EQ(checkText(cycle(true)), "");
  EXPECT_EQ(checkText(cycle(false)), "a.qv: call-summary analysis did not converge within 64 iterations");
}

// r000 -> r001 -> ... -> r299 -> r000, each returning what the next
// returns; only r000 also returns its parameter. Whichever function of the
// cycle is checked first reads its partner's summary before there is one,
// as nothing: the re-runs check the cycle again whole, callees first,
// until the parameter has come round every function. A local that never
// leaves stays clean; one returned through the cycle is refused at the
// return, at the last line.
std::string returnCycle(bool callerFirst) {
  std::string s = kNode;
  constexpr int n = 300;
  for (int j = 0; j < n; ++j) {
    const int i = callerFirst ? j : n - 1 - j;
    s += "func r" + num(i, 3) + "(p *S, n int) *S {\n";
    if (i == 0) s += "  if n == 0 {\n    return p\n  }\n";
    s += "  return r" + num((i + 1) % n, 3) + "(p, n - 1)\n}\n\n";
  }
  s += "func keep() int {\n  x := S\n  y := r150(x, 3)\n  return y.n\n}\n\n";
  s += "func leak() *S {\n  x := S\n  return r150(x, 3)\n}\n";
  return s;
}

TEST(DeepPackage, ReturnsRoundACycleOfThreeHundredFunctions) {
  for (bool callerFirst : {true, false}) {
    const std::string src = returnCycle(callerFirst);
    const auto lines = std::count(src.begin(), src.end(), '\n');
    EXPECT_EQ(checkText(src), "a.qv:" + std::to_string(lines - 1) + ":3: the pointer does not escape the call")
        << (callerFirst ? "caller first" : "callee first");
  }
}

// Box[Box[...[int]...]] n levels deep, used and read through every level.
std::string nestedBoxes(int n) {
  std::string t = "int";
  std::string sel = "b";
  for (int i = 0; i < n; ++i) {
    t = "Box[" + t + "]";
    sel += ".v";
  }
  std::string s = "struct Box[T] {\n  v T\n}\n\n"
                  "func (me Box[T]) get() T {\n  return me.v\n}\n\n"
                  "func (me *Box[T]) set(v T) {\n  me.v = v\n}\n\n";
  return s + "func use(b " + t + ") int {\n  c := b.get()\n  b.set(c)\n  return " + sel + "\n}\n";
}

TEST(DeepPackage, GenericInstancesUpToTheirDepthBound) {
  EXPECT_EQ(checkText(nestedBoxes(32)), "");
}

// Each level past the bound is refused once, outermost last, at its own
// column of line 13; a failed nested use is not tried again at every level
// out (that doubled the work per level: 64 levels never ended).
TEST(DeepPackage, SixtyFourLevelsOfGenericInstances) {
  std::string want;
  for (int level = 33; level <= 64; ++level) {
    std::string t = "int";
    for (int i = 0; i < level; ++i) t = "Box[" + t + "]";
    want += "a.qv:13:" + std::to_string(12 + 4 * (64 - level)) + ": " + t + ": recursive struct\n";
    if (level == 64) want += "a.qv:13:12: unknown type " + t;
  }
  EXPECT_EQ(checkText(nestedBoxes(64)), want);
}

// Sixteen pointer fields to its own type and one to a channel: every walk over
// the pointers a value reaches must stay bounded and stop where no
// channel can be reached.
TEST(DeepPackage, StructGraphOfSelfReferencingPointers) {
  std::string s = "struct N {\n";
  for (int i = 0; i < 16; ++i) s += "  p" + num(i) + " *N\n";
  s += "  c *chan[int]\n  m *M\n}\n\n";
  s += "struct M {\n  a *N\n  b *M\n  n int\n}\n\n";
  s += "func pass(x *N, y *N) {\n  x.p0 = y\n  x.p15 = y.p3\n}\n\n";
  s += "func walk(x *N, y *N, k int) error {\n";
  s += "  z := *x\n  w := z\n  pass(x, y)\n  pass(z, y)\n";
  for (int i = 0; i < 16; ++i) s += "  x.p" + num(i) + " = y.p" + num(15 - i) + "\n";
  s += "  x.m.a = y\n  y.c.send(k) or return\n  return nil\n}\n";
  EXPECT_EQ(checkText(s), "");
}

// c000 calls c001 calls ... c069, which stores one pointer parameter into
// the other. Declared caller first, each round of the summary fixed point
// lifts the sink one caller up, so it would need 69 rounds; the driver
// gives up after 64. Declared callee first, one round lifts it through the
// whole chain.
std::string passThrough(bool callerFirst) {
  std::string s = kNode;
  constexpr int n = 70;
  for (int j = 0; j < n; ++j) {
    const int i = callerFirst ? j : n - 1 - j;
    s += "func c" + num(i, 3) + "(p *S, q *S) {\n";
    if (i + 1 < n) {
      s += "  c" + num(i + 1, 3) + "(p, q)\n}\n\n";
    } else {
      s += "  p.next = q\n}\n\n";
    }
  }
  return s;
}

TEST(DeepPackage, FixedPointThatNeedsTooManyRounds) {
  EXPECT_EQ(checkText(passThrough(true)), "a.qv: call-summary analysis did not converge within 64 iterations");
  EXPECT_EQ(checkText(passThrough(false)), "");
}

// A 50,000-term chain in a declaration, in a body that also sends on a
// channel and stores through a pointer, so that every pass over the body
// (types, the channel's ownership, the stores through pointers, the calls
// and their summaries) meets one expression tree 50,000 nodes deep. The
// terms cycle through a parameter, a field read through a pointer and a
// call; the mixed chain goes through every level of comparison, logic and
// arithmetic.
constexpr int kChainTerms = 50000;

std::string sumTerm(int i) {
  switch (i % 3) {
    case 0: return "a";
    case 1: return "p.n";
    default: return "get(p)";
  }
}

// " op term" n - 1 times after the first term; `last`, when given, stands
// for the final term.
std::string sumChain(int n, const std::string& last = "") {
  std::string s = sumTerm(0);
  for (int i = 1; i < n; ++i) s += " + " + (i == n - 1 && !last.empty() ? last : sumTerm(i));
  return s;
}

// b && a * p.n - a < a / get(p) % a == b || b ... : eight terms a round.
std::string mixedChain(int n, const std::string& last = "") {
  static const char* const ops[] = {" && ", " * ", " - ", " < ", " / ", " % ", " == ", " || "};
  static const char* const terms[] = {"a", "p.n", "a", "a", "get(p)", "a", "b", "b"};
  std::string s = "b";
  for (int i = 1; i < n; ++i) {
    s += ops[(i - 1) % 8];
    s += i == n - 1 && !last.empty() ? last : terms[(i - 1) % 8];
  }
  return s;
}

std::string chainPackage(const std::string& sum, const std::string& mixed) {
  return std::string(kNode) +
         "func get(p *S) int {\n  return p.n\n}\n\n"
         "func sum(p *S, c chan[int], a int) error {\n"
         "  x := " + sum + "\n"
         "  p.n = x\n"
         "  c.send(x) or return\n"
         "  return nil\n"
         "}\n\n"
         "func mixed(p *S, a int, b bool) bool {\n"
         "  y := " + mixed + "\n"
         "  return y\n"
         "}\n";
}

TEST(DeepPackage, FiftyThousandTermChainsInABody) {
  const std::string sum = sumChain(kChainTerms), mixed = mixedChain(kChainTerms);
  EXPECT_EQ(checkText(chainPackage(sum, mixed)), "");
}

// A last term of the wrong type fails at the last operator, far along its
// line, and once: the operators over it stay quiet. The declaration fails
// with it, so the later uses of its variable are unknown names. The sum's
// last term is the pointer itself; the mixed chain's last comparison, the
// bool of the < before it against an int.
TEST(DeepPackage, FiftyThousandTermChainFaultsAtTheFarEnd) {
  const std::string sum = sumChain(kChainTerms, "p"), mixed = mixedChain(kChainTerms, "a");
  const std::string head = "  x := ";
  const std::size_t sumOp = head.size() + sum.rfind(" + ") + 2;
  const std::size_t mixedOp = head.size() + mixed.rfind(" == ") + 2;
  EXPECT_EQ(checkText(chainPackage(sum, mixed)),
            "a.qv:11:" + std::to_string(sumOp) + ": expected int\n"
            "a.qv:12:9: unknown x\n"
            "a.qv:13:10: unknown x\n"
            "a.qv:18:" + std::to_string(mixedOp) + ": comparison: bool and int\n"
            "a.qv:19:10: unknown y");
}

}  // namespace
