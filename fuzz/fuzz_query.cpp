// Arbitrary sources through symbols, definition and hover at arbitrary
// positions. The first four bytes pick the cursor: a line, a character (two
// bytes) and a mode byte whose bit 0 asks on each of the first 64 lines,
// and whose bits 1 and 2 put an extreme value in the line, the character.
// The rest is the document.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "lsp/query.h"
#include "qv/parse.h"

namespace {

constexpr int64_t kExtreme[] = {std::numeric_limits<int64_t>::min(), -1,
                                std::numeric_limits<int32_t>::max(),
                                int64_t{std::numeric_limits<int32_t>::max()} + 1,
                                std::numeric_limits<int64_t>::max()};

std::string dump(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void checkRange(const lsp::Range& r) {
  if (r.Start.Line < 0 || r.Start.Character < 0 || r.End.Line < 0 || r.End.Character < 0) __builtin_trap();
}

void checkSymbol(const lsp::DocumentSymbol& s) {
  checkRange(s.range);
  checkRange(s.SelectionRange);
  for (const lsp::DocumentSymbol& c : s.Children) checkSymbol(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t mode = data[3];
  const int64_t line = mode & 2 ? kExtreme[data[0] % std::size(kExtreme)] : int64_t{data[0] % 64} - 2;
  const int64_t character = mode & 4 ? kExtreme[data[1] % std::size(kExtreme)]
                                     : int64_t{data[1] | (data[2] << 8)} % 300 - 2;
  const bool everyLine = mode & 1;
  const std::string_view src(reinterpret_cast<const char*>(data + 4), size - 4);
  qv::Parsed p = qv::Parse("/tmp/f.qv", src);
  if (p.file == nullptr) return 0;
  for (const lsp::DocumentSymbol& s : lsp::Symbols(*p.file, src)) {
    checkSymbol(s);
    (void)dump(lsp::toJSON(s));
  }
  const int64_t lines = everyLine ? 64 : 1;
  for (int64_t l = 0; l < lines; ++l) {
    const lsp::Position at{everyLine ? l : line, character};
    if (auto d = lsp::Definition(*p.file, src, at)) {
      if (d->URI != "file:///tmp/f.qv") __builtin_trap();
      checkRange(d->range);
      (void)dump(lsp::toJSON(*d));
    }
    if (auto h = lsp::HoverAt(*p.file, src, at)) {
      if (h->range) checkRange(*h->range);
      (void)dump(lsp::toJSON(*h));
    }
  }
  return 0;
}
