// The positioned diagnostic every stage reports with.
#pragma once

#include <memory>
#include <string>

#include "msg/msg.h"
#include "qv/token.h"

namespace qv {

// A positioned diagnostic. Msg is already translated and formatted.
class Error final : public msg::Failure {
 public:
  Error() = default;
  Error(std::string path, int line, int col, std::string m)
      : Path(std::move(path)), Line(line), Col(col), Msg(std::move(m)) {}

  std::string Path;
  int Line = 0;  // 0 or less: no position
  int Col = 0;   // characters, 1-based
  std::string Msg;

  // "path:line:col: msg", or "path: msg" / "msg" without a line.
  std::string Text() const override;
};

using ErrorPtr = std::shared_ptr<const Error>;

inline ErrorPtr makeError(std::string path, Pos p, std::string m) {
  return std::make_shared<Error>(std::move(path), p.Line, p.Col, std::move(m));
}

}  // namespace qv
