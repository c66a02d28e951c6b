// One diagnostics publication of a generated package: 50 files of 1,000
// lines each. Load, parse, check, capture and conversion, from disk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "load/fs.h"
#include "load/loader.h"
#include "lsp/diagnostics.h"
#include "qv/parse.h"
#include "pkg_dir.h"

namespace {

constexpr int kFiles = 50;
constexpr int kLinesPerFile = 1000;
constexpr int kBroken = 25;  // the file that gets a syntax error

// Ten lines per function; each calls the one before it in its file.
std::string fileText(int f, bool broken) {
  std::string s;
  s.reserve(kLinesPerFile * 24);
  const int fns = kLinesPerFile / 10;
  for (int i = 0; i < fns; ++i) {
    const std::string name = "f" + std::to_string(f) + "_" + std::to_string(i);
    s += "func " + name + "(a int, b int) int {\n";
    s += "  x := a + b\n";
    s += "  y := x * 2\n";
    if (i > 0) {
      s += "  z := f" + std::to_string(f) + "_" + std::to_string(i - 1) + "(x, y)\n";
    } else {
      s += "  z := x - y\n";
    }
    // The broken file holds one bad character half-way down.
    s += broken && i == fns / 2 ? "  w := z + @\n" : "  w := z + 1\n";
    s += "  v := w % 7\n";
    s += "  u := v + x\n";
    s += "  return u\n";
    s += "}\n";
    s += "\n";
  }
  return s;
}

struct Package {
  benchgen::PackageDir files{"qel-bench"};
  std::string dir = files.dir;
  std::string doc;  // the document whose diagnostics are published
  explicit Package(bool broken) {
    for (int f = 0; f < kFiles; ++f) {
      char name[32];
      std::snprintf(name, sizeof name, "f%02d.qv", f);
      const std::string path = files.write(name, fileText(f, broken && f == kBroken));
      if (f == kBroken) doc = path;
    }
  }
};

using benchgen::maxRssKiB;

// The peak before any package exists: growth past it is the publications'
// (run one benchmark alone for its own figure).
const long gRssAtStart = maxRssKiB();

void publish(benchmark::State& state, bool broken) {
  const Package pkg(broken);
  std::size_t published = 0;
  for (auto _ : state) {
    std::vector<lsp::Diagnostic> ds = lsp::Diagnostics(pkg.dir, pkg.doc);
    published = ds.size();
    benchmark::DoNotOptimize(ds);
  }
  // The tree of one load, measured once outside the timed loop.
  const load::Loaded l = load::load(pkg.dir);
  state.counters["diagnostics"] = static_cast<double>(published);
  state.counters["arena_MiB"] = l.arena ? static_cast<double>(l.arena->used()) / (1 << 20) : 0.0;
  state.counters["maxrss_delta_MiB"] = static_cast<double>(maxRssKiB() - gRssAtStart) / 1024;
  state.counters["maxrss_MiB"] = static_cast<double>(maxRssKiB()) / 1024;
  state.SetItemsProcessed(state.iterations() * kFiles * kLinesPerFile);
}

void BM_PublishSyntaxError(benchmark::State& state) { publish(state, true); }
void BM_PublishClean(benchmark::State& state) { publish(state, false); }

// The front end alone on the clean package: listing, reading, lexing and
// parsing every file, no check. The publication's figure against this one
// is what the checker costs.
void BM_FrontEndOnly(benchmark::State& state) {
  const Package pkg(false);
  for (auto _ : state) {
    qv::Arena arena;
    const load::Paths src = load::sources(pkg.dir);
    for (const std::string& path : src.paths) {
      load::ReadResult rd = load::readFile(path);
      qv::ParseResult pr = qv::Parse(arena, path, rd.text);
      benchmark::DoNotOptimize(pr);
    }
  }
  state.SetItemsProcessed(state.iterations() * kFiles * kLinesPerFile);
}

BENCHMARK(BM_PublishSyntaxError)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PublishClean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrontEndOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
