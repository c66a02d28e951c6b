// The whole check of generated packages of 10k, 50k and 200k lines, against
// the front end alone on the same package. The code exercises the checker:
// calls through pointer parameters, arenas, guards, channels, ports,
// generic instances and interface calls, in files of about 1,000 lines.
// Each unit's interface has a method of its own, so an interface call draws
// on the few structs that implement it, as in ordinary code; the shared
// interface has two implementations.
// Peak memory is the process's; run one size alone for its own figure
// (--benchmark_filter=BM_Check/50000).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "load/fs.h"
#include "load/loader.h"
#include "lsp/diagnostics.h"
#include "qv/parse.h"
#include "pkg_dir.h"

namespace {

constexpr int kUnitLines = 73;  // lines of one unit()
constexpr int kUnitsPerFile = 13;

const char* kPrelude = R"(struct Box[T] {
  v T
}

func (me Box[T]) get() T {
  return me.v
}

func (me *Box[T]) set(v T) {
  me.v = v
}

interface Shape {
  size() int
}

struct Sq {
  n int
}

func (me Sq) size() int {
  return me.n
}

struct Tri {
  a int
  b int
}

func (me Tri) size() int {
  return me.a * me.b
}

func fill0(n int) int {
  return n
}
)";

// One unit of code, numbered k; it calls into the unit before it.
std::string unit(int k) {
  const std::string K = std::to_string(k), P = std::to_string(k - 1);
  std::string s;
  s += "struct Node" + K + " {\n  n int\n  next *Node" + K + "\n  nums []int\n}\n\n";
  s += "struct Lock" + K + " garde {\n  n int\n}\n\n";
  s += "interface Area" + K + " {\n  area" + K + "() int\n}\n\n";
  s += "func (me *Node" + K + ") bump(d int) {\n  me.n = me.n + d\n}\n\n";
  s += "func (me Node" + K + ") area" + K + "() int {\n  return me.n\n}\n\n";
  s += "func link" + K + "(p *Node" + K + ", q *Node" + K + ") {\n  p.next = q\n}\n\n";
  s += "func fill" + K + "(n int) int {\n  m := fill" + P + "(n)\n  arena a {\n    xs := a.make([]int, 4)\n"
       "    xs[0] = n\n    m = m + xs[0]\n  }\n  return m\n}\n\n";
  s += "func pipe" + K + "(n int) error {\n  c := chan[int](2)\n  tx := entree[int]\n  tx = c\n"
       "  tx.send(n) or return\n  v := c.receive() or return\n  if v > n {\n    return nil\n  }\n"
       "  return nil\n}\n\n";
  s += "func lock" + K + "(n int) int {\n  g := Lock" + K + "\n  g.n = n\n  h := g\n  return h.n\n}\n\n";
  s += "func work" + K + "(p *Node" + K + ", q *Node" + K + ", s Shape, a Area" + K +
       ", b Box[int], n int) error {\n"
       "  p.bump(n)\n  link" + K + "(p, q)\n"
       "  z := Box[Node" + K + "]\n  z.set(*q)\n"
       "  m := s.size() + a.area" + K + "() + b.get() + fill" + K + "(n) + lock" + K + "(n) + z.get().n\n"
       "  if m > 0 {\n    p.bump(m)\n  } else {\n    q.bump(m)\n  }\n"
       "  for x in p.nums {\n    m = m + x\n  }\n"
       "  pipe" + K + "(m) or return\n  return nil\n}\n\n";
  return s;
}

struct Package {
  benchgen::PackageDir files{"qel-check-bench"};
  std::string dir = files.dir;
  std::string doc;
  int lines = 0;
  explicit Package(int wantLines) {
    const int units = wantLines / kUnitLines;
    int k = 1;
    for (int f = 0; k <= units; ++f) {
      char name[32];
      std::snprintf(name, sizeof name, "f%03d.qv", f);
      std::string text = f == 0 ? kPrelude : "";
      for (int u = 0; u < kUnitsPerFile && k <= units; ++u, ++k) text += unit(k);
      for (char ch : text) lines += ch == '\n';
      const std::string path = files.write(name, text);
      if (f == 0) doc = path;
    }
  }
};

using benchgen::maxRssKiB;

const long gRssAtStart = maxRssKiB();

void perLine(benchmark::State& state, const Package& pkg) {
  state.counters["lines"] = pkg.lines;
  state.counters["ns/line"] = benchmark::Counter(
      static_cast<double>(pkg.lines), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["maxrss_B/line"] = static_cast<double>(maxRssKiB() - gRssAtStart) * 1024 / pkg.lines;
  state.SetItemsProcessed(state.iterations() * pkg.lines);
}

// One publication: load, parse, the whole check, capture and conversion.
void BM_Check(benchmark::State& state) {
  const Package pkg(static_cast<int>(state.range(0)));
  std::size_t published = 0;
  for (auto _ : state) {
    std::vector<lsp::Diagnostic> ds = lsp::Diagnostics(pkg.dir, pkg.doc);
    published = ds.size();
    benchmark::DoNotOptimize(ds);
  }
  state.counters["diagnostics"] = static_cast<double>(published);
  // The generated code is meant to be clean in every file, not only in the
  // one published: a fault the checker finds elsewhere would show here.
  const msg::Err all = load::Check(pkg.dir);
  const std::string text = all ? all->Text() : "";
  const auto lines = text.empty() ? 0 : 1 + std::count(text.begin(), text.end(), '\n');
  state.counters["package_errors"] = static_cast<double>(lines);
  perLine(state, pkg);
}

// The front end alone on the same package: listing, reading, lexing and
// parsing every file.
void BM_CheckFrontEnd(benchmark::State& state) {
  const Package pkg(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    qv::Arena arena;
    const load::Paths src = load::sources(pkg.dir);
    for (const std::string& path : src.paths) {
      load::ReadResult rd = load::readFile(path);
      qv::ParseResult pr = qv::Parse(arena, path, rd.text);
      benchmark::DoNotOptimize(pr);
    }
  }
  perLine(state, pkg);
}

// Publishes the one-file package of text again and again; counts its
// reports and lines.
void publishBody(benchmark::State& state, benchgen::PackageDir& files, const std::string& text) {
  const std::string doc = files.write("a.qv", text);
  std::size_t published = 0;
  for (auto _ : state) {
    std::vector<lsp::Diagnostic> ds = lsp::Diagnostics(files.dir, doc);
    published = ds.size();
    benchmark::DoNotOptimize(ds);
  }
  state.counters["diagnostics"] = static_cast<double>(published);
  state.counters["lines"] = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
}

// One body holding n slices, then n blocks that read them (ifs with and
// without an else, loops): the scopes, branch merges and loops must cost
// by what each block declares and changes, not by every name the body
// holds.
void BM_CheckOneBody(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  benchgen::PackageDir files{"qel-bench-body"};
  std::string text = "func big(a int) int {\n";
  for (int i = 0; i < n; ++i) text += "  v" + std::to_string(i) + " := []int{a, " + std::to_string(i) + "}\n";
  for (int i = 0; i < n; ++i) {
    const std::string v = "v" + std::to_string(i);
    if (i % 3 == 2) {
      text += "  for a > " + std::to_string(i) + " {\n    w := " + v + "\n    a = a - w[0]\n  }\n";
      continue;
    }
    text += "  if a > " + std::to_string(i) + " {\n    w := " + v + "\n    a = a + w[0]\n  }";
    text += i % 3 == 0 ? " else {\n    a = a - len(" + v + ")\n  }\n" : "\n";
  }
  text += "  return a\n}\n";
  publishBody(state, files, text);
}

// One body holding n names, then n/3 loops each of which re-points an
// outer pointer of its own to a local on every iteration, after a store
// through that pointer into the caller's struct: each loop changes the
// escape state the next iteration starts from, so its later iterations
// are looked at, and the store is reported once per loop. The rounds must
// cost by what each loop touches, not by every name the body holds.
void BM_CheckLoopRounds(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int loops = n / 3;
  benchgen::PackageDir files{"qel-bench-loops"};
  std::string text = "struct T {\n  n int\n  p *T\n}\n\nfunc big(out *T, a int) int {\n";
  for (int i = 0; i < loops; ++i) {
    const std::string k = std::to_string(i);
    text += "  x" + k + " := T\n  q" + k + " := *T\n  v" + k + " := []int{a, " + k + "}\n";
  }
  for (int i = 0; i < loops; ++i) {
    const std::string k = std::to_string(i);
    text += "  for a > " + k + " {\n    out.p = q" + k + "\n    q" + k + " = x" + k + "\n    a = a - v" + k + "[0]\n  }\n";
  }
  text += "  return a\n}\n";
  publishBody(state, files, text);
}

// A callee of n early returns over a struct of 50 guards, each return
// after it spends one of them, and a caller that uses one guard after the
// call: every exit's states reach the callee's summary.
void BM_CheckEarlyReturns(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  benchgen::PackageDir files{"qel-bench-exits"};
  std::string text = "struct G garde {\n  n int\n}\n\nstruct H {\n";
  for (int i = 0; i < 50; ++i) text += "  g" + std::to_string(i) + " G\n";
  text += "}\n\nfunc keep(g G) {\n}\n\nfunc pick(p *H, k int) {\n";
  for (int i = 0; i < n; ++i) {
    text += "  if k == " + std::to_string(i) + " {\n    keep(p.g" + std::to_string(i % 50) + ")\n    return\n  }\n";
  }
  text += "}\n\nfunc use(k int) {\n  h := H\n  pick(h, k)\n  keep(h.g0)\n}\n";
  publishBody(state, files, text);
}

// One function of 50 pointer parameters and n local aliases of them,
// each alias a copy of the one before or of a parameter, each followed by
// a store through it of the caller's own pointer: every store asks where
// its alias points, through the chain of copies before it.
void BM_CheckAliasStores(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  benchgen::PackageDir files{"qel-bench-aliases"};
  std::string text = "struct T {\n  n int\n  p *T\n}\n\nfunc big(";
  for (int i = 0; i < 50; ++i) text += (i > 0 ? ", p" : "p") + std::to_string(i) + " *T";
  text += ") {\n";
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    const std::string from = i % 5 == 0 ? "p" + std::to_string(i % 50) : "a" + std::to_string(i - 1);
    text += "  a" + k + " := " + from + "\n  a" + k + ".p = p" + std::to_string((i + 1) % 50) + "\n";
  }
  text += "}\n";
  publishBody(state, files, text);
}

// One body of n calls whose error exits differ from their successes, each
// tested right behind the call: where the error is nil a guard is moved
// and refilled, where it is not the error is returned. Every test gives
// its arms the call's own exits; the body holds 50 guards the arms touch.
void BM_CheckErrorTests(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  benchgen::PackageDir files{"qel-bench-errtests"};
  std::string text = "struct G garde {\n  n int\n}\n\nstruct H {\n";
  for (int i = 0; i < 50; ++i) text += "  g" + std::to_string(i) + " G\n";
  text += "}\n\nfunc keep(g G) {\n}\n\nfunc mk() G {\n  g := G\n  return g\n}\n\n";
  text += "func step(h *H, bad bool) error {\n  keep(h.g0)\n  if bad {\n    return error(\"bad\")\n  }\n"
          "  h.g0 = mk()\n  return nil\n}\n\nfunc run(h *H, k int) error {\n";
  for (int i = 0; i < n; ++i) {
    const std::string g = "h.g" + std::to_string(1 + i % 49);
    text += "  err" + std::to_string(i) + " := step(h, k == " + std::to_string(i) + ")\n  if err" +
            std::to_string(i) + " == nil {\n    keep(" + g + ")\n    " + g + " = mk()\n  } else {\n    return err" + std::to_string(i) + "\n  }\n";
  }
  text += "  return nil\n}\n";
  publishBody(state, files, text);
}

// One body of n local structs, each with a pointer variable bound to it,
// then n if/else blocks that write through one pointer and read through
// it: the states of every pointer the body holds meet at each merge.
void BM_CheckPointerIfs(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  benchgen::PackageDir files{"qel-bench-ptrifs"};
  std::string text = "struct T {\n  n int\n}\n\nfunc big(a int) int {\n";
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    text += "  t" + k + " := T\n  p" + k + " := *T\n  p" + k + " = t" + k + "\n";
  }
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    text += "  if a > " + k + " {\n    p" + k + ".n = a\n  } else {\n    a = a + p" + k + ".n\n  }\n";
  }
  text += "  return a\n}\n";
  publishBody(state, files, text);
}

BENCHMARK(BM_Check)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckFrontEnd)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckOneBody)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckLoopRounds)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckEarlyReturns)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckAliasStores)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckErrorTests)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckPointerIfs)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
