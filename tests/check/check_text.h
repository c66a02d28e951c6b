// Checks one source text as a one-file package, for tests of the checker
// on generated input.
#pragma once

#include <string>

#include "check/check.h"
#include "msg/msg.h"
#include "qv/parse.h"

namespace checktest {

// The checker's errors in English, one per line; "" when the package
// checks; "parse: ..." when the source does not parse.
inline std::string checkText(const std::string& src, const std::string& path = "a.qv") {
  qv::Parsed p = qv::Parse(path, src);
  if (p.err) return "parse: " + p.err->Text();
  msg::setLanguage("en");
  msg::Err e = check::Check(*p.arena, {p.file});
  msg::setLanguage("");
  return e ? e->Text() : "";
}

// One source text checked as a one-file package, with its errors in
// English and the function named f, for tests that read what the checker
// wrote into the tree.
struct checkedSource {
  qv::Parsed p;
  std::string errors;
  qv::Fn* f = nullptr;

  explicit checkedSource(const std::string& src) {
    p = qv::Parse("t.qv", src);
    if (p.err) {
      errors = "parse: " + p.err->Text();
      return;
    }
    msg::setLanguage("en");
    msg::Err e = check::Check(*p.arena, {p.file});
    msg::setLanguage("");
    if (e) errors = e->Text();
    for (qv::Fn* fn : p.file->Decls) {
      if (fn->Name == "f") f = fn;
    }
  }
};

}  // namespace checktest
