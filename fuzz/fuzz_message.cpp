// Arbitrary bytes through the framing, the JSON scanner and the decodes of
// every message record; a ranged change is applied to a small text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lsp/document.h"
#include "lsp/protocol.h"

namespace {

// A source that gives its bytes in pieces of 1 to 7 bytes.
class Pieces final : public lsp::Source {
 public:
  explicit Pieces(std::string_view s) : s_(s) {}
  Result read(char* buf, std::size_t n) override {
    const std::size_t take = std::min({n, s_.size(), 1 + s_.size() % 7});
    std::memcpy(buf, s_.data(), take);
    s_.remove_prefix(take);
    return {take, nullptr};
  }

 private:
  std::string_view s_;
};

void decodeAll(std::string_view body) {
  // Whatever the strict reader takes, this scanner takes too (that reader
  // stops at a NUL byte and skips a leading byte-order mark, which is no
  // part of a JSON text, so those inputs are not compared).
  if (body.find('\0') == std::string_view::npos && !body.starts_with("\xEF\xBB\xBF") &&
      nlohmann::json::accept(body) && !lsp::validJSON(body)) {
    __builtin_trap();
  }
  // And the other way on plain ASCII without escaped surrogate halves and
  // without exponents or long numbers (the strict reader refuses numbers
  // beyond a double):
  // the only texts where the two are meant to differ.
  bool plain = std::all_of(body.begin(), body.end(), [](char c) { return c > 0; }) &&
               body.find("\\ud") == std::string_view::npos && body.find("\\uD") == std::string_view::npos;
  std::size_t digits = 0;
  for (std::size_t i = 0; plain && i < body.size(); ++i) {
    const bool digit = body[i] >= '0' && body[i] <= '9';
    digits = digit ? digits + 1 : 0;
    plain = digits < 300 && !(i > 0 && (body[i] == 'e' || body[i] == 'E') && body[i - 1] >= '0' && body[i - 1] <= '9');
  }
  if (plain && lsp::validJSON(body) && !nlohmann::json::accept(body)) __builtin_trap();
  lsp::InMessage m;
  if (!lsp::decodeMessage(body, m)) return;
  lsp::DocParams d;
  lsp::PosParams p;
  lsp::OpenParams o;
  lsp::ChangeParams c;
  (void)lsp::decode(m.Params, d);
  (void)lsp::decode(m.Params, p);
  (void)lsp::decode(m.Params, o);
  if (!lsp::decode(m.Params, c)) return;
  std::string text = "a\xC3\xA9\n\xF0\x9F\x98\x80x\r\n";
  for (const auto& ch : c.ContentChanges) {
    if (ch.range) lsp::applyEdit(text, ch.range->Start, ch.range->End, ch.Text);
  }
  (void)lsp::uriToPath(d.TextDocument.URI);
  lsp::OutMessage out;
  out.ID = std::string(m.ID);
  out.Result = o.TextDocument.Text;
  (void)lsp::encodeMessage(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  decodeAll(in);
  Pieces src(in);
  lsp::BufReader r(src);
  for (int i = 0; i < 8; ++i) {
    lsp::ReadResult msg = lsp::readMessage(r);
    if (msg.kind != lsp::ReadResult::Kind::Message) break;
    decodeAll(msg.body);
  }
  return 0;
}
