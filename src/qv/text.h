// The texts of tree nodes: views of bytes that live as long as the tree.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace qv {

// A name or literal held by a node: a view of bytes in the arena of the
// tree (Arena::text, Arena::intern) or of static storage (a string
// literal). Nothing converts a std::string to a Text, so that no node can
// come to view a string that dies before it. It reads like a std::string; a
// class of its own rather than a std::string_view, so that calls with it
// find no functions of namespace std by argument lookup.
// Takes 12 bytes aligned to 4 (where a string_view takes 16 aligned to 8),
// so that it packs beside the 4-byte members of the nodes: a text of at
// most 4 GiB.
class Text {
 public:
  Text() = default;
  // A string literal (an array of static storage, never a pointer that may
  // point into a string of shorter life).
  template <std::size_t N>
  Text(const char (&lit)[N]) : Text(std::string_view(lit)) {}
  // The bytes must outlive the tree: arena bytes or static storage.
  explicit Text(std::string_view kept) : n_(static_cast<std::uint32_t>(kept.size())) {
    const char* p = kept.data();
    std::memcpy(p_, &p, sizeof p);
  }

  std::string_view view() const { return {data(), n_}; }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }
  operator std::string() const { return str(); }

  std::size_t size() const { return n_; }
  std::size_t length() const { return n_; }
  bool empty() const { return n_ == 0; }
  const char* data() const {
    const char* p;
    std::memcpy(&p, p_, sizeof p);
    return p;
  }
  const char* begin() const { return data(); }
  const char* end() const { return data() + n_; }
  char operator[](std::size_t i) const { return data()[i]; }
  char front() const { return data()[0]; }
  char back() const { return data()[n_ - 1]; }
  // A copy, as std::string::substr gives.
  std::string substr(std::size_t at = 0, std::size_t n = std::string_view::npos) const {
    return std::string(view().substr(at, n));
  }
  template <class... A>
  std::size_t find(A&&... a) const {
    return view().find(std::forward<A>(a)...);
  }
  template <class... A>
  std::size_t rfind(A&&... a) const {
    return view().rfind(std::forward<A>(a)...);
  }
  template <class... A>
  std::size_t find_first_of(A&&... a) const {
    return view().find_first_of(std::forward<A>(a)...);
  }
  template <class... A>
  std::size_t find_last_of(A&&... a) const {
    return view().find_last_of(std::forward<A>(a)...);
  }
  template <class A>
  bool starts_with(A&& a) const {
    return view().starts_with(std::forward<A>(a));
  }
  template <class A>
  bool ends_with(A&& a) const {
    return view().ends_with(std::forward<A>(a));
  }
  int compare(std::string_view o) const { return view().compare(o); }

  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const Text& a, std::string_view b) { return a.view() <=> b; }
  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend std::strong_ordering operator<=>(const Text& a, const Text& b) { return a.view() <=> b.view(); }
  friend bool operator==(const Text& a, const std::string& b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const Text& a, const std::string& b) {
    return a.view() <=> std::string_view(b);
  }
  friend bool operator==(const Text& a, const char* b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const Text& a, const char* b) { return a.view() <=> std::string_view(b); }
  friend std::ostream& operator<<(std::ostream& os, const Text& t) { return os << t.view(); }

  friend std::string operator+(const std::string& a, const Text& b) { return std::string(a).append(b.view()); }
  friend std::string operator+(std::string&& a, const Text& b) { return std::move(a.append(b.view())); }
  friend std::string operator+(const Text& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const char* a, const Text& b) { return std::string(a).append(b.view()); }
  friend std::string operator+(const Text& a, const char* b) { return a.str() + b; }
  friend std::string operator+(const Text& a, char b) { return a.str() + b; }
  friend std::string operator+(char a, const Text& b) { return std::string(1, a).append(b.view()); }
  friend std::string operator+(const Text& a, const Text& b) { return a.str().append(b.view()); }

 private:
  unsigned char p_[sizeof(const char*)] = {};
  std::uint32_t n_ = 0;
};

}  // namespace qv
