// Arbitrary bytes as one whole package: up to three source files of the
// package and up to two of the packages it imports, written to a private
// directory, then loaded, parsed, checked and published as the server does
// after an open.
//
// The input is split at lines of the form "//== <name>": the text after
// each such line, up to the next one, is the file <name> ("a.qv" or
// "lib/l.qv"); text before the first header is the file "a.qv". A name is
// kept only when it is one or two plain elements of [a-z0-9_] ending in
// ".qv" (so no input can name a file outside the directory); files past
// the limits are dropped.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/diagnostics.h"

namespace {

constexpr std::string_view kHeader = "//== ";
constexpr int kOwnFiles = 3;
constexpr int kImportFiles = 2;

struct Source {
  std::string name;
  std::string_view text;
};

bool plainElement(std::string_view e) {
  if (e.empty() || e.size() > 16) return false;
  for (char ch : e) {
    if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '.')) return false;
  }
  return e != "." && e != ".." && e[0] != '.';
}

// The name as written when it is acceptable, else "".
std::string acceptName(std::string_view n) {
  while (!n.empty() && (n.back() == '\r' || n.back() == ' ')) n.remove_suffix(1);
  if (!n.ends_with(".qv")) return {};
  const std::size_t slash = n.find('/');
  if (slash == std::string_view::npos) return plainElement(n) ? std::string(n) : std::string();
  std::string_view dir = n.substr(0, slash), file = n.substr(slash + 1);
  if (!plainElement(dir) || dir.find('.') != std::string_view::npos || !plainElement(file)) return {};
  return std::string(n);
}

std::vector<Source> split(std::string_view in) {
  std::vector<Source> out;
  std::string name = "a.qv";
  std::size_t start = 0;
  std::size_t at = 0;
  auto flush = [&](std::size_t end) {
    if (!name.empty()) out.push_back({name, in.substr(start, end - start)});
  };
  while (at <= in.size()) {
    const std::size_t eol = in.find('\n', at);
    const std::size_t lineEnd = eol == std::string_view::npos ? in.size() : eol;
    const std::string_view line = in.substr(at, lineEnd - at);
    if (line.starts_with(kHeader)) {
      flush(at);
      name = acceptName(line.substr(kHeader.size()));
      start = eol == std::string_view::npos ? in.size() : eol + 1;
    }
    if (eol == std::string_view::npos) break;
    at = eol + 1;
  }
  flush(in.size());
  return out;
}

// One directory per process, emptied before every input.
const std::string& root() {
  static const std::string dir = "/tmp/qel-fuzz-package-" + std::to_string(::getpid());
  return dir;
}

void writeFile(const std::string& path, std::string_view text) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::error_code ec;
  std::filesystem::remove_all(root(), ec);
  std::filesystem::create_directories(root(), ec);
  int own = 0, imported = 0;
  for (const Source& s : split(in)) {
    const bool sub = s.name.find('/') != std::string::npos;
    if (sub ? imported >= kImportFiles : own >= kOwnFiles) continue;
    (sub ? imported : own)++;
    if (sub) std::filesystem::create_directories(root() + "/" + s.name.substr(0, s.name.find('/')), ec);
    writeFile(root() + "/" + s.name, s.text);
  }
  // The publication of the first file, as the server makes it after an
  // open: load, parse, check, capture and conversion.
  (void)lsp::Diagnostics(root(), root() + "/a.qv");
  return 0;
}
