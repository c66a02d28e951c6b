// Documents as the server sees them: URIs turned into paths, protocol
// positions turned into byte offsets, ranged edits, and texts read from disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lsp/position.h"
#include "msg/msg.h"

namespace lsp {

// The path of a "file://" URI: the URL's path with its escapes decoded and
// its host dropped. A URI that is not a well-formed URL, or has another
// scheme, is given back unchanged.
std::string uriToPath(std::string_view uri);

// Byte offset in `text` of a protocol position (character in UTF-16
// units), or -1 when the line does not exist or the character falls inside
// a character or past the end of its line. Lines are split at "\n" only.
int64_t posToOffset(std::string_view text, Position p);

// Replaces the range [start, end) of `text` by `repl`; false, leaving the
// text as it was, when either position is invalid or end comes before start.
bool applyEdit(std::string& text, Position start, Position end, std::string_view repl);

// The directory part of a path, cleaned as the path rules of the platform
// clean it ("." for a bare name).
std::string dirOf(std::string_view path);

struct ReadFile {
  std::string text;
  msg::Err err;
};

// Reads a regular file whole. Anything else (a directory, a pipe, a device)
// is refused without being read, so no read can block.
ReadFile readDocument(const std::string& path);

}  // namespace lsp
