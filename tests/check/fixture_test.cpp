// Package fixtures: each directory under cases/ is one package (imported
// packages are subdirectories of it), loaded through the real loader with
// the diagnostic stream captured as the server captures it. What the load
// writes must be exactly the lines of the case's `want` file in English and
// of `want.fr` in French (`want` again when there is no `want.fr`).
//
// A line of a want file reads `<path relative to the case>:<line>:<col>:
// <message>`, with `warning: ` before the message of a warning and 0:0 for
// a message without a line; lines starting with `#` are comments. An empty
// list means the package publishes nothing.
//
// QEL_UPDATE_FIXTURES=1 rewrites the want files from what the run gives,
// keeping their leading comments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "load/errstream.h"
#include "load/fs.h"
#include "load/loader.h"
#include "lsp/diagnostics.h"
#include "msg/msg.h"

namespace {

namespace fs = std::filesystem;

fs::path casesDir() { return fs::path(__FILE__).parent_path() / "cases"; }

// The case directories, sorted, so the test order and names are stable.
std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(casesDir(), ec)) {
    if (e.is_directory()) names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return lines;
}

struct WantFile {
  std::vector<std::string> header;  // the comment lines before the first entry
  std::vector<std::string> lines;   // the entries, comments left out
};

WantFile readWant(const fs::path& p) {
  WantFile w;
  for (const std::string& line : splitLines(readText(p))) {
    if (line.starts_with("#")) {
      if (w.lines.empty()) w.header.push_back(line);
      continue;
    }
    w.lines.push_back(line);
  }
  while (!w.lines.empty() && w.lines.back().empty()) w.lines.pop_back();
  return w;
}

void writeWant(const fs::path& p, const std::vector<std::string>& header,
               const std::vector<std::string>& lines) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  for (const std::string& l : header) out << l << "\n";
  for (const std::string& l : lines) out << l << "\n";
}

// A path the loader wrote, made relative to the case directory.
std::string relative(const std::string& path, const std::string& dir) {
  if (path == dir) return ".";
  if (path.starts_with(dir + "/")) return path.substr(dir.size() + 1);
  return path;
}

// Loads the package at dir in one language and gives one line per
// diagnostic, in the order the load wrote them.
std::vector<std::string> run(const std::string& dir, const char* lang) {
  msg::setLanguage(lang);
  lsp::Captured cap;
  {
    std::lock_guard<std::mutex> lock(lsp::diagMu);
    cap = lsp::captureStderr([&dir]() -> msg::Err {
      if (msg::Err e = load::Check(dir)) load::writeErr(e->Text() + "\n");
      return nullptr;
    });
  }
  msg::setLanguage("");
  std::vector<std::string> out;
  for (const lsp::qelDiag& d : lsp::parseQelDiagnostics(cap.text)) {
    out.push_back(relative(d.file, dir) + ":" + std::to_string(d.line) + ":" +
                  std::to_string(d.column) + ": " + (d.warning ? "warning: " : "") + d.message);
  }
  return out;
}

// Both lists, then a line diff of them ("-" wanted only, "+" got only).
std::string describe(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  const std::size_t n = want.size(), m = got.size();
  // Longest common subsequence lengths of the suffixes.
  std::vector<std::vector<std::size_t>> lcs(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      lcs[i][j] = want[i] == got[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    }
  }
  std::string s = "want:\n";
  for (const std::string& l : want) s += "    " + l + "\n";
  if (want.empty()) s += "    (nothing)\n";
  s += "got:\n";
  for (const std::string& l : got) s += "    " + l + "\n";
  if (got.empty()) s += "    (nothing)\n";
  s += "diff:\n";
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && want[i] == got[j]) {
      s += "    " + want[i++] + "\n";
      ++j;
    } else if (j < m && (i == n || lcs[i][j + 1] >= lcs[i + 1][j])) {
      s += "  + " + got[j++] + "\n";
    } else {
      s += "  - " + want[i++] + "\n";
    }
  }
  return s;
}

bool updating() {
  const char* v = std::getenv("QEL_UPDATE_FIXTURES");
  return v != nullptr && std::string(v) == "1";
}

class Fixture : public testing::TestWithParam<std::string> {};

TEST_P(Fixture, Diagnostics) {
  const fs::path dir = casesDir() / GetParam();
  const std::string clean = load::cleanPath(dir.string());
  const fs::path wantEn = dir / "want", wantFr = dir / "want.fr";
  ASSERT_TRUE(fs::exists(wantEn)) << wantEn << " is missing";

  const std::vector<std::string> en = run(clean, "en");
  const std::vector<std::string> fr = run(clean, "fr");

  if (updating()) {
    writeWant(wantEn, readWant(wantEn).header, en);
    if (fr != en) {
      writeWant(wantFr, fs::exists(wantFr) ? readWant(wantFr).header : readWant(wantEn).header, fr);
    } else if (fs::exists(wantFr)) {
      fs::remove(wantFr);
    }
    return;
  }

  const std::vector<std::string> want = readWant(wantEn).lines;
  EXPECT_TRUE(en == want) << "English, " << GetParam() << ":\n" << describe(want, en);
  const std::vector<std::string> wantF = fs::exists(wantFr) ? readWant(wantFr).lines : want;
  EXPECT_TRUE(fr == wantF) << "French, " << GetParam() << ":\n" << describe(wantF, fr);
}

std::string testName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Fixture, testing::ValuesIn(caseNames()), testName);

}  // namespace
