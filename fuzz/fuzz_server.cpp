// Arbitrary bytes as one whole server session: framed messages read from
// memory in uneven pieces, replies checked for their framing.
//
// The session is hermetic. Packages live in one fixed directory, written
// once at start-up; a session whose documents would name a path outside it
// (after the server's own URI decoding and lexical cleaning) is refused
// before it runs, so no input makes the server read an arbitrary file of
// the machine. The server itself never writes a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "load/fs.h"
#include "lsp/document.h"
#include "lsp/jsonin.h"
#include "lsp/protocol.h"
#include "lsp/server.h"
#include "qv/lex.h"

namespace {

constexpr std::string_view kRoot = "/tmp/qel-fuzz";

// The packages on disk, relative to kRoot: a valid package of two files,
// one with a syntax error after non-ASCII text, imports (plain, cyclic, of a
// package with a main), a package of extern declarations only, one with a
// sidecar, and a directory without sources.
struct File {
  const char* path;
  const char* text;
};
constexpr File kFiles[] = {
    {"ok/a.qv",
     "import \"../lib\" lib\n\nstruct Point {\n  x, y int\n  tags map[string][]int\n}\n\n"
     "interface Shape {\n  Area() int\n  Load(path string, n int) (int, error)\n}\n\n"
     "func (me *Point) Move(dx int, dy int) {\n  me.x += dx\n}\n\n"
     "func main() {\n  p := Point{}\n  n := lib.Util()\n  for i, v in p.tags {\n    w := v\n  }\n"
     "  if n > 0 {\n    return\n  } else if n < 0 {\n    deep := 1\n  }\n}\n"},
    {"ok/b.qv", "func helper(s string) (int, error) {\n  return 0, nil\n}\n"},
    {"lib/l.qv", "func Util() int {\n  return 1\n}\n"},
    {"bad/x.qv", "// \xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80\nfunc f() {\n  \xc3\xa9 := 1 +\n}\n"},
    {"bad/y.qv", "func g() {\n}\n"},
    {"cyc/c.qv", "import \"../cyc2\" cyc2\nfunc C() {\n}\n"},
    {"cyc2/d.qv", "import \"../cyc\" cyc\nfunc D() {\n}\n"},
    {"usemain/u.qv", "import \"../withmain\" w\nfunc U() {\n}\n"},
    {"withmain/m.qv", "func main() {\n}\n"},
    {"ext/e.qv", "extern func puts(s string) int\n"},
    {"side/s.qv", "func S() {\n}\n"},
    {"side/s.c", "int s(void) { return 0; }\n"},
    {"none/README", "no sources here\n"},
};

bool writeAll(int fd, std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = ::write(fd, s.data(), s.size());
    if (n <= 0) return false;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Makes every directory of rel under kRoot, then writes the file through a
// temporary name, so fuzzers running side by side never see half a file.
void writeFile(const File& f) {
  const std::string rel = f.path;
  std::string dir(kRoot);
  ::mkdir(dir.c_str(), 0755);
  for (std::size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
    ::mkdir((dir + "/" + rel.substr(0, slash)).c_str(), 0755);
  }
  const std::string path = dir + "/" + rel;
  const std::string tmp = path + ".tmp" + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) __builtin_trap();
  const bool ok = writeAll(fd, f.text);
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) __builtin_trap();
}

// True when a path the server may open or list lies inside kRoot by purely
// lexical rules, as the server's own cleaning sees it.
bool insideRoot(std::string_view path) {
  const std::string root(kRoot);
  const auto inside = [&](const std::string& p) { return p == root || p.starts_with(root + "/"); };
  if (path.find('\0') != std::string_view::npos) return false;
  return inside(load::cleanPath(path)) && inside(lsp::dirOf(path));
}

bool uriInside(const std::string& uri) { return insideRoot(lsp::uriToPath(uri)); }

// The input in pieces of uneven sizes, as a pipe gives them.
class MemSource final : public lsp::Source {
 public:
  explicit MemSource(std::string_view data) : data_(data) {}
  Result read(char* buf, std::size_t n) override {
    static constexpr std::size_t kPieces[] = {4096, 1, 4096, 7, 300, 4096, 2, 1000};
    const std::size_t want = std::min({n, kPieces[calls_++ % std::size(kPieces)], data_.size()});
    std::memcpy(buf, data_.data(), want);
    data_.remove_prefix(want);
    return {want, nullptr};
  }

 private:
  std::string_view data_;
  std::size_t calls_ = 0;
};

bool validUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const qv::Rune r = qv::decodeRune(s, i);
    if (r.cp < 0) return false;
    i += static_cast<std::size_t>(r.width);
  }
  return true;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether a second validator takes `s` as one JSON value, where it can
// judge: none for text that is not valid UTF-8. Two leniencies of the
// server's reader are taken as intended: an escaped surrogate without its
// pair (decoded as U+FFFD) and a number too large for a double. So every
// escaped surrogate is made a plain character and every run of digits
// outside an escape is cut to two digits, which leaves the syntax as it was.
// A NUL byte is never valid, though the second validator stops at one, and
// neither is a byte-order mark, which it skips at the start.
std::optional<bool> strictJSON(std::string_view s) {
  if (!validUTF8(s)) return std::nullopt;
  if (s.find('\0') != std::string_view::npos || s.starts_with("\xEF\xBB\xBF")) return false;
  std::string t;
  t.reserve(s.size());
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      t.append(s.substr(i, 2));
      i += 2;
      if (s[i - 1] != 'u' || i + 4 > s.size()) continue;
      const std::string_view hex = s.substr(i, 4);
      const bool surrogate = (hex[0] == 'd' || hex[0] == 'D') && isHex(hex[1]) && !(hex[1] >= '0' && hex[1] <= '7') &&
                             isHex(hex[2]) && isHex(hex[3]);
      t += surrogate ? std::string_view("0041") : hex;
      i += 4;
      continue;
    }
    if (digit(s[i])) {
      std::size_t j = i;
      while (j < s.size() && digit(s[j])) ++j;
      t.append(s.substr(i, std::min<std::size_t>(j - i, 2)));
      i = j;
      continue;
    }
    t += s[i++];
  }
  return nlohmann::json::accept(t);
}

// Every write of the server: a header "Content-Length: N\r\n\r\n", then a
// body of exactly N bytes that is a JSON-RPC object.
class FrameChecker final : public lsp::Writer {
 public:
  msg::Err write(std::string_view data) override {
    if (!want_) {
      constexpr std::string_view kName = "Content-Length: ", kEnd = "\r\n\r\n";
      if (!data.starts_with(kName) || !data.ends_with(kEnd)) __builtin_trap();
      const std::string_view digits = data.substr(kName.size(), data.size() - kName.size() - kEnd.size());
      const std::optional<int64_t> n = lsp::contentLength(digits);
      if (!n || *n <= 0 || std::to_string(*n) != digits) __builtin_trap();
      want_ = static_cast<std::size_t>(*n);
      return nullptr;
    }
    if (data.size() != *want_) __builtin_trap();
    want_.reset();
    if (!data.starts_with(R"({"jsonrpc":"2.0",)")) __builtin_trap();
    if (!lsp::validJSON(data)) __builtin_trap();
    // An id is echoed as it came and may hold any bytes; everything the
    // server writes of its own is valid UTF-8.
    if (strictJSON(data) == false) __builtin_trap();
    return nullptr;
  }
  bool betweenMessages() const { return !want_; }

 private:
  std::optional<std::size_t> want_;
};

// Reads the session as the server will, and decodes the params of every
// message that names a document with the server's own decoders: false when
// one of them names a path outside kRoot. Bodies that are valid UTF-8 are
// also held against a second JSON validator.
bool hermetic(std::string_view bytes) {
  MemSource src(bytes);
  lsp::BufReader reader(src);
  for (;;) {
    lsp::ReadResult r = lsp::readMessage(reader);
    if (r.kind != lsp::ReadResult::Kind::Message) return true;
    if (const std::optional<bool> strict = strictJSON(r.body); strict && *strict != lsp::validJSON(r.body)) {
      std::fprintf(stderr, "JSON validators disagree (strict: %d) on the body of %zu bytes:\n", *strict, r.body.size());
      std::fwrite(r.body.data(), 1, r.body.size(), stderr);
      __builtin_trap();
    }
    lsp::InMessage m;
    if (!lsp::decodeMessage(r.body, m)) continue;
    if (m.Method == "exit") return true;
    const std::string_view method = m.Method;
    if (method == "textDocument/didOpen") {
      lsp::OpenParams p;
      if (lsp::decode(m.Params, p) && !uriInside(p.TextDocument.URI)) return false;
    } else if (method == "textDocument/didChange") {
      lsp::ChangeParams p;
      if (lsp::decode(m.Params, p) && !uriInside(p.TextDocument.URI)) return false;
    } else if (method == "textDocument/hover" || method == "textDocument/definition") {
      lsp::PosParams p;
      if (lsp::decode(m.Params, p) && !uriInside(p.TextDocument.URI)) return false;
    } else if (method.starts_with("textDocument/")) {
      lsp::DocParams p;
      if (lsp::decode(m.Params, p) && !uriInside(p.TextDocument.URI)) return false;
    }
  }
}

// The lowest free file descriptor: the same before and after a session
// unless the session leaked one.
int lowestFreeFd() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const File& f : kFiles) writeFile(f);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!hermetic(bytes)) return -1;  // never kept in the corpus
  const int fd = lowestFreeFd();
  {
    lsp::Server server;
    MemSource in(bytes);
    FrameChecker out;
    (void)server.Serve(in, out);
    if (!out.betweenMessages()) __builtin_trap();
  }
  if (lowestFreeFd() != fd) __builtin_trap();  // a descriptor leaked
  return 0;
}
