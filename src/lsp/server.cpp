/*
 * Runs the server's message loop and answers each request from the document's text and a fresh
 * parse of it. Serve reads and decodes one message at a time, dispatch picks a handler by method
 * name, and a reply, if there is one, is written before the next read. Document notifications
 * update the texts held in docs_ by URI, while queries go through file, which takes the held text
 * or else reads the disk. The mutex mu_ guards docs_ and w_ and is held only briefly, not during
 * parsing or writing.
 */
#include "lsp/server.h"

#include <exception>

#include "lsp/diagnostics.h"
#include "lsp/document.h"
#include "lsp/query.h"

namespace lsp {
namespace {

// Error codes defined by JSON-RPC 2.0.
constexpr int kInvalidParams = -32602;
constexpr int kMethodNotFound = -32601;
constexpr int kInternalError = -32603;

// The capabilities and identity answered to `initialize`; members of maps,
// so in ascending key order.
nlohmann::ordered_json initializeResult() {
  nlohmann::ordered_json caps;
  caps["definitionProvider"] = true;
  caps["documentSymbolProvider"] = true;
  caps["hoverProvider"] = true;
  // 1 is the protocol's full sync: clients send the whole text on each change, though didChange
  // applies ranged edits too.
  caps["textDocumentSync"] = 1;
  nlohmann::ordered_json info;
  info["name"] = "qel-lsp";
  info["version"] = "0.1";
  nlohmann::ordered_json r;
  r["capabilities"] = std::move(caps);
  r["serverInfo"] = std::move(info);
  return r;
}

// Clears w_ when Serve returns, since the writer it was given goes with it.
struct WriterScope {
  std::mutex& mu;
  Writer*& w;
  ~WriterScope() {
    std::lock_guard<std::mutex> lock(mu);
    w = nullptr;
  }
};

}  // namespace

// Gives null at the end of input or on "exit", and the error when a read or a reply's write fails.
msg::Err Server::Serve(Source& in, Writer& out) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    w_ = &out;
  }
  // Declared after the block above has released mu_: the destructor locks it again, and std::mutex
  // is not recursive.
  WriterScope scope{mu_, w_};
  BufReader reader(in);
  for (;;) {
    ReadResult r = readMessage(reader);
    if (r.kind == ReadResult::Kind::End) return nullptr;
    if (r.kind == ReadResult::Kind::Failed) return r.err;
    // m.ID and m.Params view r.body, so r must outlive the dispatch; the reply holds its own copy
    // of the id.
    InMessage m;
    if (!decodeMessage(r.body, m)) continue;
    if (m.Method == "exit") return nullptr;
    std::optional<OutMessage> reply;
    try {
      reply = dispatch(m);
    } catch (const std::exception&) {
      // Only exhaustion of memory can get here; the message is dropped
      // like one that does not decode.
      continue;
    }
    if (!reply) continue;
    if (msg::Err err = writeMessage(out, *reply)) return err;
  }
}

std::optional<OutMessage> Server::dispatch(const InMessage& m) {
  const std::string& method = m.Method;
  if (method == "initialize") return response(m.ID, initializeResult());
  if (method == "initialized") return std::nullopt;
  // The null becomes an engaged Result holding JSON null, not an absent one. The loop keeps
  // running until "exit" or the end of input.
  if (method == "shutdown") return response(m.ID, nullptr);
  if (method == "textDocument/didOpen") {
    didOpen(m.Params);
    return std::nullopt;
  }
  if (method == "textDocument/didChange") {
    didChange(m.Params);
    return std::nullopt;
  }
  if (method == "textDocument/didSave") {
    didSave(m.Params);
    return std::nullopt;
  }
  if (method == "textDocument/didClose") {
    didClose(m.Params);
    return std::nullopt;
  }
  if (method == "textDocument/hover" || method == "textDocument/definition" ||
      method == "textDocument/documentSymbol") {
    return query(m);
  }
  // Without an id the message is a notification, which JSON-RPC forbids answering, so an unknown
  // one is dropped.
  if (m.ID.empty() || isNull(m.ID)) return std::nullopt;
  return error(m.ID, kMethodNotFound, "méthode inconnue: " + method);
}

OutMessage Server::response(std::string_view id, nlohmann::ordered_json result) const {
  OutMessage out;
  out.ID = std::string(id);
  out.Result = std::move(result);
  return out;
}

OutMessage Server::error(std::string_view id, int code, std::string message) const {
  OutMessage out;
  out.ID = std::string(id);
  out.Error = RpcError{code, std::move(message)};
  return out;
}

// Whatever is neither documentSymbol nor hover is answered as a definition, so a method newly
// routed here by dispatch needs its own branch.
OutMessage Server::query(const InMessage& m) {
  if (m.Method == "textDocument/documentSymbol") {
    DocParams p;
    if (!decode(m.Params, p)) return error(m.ID, kInvalidParams, "paramètres");
    Doc d = file(p.TextDocument.URI);
    // Also set when the text does not parse, so d.parsed.file is used only past this check.
    if (d.err) return error(m.ID, kInternalError, d.err->Text());
    OutMessage out = response(m.ID, nullptr);
    // RawResult is written in place of the null Result. With no symbols it is "[]", which is not
    // empty, so the client gets an empty list and not null.
    appendJSON(out.RawResult, Symbols(*d.parsed.file, *d.text));
    return out;
  }
  PosParams p;
  if (!decode(m.Params, p)) return error(m.ID, kInvalidParams, "paramètres");
  Doc d = file(p.TextDocument.URI);
  if (d.err) return error(m.ID, kInternalError, d.err->Text());
  if (m.Method == "textDocument/hover") {
    const std::optional<Hover> h = HoverAt(*d.parsed.file, *d.text, p.Pos);
    return response(m.ID, h ? toJSON(*h) : nlohmann::ordered_json(nullptr));
  }
  const std::optional<Location> l = Definition(*d.parsed.file, *d.text, p.Pos);
  return response(m.ID, l ? toJSON(*l) : nlohmann::ordered_json(nullptr));
}

void Server::didOpen(Raw params) {
  OpenParams p;
  if (!decode(params, p)) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    docs_[p.TextDocument.URI] = std::make_shared<std::string>(std::move(p.TextDocument.Text));
  }
  // Called once the lock is released, because publishDiagnostics takes mu_ itself.
  publishDiagnostics(p.TextDocument.URI);
}

void Server::didChange(Raw params) {
  ChangeParams p;
  if (!decode(params, p)) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    std::shared_ptr<std::string>* slot = nullptr;
    // Changes apply in order, each range measured in the text left by the one before. The slot is
    // looked up at the first change, so an empty list adds no entry; one sharing check is enough
    // because file takes its share under this same lock.
    for (ChangeParams::Change& c : p.ContentChanges) {
      if (!slot) {
        slot = &docs_[p.TextDocument.URI];
        if (!*slot) {
          *slot = std::make_shared<std::string>();
        } else if (slot->use_count() > 1) {
          *slot = std::make_shared<std::string>(**slot);  // a reader holds the old text
        }
      }
      if (c.range) {
        applyEdit(**slot, c.range->Start, c.range->End, c.Text);  // an invalid range is skipped
      } else {
        **slot = std::move(c.Text);
      }
    }
  }
  publishDiagnostics(p.TextDocument.URI);
}

void Server::didSave(Raw params) {
  DocParams p;
  if (!decode(params, p)) return;
  publishDiagnostics(p.TextDocument.URI);
}

void Server::didClose(Raw params) {
  DocParams p;
  if (!decode(params, p)) return;
  std::lock_guard<std::mutex> lock(mu_);
  // Later queries on this URI read the disk; a Doc that already shares the text keeps it alive.
  docs_.erase(p.TextDocument.URI);
}

Doc Server::file(const std::string& uri) {
  const std::string path = uriToPath(uri);
  Doc d;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Sharing the pointer raises its use count, which makes didChange edit a copy, so this text
    // stays fixed while it is parsed outside the lock.
    if (auto it = docs_.find(uri); it != docs_.end()) d.text = it->second;
  }
  if (!d.text) {
    ReadFile rf = readDocument(path);
    if (rf.err) {
      d.err = rf.err;
      return d;
    }
    d.text = std::make_shared<const std::string>(std::move(rf.text));
  }
  d.parsed = qv::Parse(path, *d.text);
  if (d.parsed.err) d.err = d.parsed.err;
  return d;
}

void Server::publishDiagnostics(const std::string& uri) {
  Writer* w = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu_);
    w = w_;
  }
  // No Serve is running, so there is nowhere to send a notification.
  if (!w) return;
  const std::string path = uriToPath(uri);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Diagnostic& d : Diagnostics(dirOf(path), path)) list.push_back(toJSON(d));
  // Members of a map: in key order.
  nlohmann::ordered_json params;
  // An empty list is sent too: it clears the diagnostics the client was showing for this URI.
  params["diagnostics"] = std::move(list);
  params["uri"] = uri;
  OutMessage n;
  n.Method = "textDocument/publishDiagnostics";
  n.Params = dumpJSON(params);
  (void)writeMessage(*w, n);  // a write failure here is not the loop's
}

}  // namespace lsp
