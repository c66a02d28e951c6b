// A generated qel document that parses, for the query and memory
// benchmarks: blocks of a struct, a method, a function and every tenth an
// interface, each function calling the one before it.
#pragma once

#include <cstddef>
#include <string>

namespace benchgen {

// The lines of one block of the document (the interface adds 5).
inline constexpr int kBlockLines = 16;

// Block i: "struct S<i>" on its first line, the method "get<i>" on line 5
// and the function "f<i>" on line 10, all 0-based within the block.
inline void block(std::string& out, int i) {
  const std::string n = std::to_string(i);
  out += "struct S" + n + " {\n  a" + n + " int\n  b" + n + " string\n}\n\n";
  out += "func (me *S" + n + ") get" + n + "(n int) int {\n  x := n + me.a" + n + "\n  return x\n}\n\n";
  out += "func f" + n + "(a int, b int) int {\n  y := a * b\n";
  out += i > 0 ? "  z := f" + std::to_string(i - 1) + "(y, a)\n" : "  z := y\n";
  out += "  return z + 1\n}\n\n";
  if (i % 10 == 9) out += "interface I" + n + " {\n  get(n int) int\n  name() string\n}\n\n";
}

// A document of at least `lines` lines.
inline std::string document(int lines) {
  std::string out;
  out.reserve(static_cast<std::size_t>(lines) * 20);
  int n = 0;
  for (int i = 0; n < lines; ++i) {
    block(out, i);
    n += kBlockLines + (i % 10 == 9 ? 5 : 0);
  }
  return out;
}

// A document of at least `bytes` bytes.
inline std::string documentOfSize(std::size_t bytes) {
  std::string out;
  out.reserve(bytes + 256);
  for (int i = 0; out.size() < bytes; ++i) block(out, i);
  return out;
}

inline std::size_t countLines(const std::string& s) {
  std::size_t n = 0;
  for (const char c : s) n += c == '\n';
  return n;
}

}  // namespace benchgen
