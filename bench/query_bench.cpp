// Latency of the queries on a 10,000-line document, two ways: the query
// functions on a tree parsed once, and the server's whole request path
// (decode, lookup of the stored text, parse, query, reply encoded), minus
// the pipe. Also ranged edits of a 20 MB stored document and the
// conversion of many diagnostics of one file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "doc_gen.h"
#include "lsp/diagnostics.h"
#include "lsp/protocol.h"
#include "lsp/query.h"
#include "lsp/server.h"
#include "qv/parse.h"

namespace {

constexpr int kDocLines = 10000;
const char* const kURI = "file:///bench/doc.qv";

const std::string& doc() {
  static const std::string d = benchgen::document(kDocLines);
  return d;
}

// The protocol position of the byte `at` bytes into the first occurrence
// of needle (ASCII text, so bytes and UTF-16 units agree).
lsp::Position positionOf(const std::string& text, const std::string& needle, std::size_t at) {
  const std::size_t off = text.find(needle) + at;
  const std::size_t lineStart = text.rfind('\n', off);
  int64_t line = 0;
  for (std::size_t i = 0; i < off; ++i) line += text[i] == '\n';
  return {line, static_cast<int64_t>(lineStart == std::string::npos ? off : off - lineStart - 1)};
}

// The last block's function and the call in it to the one before.
int lastBlock() {
  int b = 0;
  while (doc().find("func f" + std::to_string(b + 1) + "(") != std::string::npos) ++b;
  return b;
}
lsp::Position callPos() {
  const int b = lastBlock();
  return positionOf(doc(), "  z := f" + std::to_string(b - 1) + "(y, a)", 7);
}
lsp::Position localPos() {
  const int b = lastBlock();
  return positionOf(doc(), "  z := f" + std::to_string(b - 1) + "(y, a)", 9 + std::to_string(b - 1).size());
}

struct Tree {
  qv::Parsed p;
  Tree() : p(qv::Parse("/bench/doc.qv", doc())) {}
};
const Tree& tree() {
  static const Tree t;
  return t;
}

void lineCounters(benchmark::State& state) {
  state.counters["doc_lines"] = static_cast<double>(benchgen::countLines(doc()));
}

// ---- On a parsed tree ----------------------------------------------------

void BM_SymbolsOnTree(benchmark::State& state) {
  const Tree& t = tree();
  if (t.p.err) return state.SkipWithError(t.p.err->Text().c_str());
  std::size_t n = 0;
  for (auto _ : state) {
    std::vector<lsp::DocumentSymbol> s = lsp::Symbols(*t.p.file, doc());
    n = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  state.counters["symbols"] = static_cast<double>(n);
  lineCounters(state);
}
BENCHMARK(BM_SymbolsOnTree)->Unit(benchmark::kMicrosecond);

void hoverOnTree(benchmark::State& state, lsp::Position at) {
  const Tree& t = tree();
  if (t.p.err) return state.SkipWithError(t.p.err->Text().c_str());
  if (!lsp::HoverAt(*t.p.file, doc(), at)) return state.SkipWithError("nothing under the cursor");
  for (auto _ : state) {
    std::optional<lsp::Hover> h = lsp::HoverAt(*t.p.file, doc(), at);
    benchmark::DoNotOptimize(h);
  }
  lineCounters(state);
}
// A call in the last function to a function declared above it.
void BM_HoverOnTree_Call(benchmark::State& state) { hoverOnTree(state, callPos()); }
// A local of the last function.
void BM_HoverOnTree_Local(benchmark::State& state) { hoverOnTree(state, localPos()); }
BENCHMARK(BM_HoverOnTree_Call)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverOnTree_Local)->Unit(benchmark::kMicrosecond);

void BM_DefinitionOnTree(benchmark::State& state) {
  const Tree& t = tree();
  if (t.p.err) return state.SkipWithError(t.p.err->Text().c_str());
  const lsp::Position at = callPos();
  for (auto _ : state) {
    std::optional<lsp::Location> l = lsp::Definition(*t.p.file, doc(), at);
    benchmark::DoNotOptimize(l);
  }
  lineCounters(state);
}
BENCHMARK(BM_DefinitionOnTree)->Unit(benchmark::kMicrosecond);

// ---- Through the server ---------------------------------------------------

std::string openBody(const std::string& uri, const std::string& text) {
  nlohmann::ordered_json j;
  j["jsonrpc"] = "2.0";
  j["method"] = "textDocument/didOpen";
  j["params"]["textDocument"] = {{"uri", uri}, {"languageId", "qel"}, {"version", 1}, {"text", text}};
  return j.dump();
}

std::string requestBody(const char* method, const lsp::Position* at) {
  std::string r = std::string(R"({"jsonrpc":"2.0","id":1,"method":")") + method +
                  R"(","params":{"textDocument":{"uri":")" + kURI + R"("})";
  if (at) {
    r += R"(,"position":{"line":)" + std::to_string(at->Line) + R"(,"character":)" +
         std::to_string(at->Character) + "}";
  }
  return r + "}}";
}

// Hands one body to the server as the message loop does; gives the reply's
// encoded length (0: none).
std::size_t handle(lsp::Server& s, const std::string& body) {
  lsp::InMessage m;
  if (!lsp::decodeMessage(body, m)) return 0;
  std::optional<lsp::OutMessage> r = s.dispatch(m);
  return r ? lsp::encodeMessage(*r).size() : 0;
}

// The server is never given a writer here, so opens and changes publish
// nothing: only the store and the request path are measured.
void request(benchmark::State& state, const char* method, const lsp::Position* at) {
  lsp::Server s;
  handle(s, openBody(kURI, doc()));
  const std::string body = requestBody(method, at);
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = handle(s, body);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
  lineCounters(state);
}
void BM_SymbolsRequest(benchmark::State& state) { request(state, "textDocument/documentSymbol", nullptr); }
void BM_HoverRequest(benchmark::State& state) {
  const lsp::Position at = callPos();
  request(state, "textDocument/hover", &at);
}
void BM_DefinitionRequest(benchmark::State& state) {
  const lsp::Position at = callPos();
  request(state, "textDocument/definition", &at);
}
BENCHMARK(BM_SymbolsRequest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverRequest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefinitionRequest)->Unit(benchmark::kMillisecond);

// ---- Edits of a large stored document -------------------------------------

const std::string& bigDoc() {
  static const std::string d = benchgen::documentOfSize(20u << 20);
  return d;
}

std::string changeBody(lsp::Position start, lsp::Position end, const std::string& text) {
  nlohmann::ordered_json j;
  j["jsonrpc"] = "2.0";
  j["method"] = "textDocument/didChange";
  j["params"]["textDocument"] = {{"uri", kURI}, {"version", 2}};
  nlohmann::ordered_json c;
  c["range"]["start"] = {{"line", start.Line}, {"character", start.Character}};
  c["range"]["end"] = {{"line", end.Line}, {"character", end.Character}};
  c["text"] = text;
  j["params"]["contentChanges"] = nlohmann::ordered_json::array({c});
  return j.dump();
}

// One didChange of one ranged edit on the line at `fraction` percent of the
// 20 MB document: an insertion, then its removal, in turn, so the text
// comes back to what it was every other change.
void BM_RangedEdit20MB(benchmark::State& state) {
  lsp::Server s;
  handle(s, openBody(kURI, bigDoc()));
  const int64_t lines = static_cast<int64_t>(benchgen::countLines(bigDoc()));
  const int64_t line = lines * state.range(0) / 100;
  const std::string insert = changeBody({line, 0}, {line, 0}, "// edit\n");
  const std::string remove = changeBody({line, 0}, {line + 1, 0}, "");
  bool inserted = false;
  for (auto _ : state) {
    handle(s, inserted ? remove : insert);
    inserted = !inserted;
  }
  state.counters["doc_MB"] = static_cast<double>(bigDoc().size()) / 1e6;
  state.counters["line"] = static_cast<double>(line);
}
BENCHMARK(BM_RangedEdit20MB)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// didOpen of the 20 MB document: the JSON decode and the store.
void BM_Open20MB(benchmark::State& state) {
  lsp::Server s;
  const std::string body = openBody(kURI, bigDoc());
  for (auto _ : state) handle(s, body);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Open20MB)->Unit(benchmark::kMillisecond);

// ---- Diagnostics of one file -----------------------------------------------

// The captured text of `n` diagnostics spread over the 10,000-line
// document, as the loader writes them, in source order.
void BM_DiagnosticsConversion(benchmark::State& state) {
  const char* base = std::getenv("TMPDIR");
  std::string dir = std::string(base && *base ? base : "/tmp") + "/qel-bench-XXXXXX";
  if (!::mkdtemp(dir.data())) return state.SkipWithError("mkdtemp");
  const std::string path = dir + "/doc.qv";
  std::ofstream(path, std::ios::binary) << doc();
  const int n = static_cast<int>(state.range(0));
  const int lines = static_cast<int>(benchgen::countLines(doc()));
  std::string captured;
  for (int i = 0; i < n; ++i) {
    captured += path + ":" + std::to_string(1 + static_cast<int64_t>(i) * lines / n) + ":3: code non exécuté\n";
  }
  std::size_t got = 0;
  for (auto _ : state) {
    std::vector<lsp::Diagnostic> ds = lsp::diagnosticsFor(captured, path);
    got = ds.size();
    benchmark::DoNotOptimize(ds.data());
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  state.counters["diagnostics"] = static_cast<double>(got);
  lineCounters(state);
}
BENCHMARK(BM_DiagnosticsConversion)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
