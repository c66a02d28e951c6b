// What the package benchmarks share: a fresh package directory under
// $TMPDIR (or /tmp), removed with its files at the end, and the process's
// peak memory.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace benchgen {

struct PackageDir {
  std::string dir;

  explicit PackageDir(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = base && *base ? base : "/tmp";
    tmpl += '/';
    tmpl += prefix;
    tmpl += "-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) {
      // Never fall back to a shared directory: it would be removed at the end.
      std::perror("mkdtemp");
      std::abort();
    }
    dir = tmpl;
  }
  PackageDir(const PackageDir&) = delete;
  PackageDir& operator=(const PackageDir&) = delete;
  ~PackageDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Writes the file name (a bare file name) and gives its path.
  std::string write(const std::string& name, const std::string& text) const {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

inline long maxRssKiB() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

}  // namespace benchgen
