/*
 * Carries JSON messages over byte streams, each framed by header lines, an empty line and a body
 * of the announced length. Incoming bytes pass from a descriptor through a buffered reader to the
 * framing loop; the body is then validated and split into its envelope, and the raw parameters are
 * decoded later by the overload for the wanted record. Outgoing messages are encoded whole before
 * anything is written, because the header needs the body's size. Failures travel as returned
 * errors or false results.
 */
#include "lsp/protocol.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "qv/lex.h"

namespace lsp {
namespace {

// Bodies are read in pieces of this many bytes, so memory follows what has
// arrived rather than what the header announced.
constexpr std::size_t kBodyChunk = 64 * 1024;

// White space as the header's value is trimmed of: ASCII and Unicode
// spaces.
bool isSpaceRune(int32_t c) {
  // A malformed byte decodes to a negative code, which matches no case here and so ends the
  // trimming.
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trimSpace(std::string_view s) {
  while (!s.empty()) {
    const qv::Rune r = qv::decodeRune(s, 0);
    if (!isSpaceRune(r.cp)) break;
    s.remove_prefix(static_cast<std::size_t>(r.width));
  }
  while (!s.empty()) {
    // The last character starts at most 3 continuation bytes back.
    std::size_t b = s.size() - 1;
    while (b > 0 && s.size() - b < 4 && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) --b;
    const qv::Rune r = qv::decodeRune(s, b);
    // The character found must end exactly where the text ends. If it is shorter, the tail holds
    // stray continuation bytes, which are not white space and must stay.
    if (b + static_cast<std::size_t>(r.width) != s.size() || !isSpaceRune(r.cp)) break;
    s.remove_suffix(s.size() - b);
  }
  return s;
}

// Waits until fd is ready for `events`; false on a failure of poll.
bool waitFor(int fd, short events) {
  pollfd p{fd, events, 0};
  for (;;) {
    // The wait has no time limit. An error or hang-up on the descriptor also counts as ready, so
    // the read or write that is tried again reports it.
    if (::poll(&p, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

// Members that are absent or null leave their part of the position as it was, so the caller's
// initial values act as defaults.
bool decodePosition(Raw v, Position& p) {
  return forMembers(v, [&](std::string_view k, Raw x) {
    if (nameMatches(k, "line")) return decodeInt(x, p.Line);
    if (nameMatches(k, "character")) return decodeInt(x, p.Character);
    return true;
  });
}

bool decodeRange(Raw v, Range& r) {
  return forMembers(v, [&](std::string_view k, Raw x) {
    if (nameMatches(k, "start")) return decodePosition(x, r.Start);
    if (nameMatches(k, "end")) return decodePosition(x, r.End);
    return true;
  });
}

// A record held by an optional: null clears it.
bool decodeOptRange(Raw v, std::optional<Range>& r) {
  if (isNull(v)) {
    r.reset();
    return true;
  }
  // A range already present is kept and updated, so only the ends named in this value change.
  if (!r) r.emplace();
  return decodeRange(v, *r);
}

bool decodeDocID(Raw v, DocID& d) {
  return forMembers(v, [&](std::string_view k, Raw x) {
    if (nameMatches(k, "uri")) return decodeString(x, d.URI);
    return true;
  });
}

}  // namespace

std::string sysError(std::string_view op, std::string_view name, int errnum) {
  std::string reason = std::strerror(errnum);
  // Lowers the first letter so that the reason reads on after the colon: EPIPE on "stdout" while
  // writing gives "write stdout: broken pipe" where the system text is "Broken pipe".
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  std::string out(op);
  out += ' ';
  out += name;
  out += ": ";
  out += reason;
  return out;
}

// ---- Byte streams -------------------------------------------------------

msg::Err FdWriter::write(std::string_view data) {
  // One write may take only part of the data, so the loop drops what was accepted and offers the
  // rest. Empty data succeeds without a system call.
  while (!data.empty()) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return msg::Plain("write " + name_ + ": short write");
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd_, POLLOUT)) continue;
    // When the wait itself failed, errno now holds the reason poll gave, and that is what gets
    // reported.
    return msg::Plain(sysError("write", name_, errno));
  }
  return nullptr;
}

Source::Result FdSource::read(char* buf, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd_, buf, n);
    // Zero bytes with no error means the end of the stream.
    if (got >= 0) return {static_cast<std::size_t>(got), nullptr};
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd_, POLLIN)) continue;
    return {0, msg::Plain(sysError("read", name_, errno))};
  }
}

// Overwrites the buffer from its start, so it may be called only once everything in it has been
// consumed. A false result means end of stream when `err` is null, otherwise a failure.
bool BufReader::fill(msg::Err& err) {
  const Source::Result r = src_.read(buf_, kSize);
  pos_ = 0;
  end_ = r.n;
  err = r.err;
  return r.n > 0;
}

BufReader::Status BufReader::readLine(std::string& line, msg::Err& err) {
  for (;;) {
    // Text after the last "\n" has already been appended to `line` when the stream ends, yet the
    // status is End, not Ok.
    if (pos_ == end_ && !fill(err)) return err ? Status::Failed : Status::End;
    const char* b = buf_ + pos_;
    const void* nl = std::memchr(b, '\n', end_ - pos_);
    const std::size_t take = nl ? static_cast<const char*>(nl) - b + 1 : end_ - pos_;
    line.append(b, take);
    pos_ += take;
    if (nl) return Status::Ok;
  }
}

std::size_t BufReader::readSome(std::string& out, std::size_t n, msg::Err& err) {
  // Bypassing is allowed only with an empty buffer; otherwise newer bytes would be placed ahead of
  // those still waiting in it.
  if (pos_ == end_ && n >= kSize) {
    // Large reads bypass the buffer.
    const std::size_t old = out.size();
    out.resize(old + n);
    const Source::Result r = src_.read(out.data() + old, n);
    out.resize(old + r.n);
    err = r.err;
    return r.n;
  }
  if (pos_ == end_ && !fill(err)) return 0;
  // May give fewer bytes than asked for, since it hands out only what is buffered; the caller
  // loops until it has enough.
  const std::size_t take = std::min(n, end_ - pos_);
  out.append(buf_ + pos_, take);
  pos_ += take;
  return take;
}

// ---- Framing ------------------------------------------------------------

std::optional<int64_t> contentLength(std::string_view value) {
  std::string_view s = trimSpace(value);
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t mag = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), mag);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
  if (!neg && mag > kMax) return std::nullopt;
  if (neg && mag > kMax + 1) return std::nullopt;
  // The magnitude of INT64_MIN is one more than INT64_MAX and cannot be negated as an int64_t, so
  // it is returned directly.
  if (neg) return mag == kMax + 1 ? INT64_MIN : -static_cast<int64_t>(mag);
  return static_cast<int64_t>(mag);
}

ReadResult readMessage(BufReader& in) {
  constexpr std::string_view kName = "Content-Length:";
  int64_t length = 0;
  std::string line;
  msg::Err err;
  for (;;) {
    // readLine appends, so the previous header line has to be removed first.
    line.clear();
    const BufReader::Status st = in.readLine(line, err);
    if (st == BufReader::Status::End) return {ReadResult::Kind::End, {}, nullptr};
    if (st == BufReader::Status::Failed) return {ReadResult::Kind::Failed, {}, err};
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty()) break;
    if (!line.starts_with(kName)) continue;
    // A malformed value is ignored and leaves the earlier length in place; of several valid ones
    // the last counts.
    if (const auto v = contentLength(std::string_view(line).substr(kName.size()))) length = *v;
  }
  // Covers an absent, zero or negative length, and must come before the cast to unsigned below,
  // which would turn -1 into a huge size.
  if (length <= 0) return {ReadResult::Kind::Failed, {}, msg::Plain("longueur manquante")};

  ReadResult out;
  const auto want = static_cast<uint64_t>(length);
  while (out.body.size() < want) {
    // A body of 150000 bytes is asked for in pieces of at most 65536, 65536 and 18928. Bounding by
    // what remains also keeps the next message's bytes out of this body.
    const std::size_t chunk = static_cast<std::size_t>(std::min<uint64_t>(want - out.body.size(), kBodyChunk));
    if (in.readSome(out.body, chunk, err) > 0) continue;
    if (err) return {ReadResult::Kind::Failed, {}, err};
    // A stream that stops before the first body byte counts as a normal end; one that stops
    // partway through is an error.
    if (out.body.empty()) return {ReadResult::Kind::End, {}, nullptr};
    return {ReadResult::Kind::Failed, {}, msg::Plain("unexpected EOF")};
  }
  return out;
}

// ---- Messages -----------------------------------------------------------

bool decodeMessage(std::string_view body, InMessage& m) {
  // The member iteration below assumes well-formed text, so validation has to come first. A body
  // of just null passes and leaves `m` unchanged, while an array is refused.
  if (!validJSON(body)) return false;
  return forMembers(topValue(body), [&](std::string_view k, Raw v) {
    if (nameMatches(k, "jsonrpc")) return decodeString(v, m.JSONRPC);
    if (nameMatches(k, "id")) {
      // The id stays raw JSON, so a string keeps its quotes and a number its spelling;
      // encodeMessage likewise writes ids without quoting them.
      m.ID = v;
      return true;
    }
    if (nameMatches(k, "method")) return decodeString(v, m.Method);
    if (nameMatches(k, "params")) {
      m.Params = v;
      return true;
    }
    return true;
  });
}

std::string dumpJSON(const nlohmann::ordered_json& v) {
  // Compact output with non-ASCII characters left as they are. Invalid UTF-8 is replaced, because
  // the library's default handler would throw.
  return v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string encodeMessage(const OutMessage& m) {
  std::string out = R"({"jsonrpc":"2.0")";
  if (!m.ID.empty()) {
    out += R"(,"id":)";
    out += m.ID;
  }
  if (!m.Method.empty()) {
    out += R"(,"method":)";
    out += dumpJSON(m.Method);
  }
  if (!m.Params.empty()) {
    out += R"(,"params":)";
    out += m.Params;
  }
  // A result already in JSON form takes precedence over the tree.
  if (!m.RawResult.empty()) {
    out += R"(,"result":)";
    out += m.RawResult;
  } else if (m.Result) {
    out += R"(,"result":)";
    out += dumpJSON(*m.Result);
  }
  if (m.Error) {
    out += R"(,"error":{"code":)";
    out += std::to_string(m.Error->Code);
    out += R"(,"message":)";
    out += dumpJSON(m.Error->Message);
    out += '}';
  }
  out += '}';
  return out;
}

msg::Err writeMessage(Writer& w, const OutMessage& m) {
  const std::string body = encodeMessage(m);
  // The length counts bytes, not characters: a body with one "é" counts two for it.
  const std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  if (msg::Err err = w.write(header)) return err;
  return w.write(body);
}

// ---- Request and notification records ------------------------------------

bool decode(Raw params, DocParams& out) {
  // Empty means there were no parameters at all and fails; a literal null succeeds and leaves
  // `out` as it was.
  if (params.empty()) return false;
  return forMembers(params, [&](std::string_view k, Raw x) {
    if (nameMatches(k, "textDocument")) return decodeDocID(x, out.TextDocument);
    return true;
  });
}

bool decode(Raw params, PosParams& out) {
  if (params.empty()) return false;
  return forMembers(params, [&](std::string_view k, Raw x) {
    if (nameMatches(k, "textDocument")) return decodeDocID(x, out.TextDocument);
    if (nameMatches(k, "position")) return decodePosition(x, out.Pos);
    return true;
  });
}

bool decode(Raw params, OpenParams& out) {
  if (params.empty()) return false;
  return forMembers(params, [&](std::string_view k, Raw x) {
    if (!nameMatches(k, "textDocument")) return true;
    return forMembers(x, [&](std::string_view k2, Raw y) {
      if (nameMatches(k2, "uri")) return decodeString(y, out.TextDocument.URI);
      if (nameMatches(k2, "text")) return decodeString(y, out.TextDocument.Text);
      return true;
    });
  });
}

bool decode(Raw params, ChangeParams& out) {
  if (params.empty()) return false;
  return forMembers(params, [&](std::string_view k, Raw x) {
    if (nameMatches(k, "textDocument")) return decodeDocID(x, out.TextDocument);
    if (!nameMatches(k, "contentChanges")) return true;
    // A repeated member replaces the earlier list instead of adding to it, and null leaves the
    // list empty.
    out.ContentChanges.clear();
    return forElements(x, [&](Raw el) {
      ChangeParams::Change c;
      const bool ok = forMembers(el, [&](std::string_view k2, Raw y) {
        if (nameMatches(k2, "range")) return decodeOptRange(y, c.range);
        if (nameMatches(k2, "text")) return decodeString(y, c.Text);
        return true;
      });
      // The change is stored even if its decode failed, so after a false result the list may end
      // in a half-filled entry and should not be applied.
      out.ContentChanges.push_back(std::move(c));
      return ok;
    });
  });
}

}  // namespace lsp
