// Literals written in place: a slice or map literal of pointers (or of
// values that refer to storage) looped over, handed to a callee, used as a
// method's receiver through one of its elements, or stored through, is the
// storage the declaration one line before would make. While the statement
// is checked it is declared to a temporary of the current block, and takes
// that form's reports.
#pragma once

#include <string>
#include <vector>

#include "check/checker.h"

namespace check {

class litTemps {
 public:
  explicit litTemps(checker& c) : c_(c) {}
  ~litTemps();
  litTemps(const litTemps&) = delete;
  litTemps& operator=(const litTemps&) = delete;

  // Declares the literal at *at (below windows when windows is set, below
  // any element, field or window step when places is set) to a temporary
  // and puts the temporary's name in its place. False when there is no
  // such literal, or its declaration failed: the literal is then left in
  // place, and the declaration's reports withdrawn, for the statement's
  // own check to give them once.
  bool add(qv::Expr** at, bool places);

 private:
  struct put {
    qv::Expr** at;
    qv::Expr* lit;
  };
  checker& c_;
  std::vector<put> puts_;
};

}  // namespace check
