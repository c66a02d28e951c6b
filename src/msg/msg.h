// The message catalogue: French keys, their English texts, the language in
// force and the typed formatter that fills a message's placeholders.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace msg {

// One argument of a message: a text (for %s) or an integer (for %d).
// A text argument only views its characters: it must outlive the call.
class Arg {
 public:
  Arg(std::string_view s) : kind_(kText), text_(s) {}
  Arg(const std::string& s) : kind_(kText), text_(s) {}
  Arg(const char* s) : kind_(kText), text_(s) {}
  // Any other type of text that converts to a view of its characters.
  template <class T>
    requires(std::is_convertible_v<const T&, std::string_view> && !std::is_convertible_v<const T&, const char*>)
  Arg(const T& s) : kind_(kText), text_(std::string_view(s)) {}
  Arg(int v) : kind_(kSigned), int_(v) {}
  Arg(long v) : kind_(kSigned), int_(v) {}
  Arg(long long v) : kind_(kSigned), int_(v) {}
  Arg(unsigned v) : kind_(kUnsigned), uint_(v) {}
  Arg(unsigned long v) : kind_(kUnsigned), uint_(v) {}
  Arg(unsigned long long v) : kind_(kUnsigned), uint_(v) {}

  // The argument as it is printed, whatever the verb.
  void appendTo(std::string& out) const;

 private:
  enum Kind : uint8_t { kText, kSigned, kUnsigned };
  Kind kind_;
  std::string_view text_;
  int64_t int_ = 0;
  uint64_t uint_ = 0;
};

// The number of catalogue rows.
std::size_t catalogueSize();
// Row i of the catalogue: {French key, English text}.
std::pair<std::string_view, std::string_view> catalogueRow(std::size_t i);

// The text of a French key in the language in force.
std::string Tr(std::string_view key);

// The key translated, then its %s and %d placeholders filled in order. The
// key is never used as a printf format: every other byte is copied as it is.
std::string FmtArgs(std::string_view key, std::span<const Arg> args);

template <class... A>
std::string Fmt(std::string_view key, const A&... args) {
  const Arg list[] = {Arg(args)..., Arg("")};
  return FmtArgs(key, std::span<const Arg>(list, sizeof...(A)));
}

// Language in force: "fr" or "en". Worked out again at every call.
std::string_view current();
// The language one locale value asks for.
std::string_view langOf(std::string_view value);
bool french();
// Sets the process-wide language setting ("" lets the environment decide).
void setLanguage(std::string_view lang);

// An error value: a failure with a text, possibly holding other failures
// (joined or wrapped), searched depth-first by callers that need the first
// positioned record.
class Failure {
 public:
  virtual ~Failure() = default;
  virtual std::string Text() const = 0;
  // The failures this one wraps or joins, in order.
  virtual std::span<const std::shared_ptr<const Failure>> Causes() const { return {}; }
};
using Err = std::shared_ptr<const Failure>;

// A failure that is just a finished text.
Err Plain(std::string text);
// The failures joined: the text is theirs, one per line. Null entries are
// dropped; no failure left gives null.
Err Join(std::vector<Err> errs);
// A failure whose text is prefix + the inner text and which wraps inner.
Err Wrap(std::string prefix, Err inner);

template <class... A>
Err Errorf(std::string_view key, const A&... args) {
  return Plain(Fmt(key, args...));
}

}  // namespace msg
