// The file-system facilities of the loader: slash-separated path rules,
// directory listings in name order and whole-file reads of regular files.
// Failures carry the platform's text, as "open <path>: no such file or
// directory".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "msg/msg.h"

namespace load {

// The shortest equivalent of p by purely lexical rules: repeated slashes
// and "." elements dropped, ".." elements folded into the element before
// them (and dropped at the root); "" gives ".".
std::string cleanPath(std::string_view p);
// dir and name joined by "/" and cleaned; empty parts are skipped.
std::string joinPath(std::string_view dir, std::string_view name);
// All but the last element of p, cleaned; "." when p has no slash.
std::string dirPath(std::string_view p);

struct PathResult {
  std::string path;
  msg::Err err;
};
// p made absolute against the working directory, and cleaned.
PathResult absPath(std::string_view p);

// One directory entry. Symbolic links are followed: a link to a regular
// file is Regular, a link whose target cannot be reached is Unknown.
struct Entry {
  enum Type { Regular, Dir, Other, Unknown };
  std::string name;
  Type type = Unknown;
  // What may be read as a file: a regular file, or an entry whose type
  // could not be found out (its read then gives the platform's error).
  // FIFOs, devices, sockets and directories never are.
  bool readable() const { return type == Regular || type == Unknown; }
};

struct Listing {
  std::vector<Entry> entries;  // sorted by name, in byte order
  msg::Err err;
};
Listing listDir(const std::string& dir);

struct ReadResult {
  std::string text;
  msg::Err err;
};
// The whole content of a regular file. Anything else (a FIFO, a device, a
// directory) fails at once: the open never waits for a writer.
ReadResult readFile(const std::string& path);

// "<op> <path>: <the platform's text for errnum>"; "<op>: <text>" without a
// path.
msg::Err sysErr(std::string_view op, std::string_view path, int errnum);

}  // namespace load
