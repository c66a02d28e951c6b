#include "lsp/jsonin.h"

#include <charconv>

#include "qv/lex.h"

namespace lsp {
namespace {

constexpr std::size_t npos = std::string_view::npos;

bool isWS(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hexVal(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// End of the string token at i, or npos when it is malformed.
std::size_t scanString(std::string_view s, std::size_t i) {
  ++i;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20) return npos;
    if (c == '"') return i + 1;
    if (c != '\\') {
      ++i;
      continue;
    }
    if (++i >= s.size()) return npos;
    switch (s[i]) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        ++i;
        break;
      case 'u':
        if (i + 4 >= s.size()) return npos;
        for (int k = 1; k <= 4; ++k) {
          if (!isHex(s[i + k])) return npos;
        }
        i += 5;
        break;
      default:
        return npos;
    }
  }
  return npos;
}

// End of the number token at i, or npos.
std::size_t scanNumber(std::string_view s, std::size_t i) {
  if (i < s.size() && s[i] == '-') ++i;
  if (i >= s.size()) return npos;
  if (s[i] == '0') {
    ++i;
  } else if (isDigit(s[i])) {
    while (i < s.size() && isDigit(s[i])) ++i;
  } else {
    return npos;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (i >= s.size() || !isDigit(s[i])) return npos;
    while (i < s.size() && isDigit(s[i])) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= s.size() || !isDigit(s[i])) return npos;
    while (i < s.size() && isDigit(s[i])) ++i;
  }
  return i;
}

// End of the scalar (string, number or literal) at i, or npos.
std::size_t scanScalar(std::string_view s, std::size_t i) {
  const char c = s[i];
  if (c == '"') return scanString(s, i);
  if (c == '-' || isDigit(c)) return scanNumber(s, i);
  for (std::string_view lit : {"true", "false", "null"}) {
    if (s.substr(i, lit.size()) == lit) return i + lit.size();
  }
  return npos;
}

constexpr uint32_t kReplacement = 0xFFFD;

// The four hex digits at s[i..i+4) when s[i-2..i) is "\u", else -1.
int32_t escapedUnit(std::string_view s, std::size_t i) {
  if (i < 2 || i + 4 > s.size() || s[i - 2] != '\\' || s[i - 1] != 'u') return -1;
  int32_t v = 0;
  for (int k = 0; k < 4; ++k) {
    if (!isHex(s[i + k])) return -1;
    v = v * 16 + hexVal(s[i + k]);
  }
  return v;
}

// Folds an ASCII letter to lower case.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

namespace jsonin {

std::size_t skipWS(std::string_view s, std::size_t i) {
  while (i < s.size() && isWS(s[i])) ++i;
  return i;
}

std::size_t valueEnd(std::string_view s, std::size_t i) {
  const char c = s[i];
  if (c != '{' && c != '[') {
    const std::size_t e = scanScalar(s, i);
    return e == npos ? s.size() : e;
  }
  // A container of a valid document: count brackets outside strings.
  std::size_t depth = 0;
  while (i < s.size()) {
    const char b = s[i];
    if (b == '"') {
      const std::size_t e = scanString(s, i);
      i = e == npos ? s.size() : e;
      continue;
    }
    if (b == '{' || b == '[') ++depth;
    if (b == '}' || b == ']') {
      if (--depth == 0) return i + 1;
    }
    ++i;
  }
  return s.size();
}

void unquote(std::string_view tok, std::string& out) {
  std::size_t i = 1;
  const std::size_t n = tok.size();
  while (i < n) {
    // A run of plain ASCII is copied whole.
    std::size_t j = i;
    while (j < n && tok[j] != '"' && tok[j] != '\\' && static_cast<unsigned char>(tok[j]) < 0x80) ++j;
    out.append(tok, i, j - i);
    i = j;
    if (i >= n || tok[i] == '"') return;
    if (tok[i] != '\\') {
      const qv::Rune r = qv::decodeRune(tok, i);
      if (r.cp < 0) {
        qv::appendRune(out, static_cast<int32_t>(kReplacement));
      } else {
        out.append(tok, i, static_cast<std::size_t>(r.width));
      }
      i += static_cast<std::size_t>(r.width);
      continue;
    }
    const char e = i + 1 < n ? tok[i + 1] : '\0';
    i += 2;
    switch (e) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        uint32_t cp = static_cast<uint32_t>(escapedUnit(tok, i));
        i += 4;
        if (cp >= 0xD800 && cp < 0xE000) {
          // A high half followed by an escaped low half makes one
          // character; any other half stands alone and is replaced.
          const int32_t lo = escapedUnit(tok, i + 2);
          if (cp < 0xDC00 && lo >= 0xDC00 && lo < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + static_cast<uint32_t>(lo - 0xDC00);
            i += 6;
          } else {
            cp = kReplacement;
          }
        }
        qv::appendRune(out, static_cast<int32_t>(cp));
        break;
      }
      default: out += e; break;  // '"', '\\', '/'
    }
  }
}

}  // namespace jsonin

bool validJSON(std::string_view s) {
  std::vector<char> open;  // '{' or '[' of each enclosing container
  std::size_t i = jsonin::skipWS(s, 0);
  // Reads a member name and its colon at i; gives the offset after them.
  auto memberName = [&](std::size_t at) -> std::size_t {
    if (at >= s.size() || s[at] != '"') return npos;
    std::size_t e = scanString(s, at);
    if (e == npos) return npos;
    e = jsonin::skipWS(s, e);
    if (e >= s.size() || s[e] != ':') return npos;
    return e + 1;
  };
  for (;;) {
    // A value starts at i.
    i = jsonin::skipWS(s, i);
    if (i >= s.size()) return false;
    const char c = s[i];
    bool opened = false;
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      const std::size_t j = jsonin::skipWS(s, i + 1);
      if (j < s.size() && s[j] == close) {
        i = j + 1;
      } else {
        open.push_back(c);
        i = c == '{' ? memberName(j) : j;
        if (i == npos) return false;
        opened = true;
      }
    } else {
      i = scanScalar(s, i);
      if (i == npos) return false;
    }
    if (opened) continue;
    // After a value: close containers, or move to the next element.
    for (;;) {
      i = jsonin::skipWS(s, i);
      if (open.empty()) return i == s.size();
      if (i >= s.size()) return false;
      const char top = open.back();
      if (s[i] == ',') {
        i = top == '{' ? memberName(jsonin::skipWS(s, i + 1)) : i + 1;
        if (i == npos) return false;
        break;
      }
      if (s[i] != (top == '{' ? '}' : ']')) return false;
      open.pop_back();
      ++i;
    }
  }
}

Raw topValue(std::string_view doc) {
  const std::size_t b = jsonin::skipWS(doc, 0);
  if (b >= doc.size()) return {};
  return doc.substr(b, jsonin::valueEnd(doc, b) - b);
}

bool nameMatches(std::string_view key, std::string_view field) {
  std::size_t i = 0;
  for (const char fc : field) {
    if (i >= key.size()) return false;
    const auto b = static_cast<unsigned char>(key[i]);
    if (b < 0x80) {
      if (lower(static_cast<char>(b)) != lower(fc)) return false;
      ++i;
      continue;
    }
    const qv::Rune r = qv::decodeRune(key, i);
    const bool folds = (r.cp == 0x212A && lower(fc) == 'k') || (r.cp == 0x017F && lower(fc) == 's');
    if (!folds) return false;
    i += static_cast<std::size_t>(r.width);
  }
  return i == key.size();
}

bool decodeString(Raw v, std::string& out) {
  if (isNull(v)) return true;
  if (v.empty() || v[0] != '"') return false;
  out.clear();
  // Escapes only shrink a text, so this is its size but for replaced
  // bytes: a long text is not copied again as it grows.
  out.reserve(v.size());
  jsonin::unquote(v, out);
  return true;
}

bool decodeInt(Raw v, int64_t& out) {
  if (isNull(v)) return true;
  if (v.empty() || (v[0] != '-' && !isDigit(v[0]))) return false;
  if (v.find_first_of(".eE") != npos) return false;
  int64_t x = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
  if (ec != std::errc() || end != v.data() + v.size()) return false;
  out = x;
  return true;
}

}  // namespace lsp
