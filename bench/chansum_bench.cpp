// Checking packages whose channel summaries are replayed along deep call
// chains, and whose struct copies walk self-referencing pointer fields.
#include <benchmark/benchmark.h>

#include <string>

#include "check/check.h"
#include "msg/msg.h"
#include "qv/parse.h"

namespace {

// f_n calls f_(n-1) `calls` times through the same pointer parameter; f_0
// sends on a channel behind the pointer and moves a guard out, and puts a
// fresh one back unless `leave` is set (then every call after the first
// moves a moved guard, and the spends travel up the chain).
std::string chainSource(int levels, int calls, bool leave) {
  std::string s =
      "struct G garde {\n  n int\n}\n\n"
      "struct H {\n  g G\n  c *chan[int]\n}\n\n"
      "func keep(g G) {\n}\n\n"
      "func mk() G {\n  g := G\n  return g\n}\n\n"
      "func f0(p *H) error {\n  p.c.send(1) or return\n  keep(p.g)\n";
  if (!leave) s += "  p.g = mk()\n";
  s += "  return nil\n}\n";
  for (int n = 1; n <= levels; ++n) {
    s += "\nfunc f" + std::to_string(n) + "(p *H) error {\n";
    for (int k = 0; k < calls; ++k) s += "  f" + std::to_string(n - 1) + "(p) or return\n";
    s += "  return nil\n}\n";
  }
  return s;
}

// A doubly linked node (optionally with a channel pointer) copied in many
// bodies.
std::string nodeSource(int bodies, bool withChan) {
  std::string s = "struct Node {\n  prev *Node\n  next *Node\n  v int\n";
  if (withChan) s += "  c *chan[int]\n";
  s += "}\n";
  for (int i = 0; i < bodies; ++i) {
    const std::string n = std::to_string(i);
    s += "\nfunc copy" + n + "(p *Node) int {\n  m := *p\n  q := m\n  return q.v\n}\n";
  }
  return s;
}

void checkOnce(benchmark::State& state, const std::string& src) {
  for (auto _ : state) {
    qv::Parsed p = qv::Parse("a.qv", src);
    msg::Err e = check::Check(*p.arena, {p.file});
    benchmark::DoNotOptimize(e);
  }
}

void BM_ChainFourCallsTwelveLevels(benchmark::State& state) { checkOnce(state, chainSource(12, 4, false)); }
void BM_ChainSpendsTwelveLevels(benchmark::State& state) { checkOnce(state, chainSource(12, 4, true)); }
void BM_DoublyLinkedCopies(benchmark::State& state) { checkOnce(state, nodeSource(200, false)); }
void BM_DoublyLinkedChanCopies(benchmark::State& state) { checkOnce(state, nodeSource(200, true)); }

}  // namespace

BENCHMARK(BM_ChainFourCallsTwelveLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainSpendsTwelveLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoublyLinkedCopies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoublyLinkedChanCopies)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
