// Arbitrary sources through symbols, definition and hover at arbitrary
// positions. The first four bytes pick a cursor; the rest is the document.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lsp/query.h"
#include "qv/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const lsp::Position cursor{static_cast<int64_t>(data[0] % 64) - 2,
                             static_cast<int64_t>(data[1] | (data[2] << 8)) % 300 - 2};
  const bool everyLine = data[3] & 1;
  const std::string_view src(reinterpret_cast<const char*>(data + 4), size - 4);
  qv::Parsed p = qv::Parse("/tmp/f.qv", src);
  if (p.file == nullptr) return 0;
  auto syms = lsp::Symbols(*p.file, src);
  for (const auto& s : syms) (void)lsp::toJSON(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const int64_t lines = everyLine ? 64 : 1;
  for (int64_t l = 0; l < lines; ++l) {
    const lsp::Position at = everyLine ? lsp::Position{l, cursor.Character} : cursor;
    if (auto d = lsp::Definition(*p.file, src, at)) (void)lsp::toJSON(*d).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (auto h = lsp::HoverAt(*p.file, src, at)) (void)lsp::toJSON(*h).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return 0;
}
