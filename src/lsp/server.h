// The language server: the message loop, dispatch by method, and the store
// of the documents the editor has open.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lsp/protocol.h"
#include "msg/msg.h"
#include "qv/parse.h"

namespace lsp {

// A document read for a request: its tree (with the arena that owns it)
// and its text, or the failure to read or parse it.
struct Doc {
  qv::Parsed parsed;
  std::shared_ptr<const std::string> text;
  msg::Err err;
};

// The one server of the process.
class Server {
 public:
  Server() = default;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Runs the message loop until `exit` or the end of input (null), or until
  // a framing, read or write failure, which it gives.
  msg::Err Serve(Source& in, Writer& out);

  // Handles one message; gives the reply to write, if any.
  std::optional<OutMessage> dispatch(const InMessage& m);

  OutMessage response(std::string_view id, nlohmann::ordered_json result) const;
  OutMessage error(std::string_view id, int code, std::string message) const;

  // The document of a URI: the stored text, else the file on disk; parsed
  // afresh.
  Doc file(const std::string& uri);
  // Same, for callers that need only the tree.
  Doc parsed(const std::string& uri) {
    Doc d = file(uri);
    d.text.reset();
    return d;
  }

  // Loads the document's package from disk and sends its diagnostics.
  void publishDiagnostics(const std::string& uri);

 private:
  void didOpen(Raw params);
  void didChange(Raw params);
  void didSave(Raw params);
  void didClose(Raw params);
  // hover, definition and documentSymbol.
  OutMessage query(const InMessage& m);

  std::mutex mu_;  // guards w_ and docs_
  Writer* w_ = nullptr;
  // Document URI, exactly as sent, to its current text. A text is shared
  // with the requests reading it and changed in place only when unshared.
  std::map<std::string, std::shared_ptr<std::string>, std::less<>> docs_;
};

// A server with an empty store and no writer.
inline Server NewServer() { return Server(); }

}  // namespace lsp
