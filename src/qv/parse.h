// The parser: a source text to its File, or its first lexical or syntax
// error.
#pragma once

#include <memory>
#include <string_view>

#include "qv/arena.h"
#include "qv/ast.h"
#include "qv/error.h"

namespace qv {

// Brackets, parentheses, braces, blocks and written types nested deeper
// than this are refused with "imbrication trop profonde".
inline constexpr int kMaxNesting = 256;

struct ParseResult {
  File* file = nullptr;  // set exactly when err is not
  ErrorPtr err;
};

// Parses into nodes of `arena`, which must outlive the returned File. The
// nodes' texts are copies in the arena: src may be dropped once Parse
// returns.
ParseResult Parse(Arena& arena, std::string_view path, std::string_view src);

// A parsed file together with the arena that owns its tree.
struct Parsed {
  std::unique_ptr<Arena> arena;
  File* file = nullptr;
  ErrorPtr err;
};
Parsed Parse(std::string_view path, std::string_view src);

}  // namespace qv
