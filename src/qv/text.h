// The texts of tree nodes: views of bytes that live as long as the tree.
#pragma once

#include <compare>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace qv {

// A name or literal held by a node: a view of bytes in the arena of the
// tree (Arena::text, Arena::intern) or of static storage (a string
// literal). Nothing converts a std::string to a Text, so that no node can
// come to view a string that dies before it. It reads like the std::string
// it replaces; a class of its own rather than a std::string_view, so that
// calls with it find no functions of namespace std by argument lookup.
class Text {
 public:
  constexpr Text() = default;
  constexpr Text(const char* lit) : s_(lit) {}
  // The bytes must outlive the tree: arena bytes or static storage.
  constexpr explicit Text(std::string_view kept) : s_(kept) {}

  std::string_view view() const { return s_; }
  std::string str() const { return std::string(s_); }
  operator std::string_view() const { return s_; }
  operator std::string() const { return str(); }

  std::size_t size() const { return s_.size(); }
  std::size_t length() const { return s_.size(); }
  bool empty() const { return s_.empty(); }
  const char* data() const { return s_.data(); }
  auto begin() const { return s_.begin(); }
  auto end() const { return s_.end(); }
  char operator[](std::size_t i) const { return s_[i]; }
  char front() const { return s_.front(); }
  char back() const { return s_.back(); }
  // A copy, as the std::string it replaces gave.
  std::string substr(std::size_t at = 0, std::size_t n = std::string_view::npos) const {
    return std::string(s_.substr(at, n));
  }
  template <class... A>
  std::size_t find(A&&... a) const {
    return s_.find(std::forward<A>(a)...);
  }
  template <class... A>
  std::size_t rfind(A&&... a) const {
    return s_.rfind(std::forward<A>(a)...);
  }
  template <class... A>
  std::size_t find_first_of(A&&... a) const {
    return s_.find_first_of(std::forward<A>(a)...);
  }
  template <class... A>
  std::size_t find_last_of(A&&... a) const {
    return s_.find_last_of(std::forward<A>(a)...);
  }
  template <class A>
  bool starts_with(A&& a) const {
    return s_.starts_with(std::forward<A>(a));
  }
  template <class A>
  bool ends_with(A&& a) const {
    return s_.ends_with(std::forward<A>(a));
  }
  int compare(std::string_view o) const { return s_.compare(o); }

  friend bool operator==(const Text& a, std::string_view b) { return a.s_ == b; }
  friend std::strong_ordering operator<=>(const Text& a, std::string_view b) { return a.s_ <=> b; }
  friend bool operator==(const Text& a, const Text& b) { return a.s_ == b.s_; }
  friend std::strong_ordering operator<=>(const Text& a, const Text& b) { return a.s_ <=> b.s_; }
  friend bool operator==(const Text& a, const std::string& b) { return a.s_ == b; }
  friend std::strong_ordering operator<=>(const Text& a, const std::string& b) {
    return a.s_ <=> std::string_view(b);
  }
  friend bool operator==(const Text& a, const char* b) { return a.s_ == b; }
  friend std::strong_ordering operator<=>(const Text& a, const char* b) { return a.s_ <=> std::string_view(b); }
  friend std::ostream& operator<<(std::ostream& os, const Text& t) { return os << t.s_; }

  friend std::string operator+(const std::string& a, const Text& b) { return std::string(a).append(b.s_); }
  friend std::string operator+(std::string&& a, const Text& b) { return std::move(a.append(b.s_)); }
  friend std::string operator+(const Text& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const char* a, const Text& b) { return std::string(a).append(b.s_); }
  friend std::string operator+(const Text& a, const char* b) { return a.str() + b; }
  friend std::string operator+(const Text& a, char b) { return a.str() + b; }
  friend std::string operator+(char a, const Text& b) { return std::string(1, a).append(b.s_); }
  friend std::string operator+(const Text& a, const Text& b) { return a.str().append(b.s_); }

 private:
  std::string_view s_;
};

}  // namespace qv

template <>
struct std::hash<qv::Text> {
  std::size_t operator()(const qv::Text& t) const noexcept { return std::hash<std::string_view>()(t.view()); }
};
