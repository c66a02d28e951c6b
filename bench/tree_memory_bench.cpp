// Heap bytes per source line of a parsed tree: everything the tree holds
// once Parse returns (arena blocks and the texts and lists its nodes own),
// and the peak during the parse (tokens included). Counted by the global
// allocation functions of this program, at the allocator's usable size.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <new>
#include <string>

#include "doc_gen.h"
#include "qv/parse.h"

namespace {

// One thread allocates while a measurement runs.
std::size_t gLive = 0, gPeak = 0;

void* counted(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  gLive += ::malloc_usable_size(p);
  if (gLive > gPeak) gPeak = gLive;
  return p;
}
void* countedAligned(std::size_t n, std::align_val_t a) {
  void* p = std::aligned_alloc(static_cast<std::size_t>(a), (n + static_cast<std::size_t>(a) - 1) &
                                                                ~(static_cast<std::size_t>(a) - 1));
  if (!p) throw std::bad_alloc();
  gLive += ::malloc_usable_size(p);
  if (gLive > gPeak) gPeak = gLive;
  return p;
}
void release(void* p) {
  if (!p) return;
  gLive -= ::malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void* operator new(std::size_t n, std::align_val_t a) { return countedAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return countedAligned(n, a); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace {

// The argument is the document's length in lines.
void BM_TreeMemory(benchmark::State& state) {
  const std::string src = benchgen::document(static_cast<int>(state.range(0)));
  const double lines = static_cast<double>(benchgen::countLines(src));
  std::size_t tree = 0, peak = 0;
  for (auto _ : state) {
    const std::size_t before = gLive;
    gPeak = gLive;
    qv::Parsed p = qv::Parse("/bench/doc.qv", src);
    if (p.err) return state.SkipWithError(p.err->Text().c_str());
    tree = gLive - before;
    peak = gPeak - before;
    benchmark::DoNotOptimize(p.file);
  }
  state.counters["lines"] = lines;
  state.counters["tree_B/line"] = static_cast<double>(tree) / lines;
  state.counters["peak_B/line"] = static_cast<double>(peak) / lines;
  state.counters["source_B/line"] = static_cast<double>(src.size()) / lines;
}
BENCHMARK(BM_TreeMemory)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
