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

bool isKeyword(Kind k) { return k >= Kind::Func && k <= Kind::Import; }

namespace {

// The keyword table: open addressing over a cheap hash of the length and the
// first and last letters. Every identifier goes through it, so it must not
// cost more than a few compares.
class keywordTable {
 public:
  keywordTable() {
#define KEYWORD(name, text) insert(text, Kind::name);
#include "qv/tokens.def"
  }

  Kind find(std::string_view w) const {
    if (w.size() < kMinLen || w.size() > kMaxLen) return Kind::Ident;
    for (std::size_t i = hash(w);; i = (i + 1) % kSlots) {
      const Slot& s = slots_[i];
      if (s.word.empty()) return Kind::Ident;
      if (s.word == w) return s.kind;
    }
  }

 private:
  static constexpr std::size_t kSlots = 128;  // > 2 x the 25 keywords
  static constexpr std::size_t kMinLen = 2, kMaxLen = 9;
  struct Slot {
    std::string_view word;
    Kind kind = Kind::Ident;
  };

  static std::size_t hash(std::string_view w) {
    const auto first = static_cast<unsigned char>(w.front());
    const auto last = static_cast<unsigned char>(w.back());
    return (w.size() * 31 + first * 7 + last) % kSlots;
  }
  void insert(std::string_view w, Kind k) {
    std::size_t i = hash(w);
    while (!slots_[i].word.empty()) i = (i + 1) % kSlots;
    slots_[i] = Slot{w, k};
  }

  Slot slots_[kSlots];
};

}  // namespace

Kind lookup(std::string_view word) {
  static const keywordTable table;
  return table.find(word);
}

std::string Token::String() const {
  if (!Lit.empty() && kind != Kind::EOF_ && kind != Kind::Newline) return std::string(Lit);
  return KindString(kind);
}

}  // namespace qv
