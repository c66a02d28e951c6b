// Lexing and parsing throughput on a large generated package source, and
// the memory held per source line (tree arena plus tokens).
#include <string>

#include <benchmark/benchmark.h>

#include "qv/arena.h"
#include "qv/lex.h"
#include "qv/parse.h"

namespace {

// One source with `fns` functions (and a few declarations per hundred),
// using every statement and expression form.
std::string package(int fns) {
  std::string s = "import \"../lib/ring\" ring\n\n";
  for (int i = 0; i < fns; ++i) {
    const std::string n = std::to_string(i);
    // Declarations come at i = 0, 100, 200 and so on, always just before a case 0 function, as 100
    // is a multiple of 4.
    if (i % 100 == 0) {
      s += "struct Pair" + n + "[K Ord, V] {\n  k K\n  v, w V\n}\n\n";
      s += "struct Pool" + n + " garde {\n  ch chan[*Job]\n  jobs []Job\n}\n\n";
      s += "interface Runner" + n + " {\n  run(n int) (int, error)\n  name() string\n}\n\n";
      s += "extern func now" + n + "() int\n\n";
    }
    switch (i % 4) {
      case 0:
        // The receiver Pool matches no generated struct, whose names carry a number (Pool0,
        // Pool100). That is enough here, since the text is only lexed and parsed.
        s += "func (me *Pool) take" + n + "(n int) (*Job, error) {\n"
             "  x := me.jobs[n]\n"
             "  me.jobs = me.jobs[1:]\n"
             "  if x == nil {\n    return nil or return\n  }\n"
             "  return x or return\n"
             "}\n\n";
        break;
      case 1:
        // Covers type parameters, an else-if chain, mixed operator precedence, unary minus and
        // slices, with loops whose body stays on one line.
        s += "func sum" + n + "[T Num](xs []T, m map[string][]int) T {\n"
             "  t := xs[0]\n"
             "  for i, x in xs {\n"
             "    if i == 0 {\n      t = x\n"
             "    } else if x < t && !done(x) || i % 3 == 1 {\n      t += -x * 2 + len(m[\"a\"])\n"
             "    } else {\n      return t\n    }\n"
             "  }\n"
             "  for n in ring.all(xs) { t /= n % 3 }\n"
             "  for len(xs) > 0 { xs = xs[:len(xs) - 1] }\n"
             "  return t\n"
             "}\n\n";
        break;
      case 2:
        // Nests a shared arena in a plain one, and ends the select with `or return`.
        s += "func run" + n + "(c chan[int], out *Out) {\n"
             "  arena a {\n"
             "    m := map[string][]int{\"a\": []int{1, 2, 3}, \"b\": nil}\n"
             "    d := chan[int](4)\n"
             "    f := freeze(m)\n"
             "    defer d.close()\n"
             "    thread worker(d, entree[int], Pair[int, string])\n"
             "    arena shared s { s.make(8) }\n"
             "  }\n"
             "  select {\n"
             "  case v := c.receive() {\n    print(v)\n  }\n"
             "  case out.c.send(1) { }\n"
             "  } or return\n"
             "}\n\n";
        break;
      default:
        // Brackets appear in several roles: a slice type used as a conversion, type arguments with
        // and without a call, an index and a slice.
        s += "func conv" + n + "(s string) []u8 {\n"
             "  b := []u8(s)\n"
             "  z := sum[int]([]int{1, 2, 3}) or return\n"
             "  q := Box[int]\n"
             "  w := *p.f + f(a).b[i] - g[int, bool](\"x\", 42)\n"
             "  // a comment line\n"
             "  return b[z:w]\n"
             "}\n\n";
        break;
    }
  }
  return s;
}

int lines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

void BM_LexParse(benchmark::State& state) {
  // The argument counts functions, not lines. Four functions take 51 lines and each group of
  // declarations 17, so 4000 functions give 51000 + 40 * 17 + 2 = 51682 lines.
  const std::string src = package(static_cast<int>(state.range(0)));
  const double nlines = lines(src);
  std::size_t arenaBytes = 0;
  for (auto _ : state) {
    // A new arena for each iteration keeps used() to a single parse. It is declared before the
    // result, so it is destroyed after it.
    qv::Arena arena;
    qv::ParseResult r = qv::Parse(arena, "pkg/big.qv", src);
    if (r.err) state.SkipWithError(r.err->Text().c_str());
    benchmark::DoNotOptimize(r.file);
    // Every iteration parses the same text, so the last value kept stands for them all.
    arenaBytes = arena.used();
  }
  // Tokens are alive for the whole parse, beside the growing arena.
  const qv::LexResult lx = qv::Lex("pkg/big.qv", src);
  // Capacity rather than size, to count the memory really held, with the vector's spare room.
  std::size_t tokenBytes = lx.tokens.capacity() * sizeof(qv::Token);
  // Adds the buffers the lexer's result owns beside the token array.
  for (const auto& o : lx.owned) tokenBytes += o->capacity();

  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
  state.counters["lines"] = nlines;
  state.counters["lines/s"] =
      benchmark::Counter(nlines * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["arena_B/line"] = static_cast<double>(arenaBytes) / nlines;
  state.counters["tokens_B/line"] = static_cast<double>(tokenBytes) / nlines;
  state.counters["tokens/line"] = static_cast<double>(lx.tokens.size()) / nlines;
  // The sum of both, because tokens and tree are in memory together when the parse ends.
  state.counters["peak_B/line"] = static_cast<double>(arenaBytes + tokenBytes) / nlines;
}
BENCHMARK(BM_LexParse)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// Lexes the same text as BM_LexParse/4000, so the gap between the two times is roughly the cost of
// parsing.
void BM_LexOnly(benchmark::State& state) {
  const std::string src = package(static_cast<int>(state.range(0)));
  const double nlines = lines(src);
  for (auto _ : state) {
    qv::LexResult lx = qv::Lex("pkg/big.qv", src);
    benchmark::DoNotOptimize(lx.tokens.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
  state.counters["lines/s"] =
      benchmark::Counter(nlines * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LexOnly)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
