// What the parser tests share: sources in, the printed tree or the one
// positioned syntax error out, in both languages.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lang_env.h"
#include "qv/parse.h"
#include "qv/tree_print.h"

namespace parsetest {

using namespace qv;
using qvtest::printExpr;
using qvtest::printFile;
using qvtest::printStmts;

// "line:col: message" of the parse error, or "ok".
inline std::string errorOf(const std::string& src) {
  Parsed p = Parse("t.qv", src);
  if (!p.err) return "ok";
  EXPECT_EQ(p.file, nullptr);
  EXPECT_EQ(p.err->Path, "t.qv");
  return std::to_string(p.err->Line) + ":" + std::to_string(p.err->Col) + ": " + p.err->Msg;
}

// The printed body of `func f()` around the given lines, or the error.
inline std::string body(const std::string& lines, bool pos = false) {
  Parsed p = Parse("t.qv", "func f() {\n" + lines + "\n}\n");
  if (p.err) return "error " + p.err->Text();
  return printStmts(p.file->Decls.at(0)->Body, pos);
}

// The printed value of `x := <e>` (line 2, the expression at column 6).
inline std::string value(const std::string& e, bool pos = false) {
  Parsed p = Parse("t.qv", "func f() {\nx := " + e + "\n}\n");
  if (p.err) return "error " + p.err->Text();
  const auto* let = dyn<Let>(p.file->Decls.at(0)->Body.at(0));
  if (let == nullptr) return "not a let";
  return printExpr(let->X, pos);
}

struct ErrCase {
  std::string src;
  std::string fr;  // "line:col: message"
  std::string en;
};

inline void checkErrors(const std::vector<ErrCase>& cases) {
  for (const ErrCase& c : cases) {
    testenv::LocaleGuard g;
    g.use("fr");
    EXPECT_EQ(errorOf(c.src), c.fr) << c.src;
    g.use("en");
    EXPECT_EQ(errorOf(c.src), c.en) << c.src;
  }
}

inline std::string fn(const std::string& lines) { return "func f() {\n" + lines + "\n}\n"; }

}  // namespace parsetest
