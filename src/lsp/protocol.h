// The wire side of the server: framed JSON-RPC messages over byte streams,
// and the protocol records that requests and notifications carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/jsonin.h"
#include "lsp/position.h"
#include "msg/msg.h"

namespace lsp {

// The text of a failed system call on a named file: "<op> <name>: <reason>",
// the reason as strerror gives it with its first letter in lower case.
std::string sysError(std::string_view op, std::string_view name, int errnum);

// ---- Byte streams -------------------------------------------------------

// Where replies and notifications go.
class Writer {
 public:
  virtual ~Writer() = default;
  // Writes all of `data`; gives the failure, or null.
  virtual msg::Err write(std::string_view data) = 0;
};

// A writer on a file descriptor. Errors read "write <name>: <reason>".
class FdWriter final : public Writer {
 public:
  FdWriter(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  msg::Err write(std::string_view data) override;

 private:
  int fd_;
  std::string name_;
};

// Where messages come from: a read of up to n bytes gives how many came,
// 0 at the end of input.
class Source {
 public:
  virtual ~Source() = default;
  struct Result {
    std::size_t n = 0;
    msg::Err err;
  };
  virtual Result read(char* buf, std::size_t n) = 0;
};

// A source on a file descriptor; waits for input when the descriptor is
// non-blocking. Errors read "read <name>: <reason>".
class FdSource final : public Source {
 public:
  FdSource(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  Result read(char* buf, std::size_t n) override;

 private:
  int fd_;
  std::string name_;
};

// A source read through a buffer of kSize bytes.
class BufReader {
 public:
  static constexpr std::size_t kSize = 4096;
  explicit BufReader(Source& src) : src_(src) {}

  enum class Status { Ok, End, Failed };
  // Appends the next line, up to and including "\n", to `line`. End: the
  // input ended first (what came of the line is in `line`).
  Status readLine(std::string& line, msg::Err& err);
  // Appends up to n bytes to out; gives how many, 0 only at the end of
  // input or on a failure (err set).
  std::size_t readSome(std::string& out, std::size_t n, msg::Err& err);

 private:
  bool fill(msg::Err& err);

  Source& src_;
  char buf_[kSize];
  std::size_t pos_ = 0, end_ = 0;
};

// ---- Framing ------------------------------------------------------------

struct ReadResult {
  enum class Kind { Message, End, Failed } kind = Kind::Message;
  std::string body;
  msg::Err err;
};

// The body of the next framed message. The end of input inside the header
// or before a body's first byte is End; inside a body, "unexpected EOF";
// no positive Content-Length, "longueur manquante".
ReadResult readMessage(BufReader& in);

// The value of a Content-Length header line (the part after the colon),
// or none when it is not a decimal integer of 64 bits.
std::optional<int64_t> contentLength(std::string_view value);

// ---- Messages -----------------------------------------------------------

// One incoming message. ID and Params are raw JSON texts viewing the body
// (empty when absent; a null id is the text "null").
struct InMessage {
  std::string JSONRPC;
  Raw ID;
  std::string Method;
  Raw Params;
};

// Decodes a body; false when it is not JSON or not a message.
bool decodeMessage(std::string_view body, InMessage& m);

struct RpcError {
  int Code = 0;
  std::string Message;
};

// One outgoing reply or notification. ID and Params are raw JSON texts,
// written as held; each is left out when empty.
struct OutMessage {
  std::string ID;
  std::string Method;
  std::string Params;
  std::optional<nlohmann::ordered_json> Result;  // null json: found nothing
  // A result already written as JSON text (a long list is cheaper written
  // directly); written as held, in place of Result, when not empty.
  std::string RawResult;
  std::optional<RpcError> Error;
};

std::string encodeMessage(const OutMessage& m);

// The JSON text of a value; invalid UTF-8 in texts is replaced.
std::string dumpJSON(const nlohmann::ordered_json& v);

// Encodes m and writes its header and its body, in two writes.
msg::Err writeMessage(Writer& w, const OutMessage& m);

// ---- Request and notification records ------------------------------------

struct DocID {
  std::string URI;
};

struct DocParams {
  DocID TextDocument;
};

struct PosParams {
  DocID TextDocument;
  Position Pos;
};

struct OpenParams {
  struct Item {
    std::string URI;
    std::string Text;
  } TextDocument;
};

struct ChangeParams {
  struct Change {
    std::optional<Range> range;  // none: the whole text
    std::string Text;
  };
  DocID TextDocument;
  std::vector<Change> ContentChanges;
};

// Each decode fails on empty params, on a value of the wrong type, and
// when the params are not an object or null.
bool decode(Raw params, DocParams& out);
bool decode(Raw params, PosParams& out);
bool decode(Raw params, OpenParams& out);
bool decode(Raw params, ChangeParams& out);

}  // namespace lsp
