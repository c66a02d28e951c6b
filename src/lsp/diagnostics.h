// Diagnostics of a document: a load of its package with the diagnostic
// stream captured, read back into protocol diagnostics.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/position.h"
#include "msg/msg.h"

namespace lsp {

struct Diagnostic {
  Range range;  // empty, at the message's position
  int Severity = 1;  // 1 error, 2 warning
  std::string Source = "qel";
  std::string Message;
};

// Members in field order; texts that are not valid UTF-8 have each bad
// byte replaced by U+FFFD, so the JSON always encodes.
nlohmann::ordered_json toJSON(const Diagnostic& d);

// The diagnostics that a load of `dir` gives for the file at `path`, read
// from the files as saved on disk.
std::vector<Diagnostic> Diagnostics(const std::string& dir, const std::string& path);

// The diagnostics of the file at `path` among the lines of a captured
// text; columns are turned into UTF-16 units with the file as saved, read
// at most once and only when a line names a position in it.
std::vector<Diagnostic> diagnosticsFor(std::string_view captured, const std::string& path);

// One line of captured text.
struct qelDiag {
  std::string file;
  int line = 0;    // 1-based; 0 when the line carries none
  int column = 0;  // characters, 1-based; 0 when the line carries none
  std::string message;
  bool warning = false;  // the checker's unreachable-code warning

  friend bool operator==(const qelDiag&, const qelDiag&) = default;
};

struct Captured {
  std::string text;  // every byte written to the diagnostic stream meanwhile
  msg::Err err;      // the operation's error, or the pipe's failure
};
// Runs op with the diagnostic stream redirected into a pipe that a reader
// thread drains while op runs, so op never blocks on a full pipe.
Captured captureStderr(const std::function<msg::Err()>& op);

// The lines of a captured text that name a source file or a path, in order.
std::vector<qelDiag> parseQelDiagnostics(std::string_view text);

// The empty range at (line - 1, column - 1), or at (0, 0) when line is not
// above 0.
Range diagRange(int line, int column);
// The same with the column turned into UTF-16 units of that line of text,
// the file the message is about as read from disk.
Range diagRange(int line, int column, std::string_view text);
// The same on the lines of that text, split once for all the diagnostics
// of one file.
Range diagRange(int line, int column, SourceLines& lines);

// 2 for a warning, 1 otherwise.
int severity(bool warning);

// Serialises the runs that redirect the diagnostic stream (not the
// server's lock; never held together with it).
extern std::mutex diagMu;

}  // namespace lsp
