// Runs the real server binary over pipes: framed input in, framed replies
// and the error stream out, the exit status at the end. Every wait has a
// deadline, so a server that hangs fails the test instead of blocking it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace lsptest {

inline std::string frame(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

struct Options {
  // Variables to set ("NAME", value) or, with no value, to remove.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::string cwd;                  // empty: the test's own
  bool nonBlockingStdin = false;    // hand the server a non-blocking stdin
  std::chrono::milliseconds deadline{30000};  // for each wait
};

// How a session ended.
struct Exit {
  bool exited = false;  // false: killed by a signal, or timed out
  int status = -1;      // exit status when exited
  int signal = 0;       // the signal that ended it, if any
  bool timedOut = false;
  std::string out;  // standard output not yet taken as messages
  std::string err;  // everything the server wrote to standard error
};

// One running server.
class Session {
 public:
  explicit Session(Options o = {}) : opt_(std::move(o)) {
    ::signal(SIGPIPE, SIG_IGN);  // writes to a server that has ended must fail, not kill us
    start();
  }
  ~Session() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int st = 0;
      ::waitpid(pid_, &st, 0);
    }
    for (int fd : {in_, out_, err_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Writes raw bytes, draining the server's output meanwhile so neither
  // side can block the other. False when the server no longer reads.
  bool send(std::string_view bytes) {
    const auto until = clock::now() + opt_.deadline;
    while (!bytes.empty()) {
      if (in_ < 0) return false;
      const ssize_t n = ::write(in_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return false;  // EPIPE: the server has gone
      if (clock::now() >= until) {
        ADD_FAILURE() << "server does not read its input";
        return false;
      }
      pump(until, true);
    }
    return true;
  }
  bool sendMessage(std::string_view body) { return send(frame(body)); }

  // Writes one byte at a time with a pause after each.
  bool sendSlowly(std::string_view bytes, std::chrono::microseconds pause) {
    for (char c : bytes) {
      if (!send(std::string_view(&c, 1))) return false;
      std::this_thread::sleep_for(pause);
    }
    return true;
  }

  // The body of the next framed message on standard output; none at its
  // end, or at the deadline (a failure).
  std::optional<std::string> next() {
    const auto until = clock::now() + opt_.deadline;
    for (;;) {
      if (std::optional<std::string> m = takeMessage()) return m;
      if (out_ < 0) return std::nullopt;
      if (clock::now() >= until) {
        ADD_FAILURE() << "no reply before the deadline; output so far: " << outBuf_;
        return std::nullopt;
      }
      pump(until, false);
    }
  }

  // The next message that is not a notification from the server (has no
  // "method" member): replies to requests.
  std::optional<std::string> nextReply() {
    for (;;) {
      std::optional<std::string> m = next();
      if (!m || m->find("\"method\":") == std::string::npos) return m;
    }
  }

  void closeInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }
  // Closes our end of the server's standard output: its next write fails.
  void closeOutput() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }

  // Closes the input and waits for the server to end, collecting what it
  // still writes. Kills it at the deadline.
  Exit wait() {
    closeInput();
    const auto until = clock::now() + opt_.deadline;
    Exit e;
    while ((out_ >= 0 || err_ >= 0) && clock::now() < until) pump(until, false);
    int st = 0;
    for (;;) {
      const pid_t r = ::waitpid(pid_, &st, WNOHANG);
      if (r == pid_) break;
      if (clock::now() >= until) {
        e.timedOut = true;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &st, 0);
        ADD_FAILURE() << "server did not end before the deadline";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pid_ = -1;
    if (WIFEXITED(st)) {
      e.exited = !e.timedOut;
      e.status = WEXITSTATUS(st);
    } else if (WIFSIGNALED(st)) {
      e.signal = WTERMSIG(st);
    }
    e.out = std::move(outBuf_);
    e.err = std::move(errBuf_);
    outBuf_.clear();
    errBuf_.clear();
    return e;
  }

  pid_t pid() const { return pid_; }

 private:
  using clock = std::chrono::steady_clock;

  void start() {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return;
    }
    if (opt_.nonBlockingStdin) ::fcntl(in[0], F_SETFL, ::fcntl(in[0], F_GETFL) | O_NONBLOCK);
    // Everything the child needs is made before fork.
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
      const std::string_view kv(*e);
      const std::string_view name = kv.substr(0, kv.find('='));
      bool replaced = false;
      for (const auto& [k, v] : opt_.env) replaced = replaced || k == name;
      if (!replaced) envStore.emplace_back(kv);
    }
    for (const auto& [k, v] : opt_.env) {
      if (v) envStore.push_back(k + "=" + *v);
    }
    std::vector<char*> envp;
    for (std::string& s : envStore) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string bin = QEL_LSP_BIN;
    char* argv[] = {bin.data(), nullptr};
    const char* cwd = opt_.cwd.empty() ? nullptr : opt_.cwd.c_str();

    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      if (cwd && ::chdir(cwd) != 0) ::_exit(126);
      ::execve(argv[0], argv, envp.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    ::fcntl(in_, F_SETFL, ::fcntl(in_, F_GETFL) | O_NONBLOCK);
  }

  // Waits until output arrives (or, with forInput, until the input pipe
  // takes more), and reads what came.
  void pump(clock::time_point until, bool forInput) {
    pollfd fds[3];
    int n = 0;
    if (out_ >= 0) fds[n++] = {out_, POLLIN, 0};
    if (err_ >= 0) fds[n++] = {err_, POLLIN, 0};
    if (forInput && in_ >= 0) fds[n++] = {in_, POLLOUT, 0};
    if (n == 0) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count();
    const int r = ::poll(fds, static_cast<nfds_t>(n), static_cast<int>(std::max<long long>(0, left)));
    if (r <= 0) return;
    for (int i = 0; i < n; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (fds[i].fd == in_) continue;
      std::string& buf = fds[i].fd == out_ ? outBuf_ : errBuf_;
      char tmp[65536];
      const ssize_t got = ::read(fds[i].fd, tmp, sizeof tmp);
      if (got > 0) {
        buf.append(tmp, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        (fds[i].fd == out_ ? out_ : err_) = -1;
      }
    }
  }

  // Takes one whole framed message off the front of the output, if there.
  std::optional<std::string> takeMessage() {
    const std::size_t hdrEnd = outBuf_.find("\r\n\r\n");
    if (hdrEnd == std::string::npos) return std::nullopt;
    constexpr std::string_view kName = "Content-Length: ";
    if (outBuf_.compare(0, kName.size(), kName) != 0) {
      ADD_FAILURE() << "malformed output: " << outBuf_;
      outBuf_.clear();
      return std::nullopt;
    }
    const std::size_t len = std::stoul(outBuf_.substr(kName.size(), hdrEnd - kName.size()));
    if (outBuf_.size() < hdrEnd + 4 + len) return std::nullopt;
    std::string body = outBuf_.substr(hdrEnd + 4, len);
    outBuf_.erase(0, hdrEnd + 4 + len);
    return body;
  }

  Options opt_;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string outBuf_, errBuf_;
};

// A whole session: writes `input`, closes it, and waits for the end; the
// raw standard output is in Exit::out.
inline Exit run(std::string_view input, Options o = {}) {
  Session s(std::move(o));
  s.send(input);
  return s.wait();
}

}  // namespace lsptest
