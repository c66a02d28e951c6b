// The checker's own type value, its conversions to and from written types,
// its printed form and its equality; and the printed form of written types.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qv/arena.h"
#include "qv/ast.h"

namespace check {

// A type as the checker handles it. A value with `key` is a map, one with
// `elem` and no `key` a slice, one with neither a named type (or no type at
// all when `name` is empty too). The parts are shared and never changed.
// Names are views of the tree's texts or of static storage, so a copy of
// a type copies no bytes of its names.
struct typ {
  qv::Text name;
  qv::Text pkg;  // only in the value of an import name used as an expression
  bool ptr = false;
  std::shared_ptr<const typ> elem;
  std::shared_ptr<const typ> key;
  bool iface = false;
  std::vector<typ> args;

  bool none() const { return name.empty() && !elem && !key; }
  bool named() const { return !elem && !key; }
};

typ typOf(const qv::Type* t);
// A fresh written type, its parts fresh too, in arena a; no position, no file.
qv::Type* ast(qv::Arena& a, const typ& t);
std::string String(const typ& t);
bool same(const typ& a, const typ& b);
bool sameArgs(const std::vector<typ>& a, const std::vector<typ>& b);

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
