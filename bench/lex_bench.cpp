// Lexing throughput on large generated sources.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "qv/lex.h"

namespace {

// A small deterministic generator (xorshift), so every run lexes the same text.
class Rng {
 public:
  // The seed must not be zero: shifts and xors of zero give zero, so next() would return 0 for
  // good. Any other start never falls to zero.
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return s_;
  }
  // Gives 0 to n-1. n must be positive, since zero would divide by zero and a negative value turns
  // into a huge unsigned one.
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

 private:
  uint64_t s_;
};

const char* const kWords[] = {"count", "total", "item", "node", "buf", "key", "size",
                              "left", "right", "acc", "msg", "port", "idx", "val"};
const char* const kTypes[] = {"int", "string", "bool", "[]u8", "[]int", "map[string]int",
                              "*Node", "chan int", "Pair[int, string]"};
const char* const kTexts[] = {"bonjour", "clé absente", "valeur trop grande : ", "résumé",
                              "ok", "erreur de lecture", "fin", "entrée invalide"};

std::string word(Rng& r) { return kWords[r.below(std::size(kWords))]; }

void indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth) * 2, ' '); }

// Past depth 2 only the three leaf cases (word, number, string) can be drawn, which ends the
// recursion: operands nest at depths 0, 1 and 2, and those at depth 3 are leaves. A new recursive
// form must therefore stay out of cases 0 to 2.
void expr(std::string& out, Rng& r, int depth) {
  switch (depth > 2 ? r.below(3) : r.below(7)) {
    case 0:
      out += word(r);
      return;
    case 1:
      out += std::to_string(r.below(100000));
      return;
    case 2:
      out += '"';
      out += kTexts[r.below(std::size(kTexts))];
      out += '"';
      return;
    case 3:
      expr(out, r, depth + 1);
      out += r.below(2) ? " + " : " * ";
      expr(out, r, depth + 1);
      return;
    case 4:
      out += word(r) + "." + word(r) + "(";
      expr(out, r, depth + 1);
      out += ", ";
      expr(out, r, depth + 1);
      out += ")";
      return;
    case 5:
      out += word(r) + "[";
      expr(out, r, depth + 1);
      out += "]";
      return;
    default:
      out += "(";
      expr(out, r, depth + 1);
      out += r.below(2) ? " <= " : " != ";
      expr(out, r, depth + 1);
      out += ")";
  }
}

// Declared ahead because stmt() and block() call each other.
void block(std::string& out, Rng& r, int depth);

void stmt(std::string& out, Rng& r, int depth) {
  indent(out, depth);
  // Past depth 3 only the one-line statements, cases 0 to 3, remain. Function bodies start at
  // depth 1, so blocks open at depths 1 to 3 and the innermost statements sit at depth 4.
  switch (depth > 3 ? r.below(4) : r.below(8)) {
    case 0:
      out += word(r) + " := ";
      expr(out, r, 0);
      break;
    case 1:
      out += word(r) + (r.below(2) ? " += " : " = ");
      expr(out, r, 0);
      break;
    case 2:
      out += "return ";
      expr(out, r, 0);
      break;
    case 3:
      out += word(r) + " := " + word(r) + "(" + word(r) + ") or return";
      break;
    case 4:
      out += "if ";
      expr(out, r, 0);
      out += " {\n";
      block(out, r, depth + 1);
      // The inner block ended with a newline, so the closing brace needs its own indentation.
      indent(out, depth);
      out += "} else {\n";
      block(out, r, depth + 1);
      indent(out, depth);
      out += "}";
      break;
    case 5:
      out += "for i, " + word(r) + " in " + word(r) + " {\n";
      block(out, r, depth + 1);
      indent(out, depth);
      out += "}";
      break;
    case 6:
      out += "// " + word(r) + " : on garde l'ordre, voir « " + word(r) + " »";
      break;
    default:
      out += "defer " + word(r) + ".close()";
  }
  // Ends every kind of statement, so the cases above leave out their last newline.
  out += '\n';
}

void block(std::string& out, Rng& r, int depth) {
  // One to four statements, so a block is never empty.
  const int n = 1 + r.below(4);
  for (int i = 0; i < n; ++i) stmt(out, r, depth);
}

void decl(std::string& out, Rng& r, int i) {
  // Three draws in five fall to default and make a function; structs and interfaces get one each.
  switch (r.below(5)) {
    case 0:
      out += "// Struct" + std::to_string(i) + " garde les données d'un nœud.\n";
      out += "struct Struct" + std::to_string(i) + " {\n";
      for (int f = 0, n = 2 + r.below(4); f < n; ++f) {
        // Words repeat, but the field's index keeps names apart within a struct, as in key0 and
        // key1.
        out += "  " + word(r) + std::to_string(f) + " " + kTypes[r.below(std::size(kTypes))] + "\n";
      }
      out += "}\n\n";
      return;
    case 1:
      out += "interface Iface" + std::to_string(i) + " {\n";
      out += "  " + word(r) + "(n int) int\n";
      out += "  " + word(r) + "() (string, error)\n}\n\n";
      return;
    default:
      out += "func ";
      // The receiver's number lies between 0 and i, though that declaration may not have been a
      // struct: the text is only lexed, so names need not resolve.
      if (r.below(2)) out += "(me *Struct" + std::to_string(r.below(i + 1)) + ") ";
      out += word(r) + std::to_string(i) + "(" + word(r) + " int, " + word(r) + " " +
             kTypes[r.below(std::size(kTypes))] + ") (int, error) {\n";
      block(out, r, 1);
      out += "  return 0, nil\n}\n\n";
  }
}

// About `bytes` of qel source: structs, interfaces, functions with nested
// blocks, strings and comments with accented letters, two-space indentation.
std::string source(std::size_t bytes) {
  Rng r(0x9E3779B97F4A7C15ULL);
  std::string out = "import \"../lib\" lib\n\n";
  // The size is tested between declarations, so the text can run past `bytes` by part of the last
  // one; the extra room is for that.
  out.reserve(bytes + 4096);
  for (int i = 0; out.size() < bytes; ++i) decl(out, r, i);
  return out;
}

std::size_t lines(const std::string& s) {
  return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
}

void lexBench(benchmark::State& state, const std::string& src) {
  // An untimed pass first: text that does not lex is reported instead of measured, and its token
  // count serves the counters below.
  const qv::LexResult check = qv::Lex("bench.qv", src);
  if (check.err) {
    state.SkipWithError(check.err->Text().c_str());
    return;
  }
  // The result dies inside the loop, so freeing the tokens is timed too.
  for (auto _ : state) {
    qv::LexResult r = qv::Lex("bench.qv", src);
    benchmark::DoNotOptimize(r.tokens.data());
    benchmark::ClobberMemory();
  }
  // Rates: totals over all iterations, divided by the time (shown as x/s).
  const double n = static_cast<double>(state.iterations());
  // MB is 10^6 bytes here, while the benchmark's argument is in MiB: argument 1 gives a source_MB
  // just above 1.048.
  state.counters["MB"] =
      benchmark::Counter(n * static_cast<double>(src.size()) / 1e6, benchmark::Counter::kIsRate);
  state.counters["lines"] =
      benchmark::Counter(n * static_cast<double>(lines(src)), benchmark::Counter::kIsRate);
  state.counters["tokens"] = benchmark::Counter(
      n * static_cast<double>(check.tokens.size()), benchmark::Counter::kIsRate);
  state.counters["source_MB"] = static_cast<double>(src.size()) / 1e6;
  state.counters["bytes/token"] =
      static_cast<double>(src.size()) / static_cast<double>(check.tokens.size());
}

// The argument is the source size in MiB.
void BM_LexProgram(benchmark::State& state) {
  // The library may call this function several times while it settles the iteration count; the
  // static map builds each size's text once.
  static std::map<int64_t, std::string> sources;
  auto [it, fresh] = sources.try_emplace(state.range(0));
  // Shifting by 20 turns MiB into bytes: 4 becomes 4194304. A string that is not fresh was filled
  // by an earlier call.
  if (fresh) it->second = source(static_cast<std::size_t>(state.range(0)) << 20);
  lexBench(state, it->second);
}
BENCHMARK(BM_LexProgram)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// One line of comment and one long string: linear, whatever the line length.
void BM_LexLongLine(benchmark::State& state) {
  static const std::string src = [] {
    std::string s = "// ";
    for (int i = 0; i < 200000; ++i) s += "é commentaire ";
    // This newline ends the comment; without it the string would be part of it. The whole source
    // has just two newlines, so the lines rate says little here.
    s += "\nx := \"";
    for (int i = 0; i < 200000; ++i) s += "chaîne très longue ";
    s += "\"\n";
    return s;
  }();
  lexBench(state, src);
}
BENCHMARK(BM_LexLongLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
