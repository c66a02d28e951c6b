#include "lsp/diagnostics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>
#include <thread>

#include <re2/re2.h>

#include "load/errstream.h"
#include "load/fs.h"
#include "load/loader.h"
#include "qv/lex.h"

namespace lsp {

std::mutex diagMu;

namespace {

// Each invalid byte becomes U+FFFD; valid text is copied as it is.
std::string validUTF8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const qv::Rune r = qv::decodeRune(s, i);
    if (r.cp < 0) break;
    i += r.width;
  }
  if (i == s.size()) return s;
  std::string out = s.substr(0, i);
  while (i < s.size()) {
    const qv::Rune r = qv::decodeRune(s, i);
    if (r.cp < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(s, i, r.width);
    }
    i += r.width;
  }
  return out;
}

// Byte length of the white-space character (ASCII or Unicode White_Space in
// UTF-8) that s begins with, or 0.
std::size_t spaceAtStart(std::string_view s) {
  if (s.empty()) return 0;
  const unsigned char c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c < 0x80) return 0;
  const qv::Rune r = qv::decodeRune(s, 0);
  const int32_t cp = r.cp;
  const bool space = cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
                     cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
                     cp == 0x3000;
  return space ? static_cast<std::size_t>(r.width) : 0;
}

// Byte length of the white-space character that s ends with, or 0.
std::size_t spaceAtEnd(std::string_view s) {
  if (s.empty()) return 0;
  const unsigned char c = static_cast<unsigned char>(s.back());
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c < 0x80) return 0;
  // A white-space character outside ASCII takes 2 or 3 bytes.
  for (std::size_t w = 2; w <= 3 && w <= s.size(); ++w) {
    const std::string_view tail = s.substr(s.size() - w);
    if (spaceAtStart(tail) == w) return w;
  }
  return 0;
}

std::string_view trimSpace(std::string_view s) {
  while (std::size_t n = spaceAtStart(s)) s.remove_prefix(n);
  while (std::size_t n = spaceAtEnd(s)) s.remove_suffix(n);
  return s;
}

// Decimal digits to an int; values past its range stay at its maximum.
int toInt(std::string_view digits) {
  long long v = 0;
  for (const char c : digits) {
    v = v * 10 + (c - '0');
    if (v > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(v);
}

// Patterns over bytes (Latin-1): messages may hold any bytes, and a line
// that is not valid UTF-8 must still match.
const RE2::Options& byteOptions() {
  static const RE2::Options* opts = [] {
    auto* o = new RE2::Options();
    o->set_encoding(RE2::Options::EncodingLatin1);
    o->set_log_errors(false);
    return o;
  }();
  return *opts;
}

}  // namespace

nlohmann::ordered_json toJSON(const Diagnostic& d) {
  nlohmann::ordered_json range;
  range["start"] = toJSON(d.range.Start);
  range["end"] = toJSON(d.range.End);
  nlohmann::ordered_json j;
  j["range"] = std::move(range);
  j["severity"] = d.Severity;
  j["source"] = validUTF8(d.Source);
  j["message"] = validUTF8(d.Message);
  return j;
}

Captured captureStderr(const std::function<msg::Err()>& op) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {"", load::sysErr("pipe", "", errno)};
  std::string text;
  std::thread reader;
  try {
    reader = std::thread([rd = fds[0], &text] {
      char chunk[64 * 1024];
      for (;;) {
        const ssize_t n = ::read(rd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // every writer closed, or the pipe failed
        text.append(chunk, static_cast<std::size_t>(n));
      }
    });
  } catch (const std::system_error& e) {
    ::close(fds[0]);
    ::close(fds[1]);
    return {"", msg::Plain(std::string("pipe: ") + e.what())};
  }
  // Puts the stream back and collects the reader on every way out of op.
  struct restore {
    int fds[2];
    int saved;
    std::thread& reader;
    ~restore() {
      load::setErrStream(saved);
      ::close(fds[1]);
      reader.join();
      ::close(fds[0]);
    }
  };
  msg::Err err;
  {
    restore r{{fds[0], fds[1]}, load::setErrStream(fds[1]), reader};
    err = op();
  }
  return {std::move(text), std::move(err)};
}

std::vector<qelDiag> parseQelDiagnostics(std::string_view text) {
  static const RE2 located(R"(^(.*?):(\d+):(\d+): (.*)$)", byteOptions());
  static const RE2 plain(R"(^(.+?): ([^ ].*)$)", byteOptions());
  std::vector<qelDiag> out;
  // Splitting at "\n" and trimming each line also takes "\r\n" apart.
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = trimSpace(text.substr(at, nl - at));
    at = nl + 1;
    if (line.empty()) continue;
    re2::StringPiece file, lineNo, col, message;
    const re2::StringPiece in(line.data(), line.size());
    if (RE2::PartialMatch(in, located, &file, &lineNo, &col, &message)) {
      const std::string_view f(file.data(), file.size()), m(message.data(), message.size());
      if (!f.ends_with(".qv")) continue;
      const bool warning = m == "code non exécuté" || m == "unreachable code";
      out.push_back({std::string(f), toInt({lineNo.data(), lineNo.size()}),
                     toInt({col.data(), col.size()}), std::string(m), warning});
      continue;
    }
    if (!RE2::PartialMatch(in, plain, &file, &message)) continue;
    const std::string_view f(file.data(), file.size()), m(message.data(), message.size());
    if (f.find_first_of("/\\") == std::string_view::npos && !f.ends_with(".qv")) continue;
    out.push_back({std::string(f), 0, 0, std::string(m), false});
  }
  return out;
}

Range diagRange(int line, int column) {
  if (line <= 0) return {};
  const Position p{line - 1, column > 0 ? column - 1 : 0};
  return {p, p};
}

Range diagRange(int line, int column, std::string_view text) {
  if (line <= 0) return {};
  const Position p = toProtocol(text, qv::Pos{line, column});
  return {p, p};
}

Range diagRange(int line, int column, SourceLines& lines) {
  if (line <= 0) return {};
  const Position p = lines.toProtocol(qv::Pos{line, column});
  return {p, p};
}

int severity(bool warning) { return warning ? 2 : 1; }

std::vector<Diagnostic> Diagnostics(const std::string& dir, const std::string& path) {
  Captured cap;
  {
    std::lock_guard<std::mutex> lock(diagMu);
    cap = captureStderr([&dir]() -> msg::Err {
      if (msg::Err e = load::Check(dir)) load::writeErr(e->Text() + "\n");
      return nullptr;
    });
  }
  return diagnosticsFor(cap.text, path);
}

std::vector<Diagnostic> diagnosticsFor(std::string_view captured, const std::string& path) {
  // The loader writes cleaned paths: compare with the cleaned form, so a
  // document path holding "//" or "./" still gets its diagnostics.
  const std::string want = load::cleanPath(path);
  std::vector<Diagnostic> out;
  // The file as saved, read and split into lines once, when a first
  // diagnostic needs it; each conversion then scans only its own line.
  std::string source;
  std::optional<SourceLines> lines;
  for (const qelDiag& q : parseQelDiagnostics(captured)) {
    if (q.file != want) continue;
    Diagnostic d;
    if (q.line > 0 && !lines) {
      load::ReadResult rd = load::readFile(want);
      if (!rd.err) source = std::move(rd.text);
      lines.emplace(source);
    }
    d.range = q.line > 0 ? diagRange(q.line, q.column, *lines) : diagRange(0, 0);
    d.Severity = severity(q.warning);
    d.Message = q.message;
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace lsp
