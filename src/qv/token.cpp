/*
 * Gives kinds and tokens their printed form, using the kind's number as index into a table built
 * from the same list as the enum.
 */
#include "qv/token.h"

#include "msg/msg.h"

namespace qv {
namespace {

constexpr std::string_view kForms[] = {
#define TOKEN(name, text) text,
#include "qv/tokens.def"
};

}  // namespace

std::string KindString(Kind k) {
  const auto i = static_cast<int32_t>(k);
  if (i < 0 || i >= static_cast<int32_t>(Kind::Count_)) return msg::Tr("jeton");
  if (i <= static_cast<int32_t>(Kind::String)) return msg::Tr(kForms[i]);
  return std::string(kForms[i]);
}

// Holds only while the keywords stay contiguous in tokens.def, from Func to Import.
bool isKeyword(Kind k) { return k >= Kind::Func && k <= Kind::Import; }

std::string Token::String() const {
  if (!Lit.empty() && kind != Kind::EOF_ && kind != Kind::Newline) return std::string(Lit);
  return KindString(kind);
}

}  // namespace qv
