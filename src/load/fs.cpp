/*
 * Cleans and joins paths by their text alone, lists directories and reads whole files. joinPath,
 * dirPath and absPath finish in cleanPath, so their paths come out in one form, except that
 * joining two empty parts gives "". Failed system calls go through sysErr, which is handed errno
 * before a close can change it. A result carries either its content or err, and descriptors are
 * closed on failure as well as on success.
 */
#include "load/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>

namespace load {

// For a/./b/../../../c, out goes a, a/b, a, empty, then "..", and ends as ../c.
std::string cleanPath(std::string_view p) {
  if (p.empty()) return ".";
  const bool rooted = p[0] == '/';
  // The kept elements; out never ends in a slash, except for the root.
  std::string out;
  out.reserve(p.size());
  if (rooted) out += '/';
  std::size_t dotdotFloor = out.size();  // ".." may not be folded below this
  std::size_t i = 0;
  while (i < p.size()) {
    if (p[i] == '/') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < p.size() && p[j] != '/') ++j;
    const std::string_view elem = p.substr(i, j - i);
    i = j;
    if (elem == ".") continue;
    if (elem == "..") {
      if (out.size() > dotdotFloor) {
        // Drop the last element and the slash before it.
        std::size_t cut = out.rfind('/');
        // In /a the only slash is the root's, at 0, below the floor of 1; the cut rises to 1 and
        // the root stays.
        if (cut == std::string::npos || cut < dotdotFloor) cut = dotdotFloor;
        out.resize(cut);
        continue;
      }
      if (rooted) continue;  // ".." at the root stays at the root
      if (!out.empty()) out += '/';
      out += "..";
      // A kept ".." raises the floor, so the next one is added after it instead of removing it:
      // ../.. stays whole.
      dotdotFloor = out.size();
      continue;
    }
    if (!out.empty() && out.back() != '/') out += '/';
    out += elem;
  }
  if (out.empty()) return ".";
  return out;
}

std::string joinPath(std::string_view dir, std::string_view name) {
  if (dir.empty() && name.empty()) return "";
  if (dir.empty()) return cleanPath(name);
  if (name.empty()) return cleanPath(dir);
  std::string s;
  s.reserve(dir.size() + 1 + name.size());
  s.append(dir);
  s += '/';
  s.append(name);
  return cleanPath(s);
}

std::string dirPath(std::string_view p) {
  const std::size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash is kept in the cut so that /a gives "/"; without it the empty rest would clean to
  // ".".
  return cleanPath(p.substr(0, slash + 1));
}

// Only the first letter is lowered, and not when a second capital follows it, so a leading acronym
// keeps its form.
msg::Err sysErr(std::string_view op, std::string_view path, int errnum) {
  std::string text = std::system_category().message(errnum);
  // The platform's texts start with a capital; failures read in lower case.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  std::string out;
  out.append(op);
  if (!path.empty()) {
    out += ' ';
    out.append(path);
  }
  out += ": ";
  out += text;
  return msg::Plain(std::move(out));
}

PathResult absPath(std::string_view p) {
  if (!p.empty() && p[0] == '/') return {cleanPath(p), nullptr};
  std::string cwd(256, '\0');
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    // ERANGE means the buffer is too small, so it doubles, 256 to 512 and on; other failures end
    // the search.
    if (errno != ERANGE) return {"", sysErr("getwd", "", errno)};
    cwd.resize(cwd.size() * 2);
  }
  // Cuts the zero padding after the path, which would otherwise end up in the middle of the joined
  // one.
  cwd.resize(cwd.find('\0'));
  return {joinPath(cwd, p), nullptr};
}

Listing listDir(const std::string& dir) {
  Listing out;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    out.err = sysErr("open", dir, errno);
    return out;
  }
  // On success the stream owns fd and closedir closes it; on failure fd is still ours to close.
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    out.err = sysErr("open", dir, errno);
    ::close(fd);
    return out;
  }
  for (;;) {
    // readdir gives null both at the end and on failure; only an errno cleared before each call
    // tells them apart.
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) {
      if (errno != 0) {
        out.err = sysErr("readdirent", dir, errno);
        // A partial listing is not handed out beside an error.
        out.entries.clear();
      }
      break;
    }
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    Entry ent;
    ent.name = std::string(name);
    switch (e->d_type) {
      case DT_REG:
        ent.type = Entry::Regular;
        break;
      case DT_DIR:
        ent.type = Entry::Dir;
        break;
      case DT_LNK:
      case DT_UNKNOWN: {
        struct stat st;
        // Flags of 0 follow a link to its target, and the name is looked up in the directory
        // already open. A failure here does not end the listing: the entry stays Unknown, which
        // readable() accepts.
        if (::fstatat(::dirfd(d), e->d_name, &st, 0) != 0) {
          ent.type = Entry::Unknown;
        } else if (S_ISREG(st.st_mode)) {
          ent.type = Entry::Regular;
        } else if (S_ISDIR(st.st_mode)) {
          ent.type = Entry::Dir;
        } else {
          ent.type = Entry::Other;
        }
        break;
      }
      default:
        ent.type = Entry::Other;
    }
    out.entries.push_back(std::move(ent));
  }
  ::closedir(d);
  // readdir promises no order, so the names are sorted here.
  std::sort(out.entries.begin(), out.entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return out;
}

ReadResult readFile(const std::string& path) {
  ReadResult out;
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused
  // just below. Reads of regular files ignore the flag.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    out.err = sysErr("open", path, errno);
    return out;
  }
  struct stat st;
  // Asks about the open descriptor, not the path, so the answer holds for the very file that is
  // read.
  if (::fstat(fd, &st) != 0) {
    out.err = sysErr("stat", path, errno);
    ::close(fd);
    return out;
  }
  // A directory can be opened for reading, so its EISDIR is given here, without a read.
  if (!S_ISREG(st.st_mode)) {
    out.err = S_ISDIR(st.st_mode) ? sysErr("read", path, EISDIR)
                                  : msg::Plain("read " + path + ": not a regular file");
    ::close(fd);
    return out;
  }
  // Sized from the file's information; a file that grew meanwhile is read
  // to its end all the same.
  std::string text(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0, '\0');
  std::size_t have = 0;
  char spill[4096];
  for (;;) {
    // Once text is full, reads go to spill, so finding the end needs no larger text: a 10-byte
    // file fills text, then a spill read of 0 ends the loop. A file whose size is given as 0 comes
    // in through spill entirely.
    const bool full = have == text.size();
    const ssize_t n = full ? ::read(fd, spill, sizeof spill)
                           : ::read(fd, text.data() + have, text.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.err = sysErr("read", path, errno);
      ::close(fd);
      return out;
    }
    if (n == 0) break;
    if (full) {
      text.append(spill, static_cast<std::size_t>(n));
      have = text.size();
      continue;
    }
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A file that shrank after fstat leaves unread zeros at the end; they are dropped.
  text.resize(have);
  out.text = std::move(text);
  return out;
}

}  // namespace load
