// Reading incoming JSON: a validating scanner and typed access to the raw
// text of values. Member names match fields without regard to letter case,
// unknown members are skipped, null leaves a field as it is, a value of the
// wrong type fails the decode. Nothing here throws or recurses over input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lsp {

// True when `s` is one well-formed JSON value, with white space around it
// allowed. Strings may hold any byte from 0x20 up (invalid UTF-8 is
// replaced when decoded); nesting depth is not limited.
bool validJSON(std::string_view s);

// The raw text of one value of a valid document, without the white space
// around it.
using Raw = std::string_view;

inline bool isNull(Raw v) { return v == "null"; }

// The member name `key` (as decoded) matches the ASCII field name `field`
// under simple case folding (so the Kelvin sign matches k and the long s
// matches s).
bool nameMatches(std::string_view key, std::string_view field);

// Iterates the members of an object in document order: f(name, value)
// returns false to fail the decode. A null value gives true without any
// call; any other non-object gives false.
template <class F>
bool forMembers(Raw v, F&& f);

// Same for the elements of an array.
template <class F>
bool forElements(Raw v, F&& f);

// Typed decodes of one value. Null leaves `out` unchanged and succeeds; a
// value of another JSON type fails.
bool decodeString(Raw v, std::string& out);
// Integers only: a fraction or an exponent, or a value outside 64 bits,
// fails.
bool decodeInt(Raw v, int64_t& out);

// ---- internals of the iteration helpers --------------------------------

namespace jsonin {
std::size_t skipWS(std::string_view s, std::size_t i);
// End of the value that starts at i (which is not white space).
std::size_t valueEnd(std::string_view s, std::size_t i);
// Decodes the string token at the start of `tok` into out.
void unquote(std::string_view tok, std::string& out);
}  // namespace jsonin

template <class F>
bool forMembers(Raw v, F&& f) {
  if (isNull(v)) return true;
  if (v.empty() || v[0] != '{') return false;
  std::size_t i = jsonin::skipWS(v, 1);
  std::string key;
  while (i < v.size() && v[i] != '}') {
    const std::size_t kend = jsonin::valueEnd(v, i);
    key.clear();
    jsonin::unquote(v.substr(i, kend - i), key);
    i = jsonin::skipWS(v, kend) + 1;  // past ':'
    i = jsonin::skipWS(v, i);
    const std::size_t vend = jsonin::valueEnd(v, i);
    if (!f(std::string_view(key), v.substr(i, vend - i))) return false;
    i = jsonin::skipWS(v, vend);
    if (i < v.size() && v[i] == ',') i = jsonin::skipWS(v, i + 1);
  }
  return true;
}

template <class F>
bool forElements(Raw v, F&& f) {
  if (isNull(v)) return true;
  if (v.empty() || v[0] != '[') return false;
  std::size_t i = jsonin::skipWS(v, 1);
  while (i < v.size() && v[i] != ']') {
    const std::size_t end = jsonin::valueEnd(v, i);
    if (!f(v.substr(i, end - i))) return false;
    i = jsonin::skipWS(v, end);
    if (i < v.size() && v[i] == ',') i = jsonin::skipWS(v, i + 1);
  }
  return true;
}

// The top-level value of a valid document.
Raw topValue(std::string_view doc);

}  // namespace lsp
