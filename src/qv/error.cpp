/*
 * Renders a diagnostic as text, prefixed by the position it holds.
 */
#include "qv/error.h"

namespace qv {

std::string Error::Text() const {
  if (Line > 0) {
    std::string out = Path;
    out += ':';
    out += std::to_string(Line);
    out += ':';
    out += std::to_string(Col);
    out += ": ";
    out += Msg;
    return out;
  }
  if (!Path.empty()) return Path + ": " + Msg;
  return Msg;
}

}  // namespace qv
