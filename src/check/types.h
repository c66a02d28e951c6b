// The checker's own type value, its conversions to and from written types,
// its printed form and its equality; and the printed form of written types.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qv/arena.h"
#include "qv/ast.h"
#include "qv/list.h"

namespace check {

struct typ;

// The pool the parts of types are made in while a package is checked:
// installed for the length of one check (on its thread), and dropped with
// every part when the check ends. Outside any check (unit tests), parts go
// to a pool of the thread's own.
class typePool {
 public:
  typePool();
  ~typePool();
  typePool(const typePool&) = delete;
  typePool& operator=(const typePool&) = delete;

 private:
  qv::Arena arena_;
  qv::Arena* outer_;
};

// A type as the checker handles it. A value with `key` is a map, one with
// `elem` and no `key` a slice, one with neither a named type (or no type at
// all when `name` is empty too). The parts are never changed once made, and
// live in the pool of the check. Names are views of the tree's texts or of
// static storage. So a type is a plain value: a copy copies a few words.
struct typ {
  qv::Text name;
  qv::Text pkg;  // only in the value of an import name used as an expression
  bool ptr = false;
  const typ* elem = nullptr;
  const typ* key = nullptr;
  bool iface = false;
  qv::List<typ> args;

  bool none() const { return name.empty() && !elem && !key; }
  bool named() const { return !elem && !key; }
};

// A named type of another package is named by that package's prefix, this
// mark, and its own name: the same type only as the same package's, and
// never found in this package's tables. Messages print its own name.
inline constexpr char kPkgMark = '\x1f';
std::string_view bareName(std::string_view name);
bool foreignName(std::string_view name);

// A copy of t in the pool of the check, as a part of another type.
const typ* part(const typ& t);

typ typOf(const qv::Type* t);
// A fresh written type, its parts fresh too, in arena a; no position, no file.
qv::Type* ast(qv::Arena& a, const typ& t);
std::string String(const typ& t);
// The printed form with other packages' names kept whole: for table keys.
std::string keyString(const typ& t);
bool same(const typ& a, const typ& b);
bool sameArgs(std::span<const typ> a, std::span<const typ> b);

// The printed form of a written type ("" for none).
std::string typeText(const qv::Type* t);
// The instance key: the name, then the printed arguments in brackets.
std::string typeKey(std::string_view name, std::span<qv::Type* const> args);

// One of the built-in type names u8, int, bool, error, string.
inline bool reserved(std::string_view name) {
  return name == "u8" || name == "int" || name == "bool" || name == "error" || name == "string";
}
// A built-in scalar: never a struct, since no declaration can take its name.
inline bool scalar(const typ& t) { return t.named() && t.args.empty() && reserved(t.name); }

}  // namespace check
