#include "lsp/document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "lsp/protocol.h"

namespace lsp {
namespace {

// ---- URL parts, after the rules of RFC 3986 as URL parsers apply them ----

bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

enum class Part { Path, Host, UserInfo, Fragment };

// A byte that a host may hold unescaped.
bool hostByte(char c) {
  if (isAlnum(c)) return true;
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',':
    case ';': case '=': case ':': case '[': case ']': case '<': case '>': case '"':
    case '-': case '_': case '.': case '~':
      return true;
    default:
      return false;
  }
}

// Decodes the percent escapes of one part; none when an escape is
// malformed or, in a host, a byte is not allowed there.
std::optional<std::string> unescape(std::string_view s, Part part) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return std::nullopt;
      const int v = hexVal(s[i + 1]) * 16 + hexVal(s[i + 2]);
      // In a host an escape may only stand for a non-ASCII byte, or be %25.
      if (part == Part::Host && v < 0x80 && s.substr(i, 3) != "%25") return std::nullopt;
      out += static_cast<char>(v);
      i += 3;
      continue;
    }
    if (part == Part::Host && static_cast<unsigned char>(c) < 0x80 && !hostByte(c)) return std::nullopt;
    out += c;
    ++i;
  }
  return out;
}

bool validPort(std::string_view colonPort) {
  if (colonPort.empty()) return true;
  if (colonPort[0] != ':') return false;
  for (const char c : colonPort.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool validUserInfo(std::string_view s) {
  for (const char c : s) {
    if (isAlnum(c)) continue;
    switch (c) {
      case '-': case '.': case '_': case ':': case '~': case '!': case '$': case '&': case '\'':
      case '(': case ')': case '*': case '+': case ',': case ';': case '=': case '%': case '@':
        continue;
      default:
        return false;
    }
  }
  return true;
}

bool validHost(std::string_view host) {
  if (host.starts_with('[')) {
    const std::size_t close = host.rfind(']');
    if (close == std::string_view::npos || !validPort(host.substr(close + 1))) return false;
  } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    if (!validPort(host.substr(colon))) return false;
  }
  return unescape(host, Part::Host).has_value();
}

bool validAuthority(std::string_view auth) {
  const std::size_t at = auth.rfind('@');
  if (at == std::string_view::npos) return validHost(auth);
  if (!validHost(auth.substr(at + 1))) return false;
  const std::string_view user = auth.substr(0, at);
  return validUserInfo(user) && unescape(user, Part::UserInfo).has_value();
}

msg::Err notRegular(const std::string& path) { return msg::Plain("read " + path + ": not a regular file"); }

}  // namespace

std::string uriToPath(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (!uri.starts_with(kScheme)) return std::string(uri);
  for (const char c : uri) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return std::string(uri);
  }
  std::string_view rest = uri.substr(kScheme.size());
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    if (!unescape(rest.substr(hash + 1), Part::Fragment)) return std::string(uri);
    rest = rest.substr(0, hash);
  }
  if (const std::size_t q = rest.find('?'); q != std::string_view::npos) rest = rest.substr(0, q);
  const std::size_t slash = rest.find('/');
  const std::string_view auth = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  if (!validAuthority(auth)) return std::string(uri);
  std::optional<std::string> p = unescape(path, Part::Path);
  if (!p) return std::string(uri);
  return std::move(*p);
}

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The line break that ends the line starting at `from`: its "\n", or its
// "\r" when no "\n" follows (editors count a lone "\r" as a line break, as
// the lexer does; a "\r" before a "\n" stays in its line); npos on the last
// line.
std::size_t nextBreak(std::string_view text, std::size_t from) {
  std::size_t br = npos;
  eachLineStart(text, from, [&br](std::size_t next) {
    br = next - 1;
    return false;
  });
  return br;
}

// Start of line `line`, looked for from `from`, the start of line
// `fromLine` (at most `line`); npos when the text has fewer lines.
std::size_t lineStart(std::string_view text, int64_t line, std::size_t from, int64_t fromLine) {
  if (line == fromLine) return from;
  std::size_t found = npos;
  eachLineStart(text, from, [&](std::size_t next) {
    if (++fromLine < line) return true;
    found = next;
    return false;
  });
  return found;
}

// Byte offset of the character of p on the line starting at `start`.
int64_t offsetOnLine(std::string_view text, std::size_t start, int64_t character) {
  const std::size_t nl = nextBreak(text, start);
  const std::string_view line = text.substr(start, nl == npos ? npos : nl - start);
  const int64_t col = utf16ToByte(line, character);
  if (col < 0 || col > static_cast<int64_t>(line.size())) return -1;
  return static_cast<int64_t>(start) + col;
}

}  // namespace

int64_t posToOffset(std::string_view text, Position p) {
  if (p.Line < 0) return -1;
  const std::size_t start = lineStart(text, p.Line, 0, 0);
  return start == npos ? -1 : offsetOnLine(text, start, p.Character);
}

bool applyEdit(std::string& text, Position start, Position end, std::string_view repl) {
  if (start.Line < 0 || end.Line < start.Line) return false;  // the end would come first
  const std::size_t first = lineStart(text, start.Line, 0, 0);
  if (first == npos) return false;
  const int64_t b = offsetOnLine(text, first, start.Character);
  if (b < 0) return false;
  // The end's line is looked for from the start's.
  const std::size_t last = lineStart(text, end.Line, first, start.Line);
  const int64_t e = last == npos ? -1 : offsetOnLine(text, last, end.Character);
  if (e < b) return false;
  text.replace(static_cast<std::size_t>(b), static_cast<std::size_t>(e - b), repl);
  return true;
}

std::string dirOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view d = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
  // Lexical cleaning: no empty or "." elements, ".." folded where it can be.
  if (d.empty()) return ".";
  const bool rooted = d[0] == '/';
  std::string out;
  std::size_t dotdot = 0;  // out[0, dotdot) cannot be backtracked over
  if (rooted) {
    out = "/";
    dotdot = 1;
  }
  for (std::size_t r = 0; r < d.size();) {
    if (d[r] == '/') {
      ++r;
    } else if (d[r] == '.' && (r + 1 == d.size() || d[r + 1] == '/')) {
      ++r;
    } else if (d[r] == '.' && r + 1 < d.size() && d[r + 1] == '.' && (r + 2 == d.size() || d[r + 2] == '/')) {
      r += 2;
      if (out.size() > dotdot) {
        std::size_t w = out.size() - 1;
        while (w > dotdot && out[w] != '/') --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out += '/';
        out += "..";
        dotdot = out.size();
      }
    } else {
      if (out.size() != (rooted ? 1u : 0u)) out += '/';
      while (r < d.size() && d[r] != '/') out += d[r++];
    }
  }
  return out.empty() ? "." : out;
}

ReadFile readDocument(const std::string& path) {
  if (path.find('\0') != std::string::npos) return {{}, msg::Plain(sysError("open", path, EINVAL))};
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {{}, msg::Plain(sysError("open", path, errno))};
  if (S_ISDIR(st.st_mode)) return {{}, msg::Plain(sysError("read", path, EISDIR))};
  if (!S_ISREG(st.st_mode)) return {{}, notRegular(path)};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {{}, msg::Plain(sysError("open", path, errno))};
  ReadFile out;
  // The file may have been replaced between stat and open.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {{}, notRegular(path)};
  }
  out.text.reserve(static_cast<std::size_t>(st.st_size));
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.text.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    out = {{}, msg::Plain(sysError("read", path, errno))};
    break;
  }
  ::close(fd);
  return out;
}

}  // namespace lsp
