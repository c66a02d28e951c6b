/*
 * Keeps the diagnostic descriptor in one atomic that threads may swap, and writes text to it until
 * none is left.
 */
#include "load/errstream.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace load {
namespace {
std::atomic<int> gErrFd{2};
}

int errStream() { return gErrFd.load(); }

int setErrStream(int fd) { return gErrFd.exchange(fd); }

bool writeErr(std::string_view text) {
  // Read once, so a swap midway does not split a text over two descriptors.
  const int fd = errStream();
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace load
