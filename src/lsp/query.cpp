#include "lsp/query.h"

#include <algorithm>
#include <charconv>
#include <functional>

#include "lsp/hover_text.h"
#include "lsp/protocol.h"
#include "msg/msg.h"

namespace lsp {
namespace {

// Symbol kinds of the protocol.
constexpr int kMethod = 6;
constexpr int kField = 8;
constexpr int kInterface = 11;
constexpr int kFunction = 12;
constexpr int kStruct = 23;

// The cursor of a query. byte indexes the bytes of its line and ch counts
// its characters; both are -1 when the protocol character was negative or
// fell inside a character, and run past the line's end as far as the
// protocol character does.
struct cursor {
  int64_t line = 0;  // 0-based
  int64_t byte = -1;
  int64_t ch = -1;
};

// A declaration found by resolve: where it is, and how to write its hover
// text (only run when a hover asks for it).
struct target {
  qv::Pos pos;
  std::function<void(std::string&)> write;
};

bool isIdent(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

// The identifier at byte `at` of `line`, or the one that ends just before
// it when that byte is not part of one; past the end, the line's last byte
// is looked at. Identifiers are ASCII, so the result is bytes and
// characters alike.
std::string_view identifierAt(std::string_view line, int64_t at) {
  if (line.empty() || at < 0) return {};
  const std::size_t start = std::min<std::size_t>(static_cast<std::size_t>(at), line.size() - 1);
  std::size_t b = start, e = start;
  while (b > 0 && isIdent(static_cast<unsigned char>(line[b - 1]))) --b;
  while (e < line.size() && isIdent(static_cast<unsigned char>(line[e]))) ++e;
  return line.substr(b, e - b);
}

// True when the cursor is on `name` declared at `p`. Names that reach here
// equal an identifier, so their length in bytes is their length in
// characters, the unit of p.Col.
bool onName(qv::Pos p, std::string_view name, const cursor& c) {
  if (p.Line != c.line + 1) return false;
  const int64_t first = static_cast<int64_t>(p.Col) - 1;
  return first <= c.ch && c.ch < first + static_cast<int64_t>(name.size());
}

// The function whose declaration starts on the nearest line at or above
// `line` (0-based); the first of equals; null when all start below.
const qv::Fn* enclosingFn(const qv::File& f, int64_t line) {
  const qv::Fn* best = nullptr;
  for (const qv::Fn* fn : f.Decls) {
    const int64_t at = static_cast<int64_t>(fn->Pos.Line) - 1;
    if (at > line) continue;
    if (best == nullptr || at > static_cast<int64_t>(best->Pos.Line) - 1) best = fn;
  }
  return best;
}

// Searches the arms of an if statement and of the else-if chain behind
// it. The chain is followed in a loop: it may be any length, while the
// statement nesting inside each arm is bounded by the parser.
template <class Search>
std::optional<target> searchIf(const qv::IfStmt* s, const Search& search) {
  for (;;) {
    if (auto t = search(s->Then)) return t;
    if (s->Else.size() == 1 && qv::isa<qv::IfStmt>(s->Else[0])) {
      s = qv::as<qv::IfStmt>(s->Else[0]);
      continue;
    }
    return search(s->Else);
  }
}

// The variable of a receiving select arm under the cursor. The bodies of
// select arms and of for-in loops are not searched.
std::optional<target> findSelectVar(const std::vector<qv::Stmt*>& list, std::string_view name,
                                    const cursor& c) {
  const auto search = [&](const std::vector<qv::Stmt*>& l) { return findSelectVar(l, name, c); };
  for (const qv::Stmt* s : list) {
    switch (s->kind) {
      case qv::SK::SelectStmt:
        for (const qv::SelectArm* arm : qv::as<qv::SelectStmt>(s)->Arms) {
          if (arm->Var != name || !onName(arm->VarPos, name, c)) continue;
          const qv::Text* var = &arm->Var;
          return target{arm->VarPos, [var](std::string& out) {
                          out += *var + " (" + msg::Tr("reçu dans le bras") + ")";
                        }};
        }
        break;
      case qv::SK::ForStmt:
        if (auto t = search(qv::as<qv::ForStmt>(s)->Body)) return t;
        break;
      case qv::SK::ArenaStmt:
        if (auto t = search(qv::as<qv::ArenaStmt>(s)->Body)) return t;
        break;
      case qv::SK::IfStmt:
        if (auto t = searchIf(qv::as<qv::IfStmt>(s), search)) return t;
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

// The first local declaration of `name` in the list, whatever the cursor
// and the scope. A for-in loop that declares other names is passed over
// with its body.
std::optional<target> findLocal(const std::vector<qv::Stmt*>& list, std::string_view name) {
  const auto search = [&](const std::vector<qv::Stmt*>& l) { return findLocal(l, name); };
  for (const qv::Stmt* s : list) {
    switch (s->kind) {
      case qv::SK::Let: {
        const qv::Let* l = qv::as<qv::Let>(s);
        if (l->Name != name) break;
        return target{l->Pos, [l](std::string& out) { writeLetSig(out, *l); }};
      }
      case qv::SK::ForIn: {
        const qv::ForIn* fi = qv::as<qv::ForIn>(s);
        const qv::Text* var = fi->Index == name ? &fi->Index : fi->Name == name ? &fi->Name : nullptr;
        if (var == nullptr) break;
        return target{fi->Pos, [var](std::string& out) {
                        out += *var + " (" + msg::Tr("variable de boucle") + ")";
                      }};
      }
      case qv::SK::IfStmt:
        if (auto t = searchIf(qv::as<qv::IfStmt>(s), search)) return t;
        break;
      case qv::SK::ForStmt:
        if (auto t = search(qv::as<qv::ForStmt>(s)->Body)) return t;
        break;
      case qv::SK::ArenaStmt:
        if (auto t = search(qv::as<qv::ArenaStmt>(s)->Body)) return t;
        break;
      case qv::SK::SelectStmt:
        for (const qv::SelectArm* arm : qv::as<qv::SelectStmt>(s)->Arms) {
          if (auto t = search(arm->Body)) return t;
        }
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

target fnTarget(const qv::Fn* fn) {
  return {fn->Pos, [fn](std::string& out) { writeFnSig(out, *fn); }};
}
target structTarget(const qv::Struct* s) {
  return {s->Pos, [s](std::string& out) { writeStructSig(out, *s); }};
}
target ifaceTarget(const qv::Iface* i) {
  return {i->Pos, [i](std::string& out) { writeIfaceSig(out, *i); }};
}
target paramTarget(const qv::Param* p) {
  return {p->Pos, [p](std::string& out) { writeParamSig(out, *p); }};
}

// Looks `name` up in the file, by its text only: declarations under the
// cursor first, then locals of the enclosing function, then top-level
// declarations anywhere. An interface method is found only at its own
// declaration; type parameters and imports are never found.
std::optional<target> resolve(const qv::File& f, std::string_view name, const cursor& c) {
  const int line = static_cast<int>(c.line + 1);  // c.line is below the line count
  for (const qv::Fn* fn : f.Decls) {
    if (fn->Name == name && onName(fn->Pos, name, c)) return fnTarget(fn);
  }
  // An interface method's declaration is its own answer: the functions of
  // that name further down are implementations, not what the cursor is on.
  for (const qv::Iface* i : f.Ifaces) {
    for (const qv::Sig& m : i->Methods) {
      if (m.Name != name || !onName(m.Pos, name, c)) continue;
      const qv::Sig* sig = &m;
      return target{m.Pos, [sig](std::string& out) { writeMethodSig(out, *sig); }};
    }
  }
  for (const qv::Struct* s : f.Structs) {
    if (s->Name == name && s->Pos.Line == line) return structTarget(s);
  }
  for (const qv::Iface* i : f.Ifaces) {
    if (i->Name == name && i->Pos.Line == line) return ifaceTarget(i);
  }
  for (const qv::Fn* fn : f.Decls) {
    if (fn->Recv != nullptr && fn->Recv->Name == name && onName(fn->Recv->Pos, name, c)) {
      return paramTarget(fn->Recv);
    }
    for (const qv::Param& p : fn->Params) {
      if (p.Name == name && onName(p.Pos, name, c)) return paramTarget(&p);
    }
  }
  for (const qv::Struct* s : f.Structs) {
    for (const qv::Field& fd : s->Fields) {
      if (fd.Name != name || !onName(fd.Pos, name, c)) continue;
      const qv::Field* field = &fd;
      return target{fd.Pos, [field](std::string& out) { writeFieldSig(out, *field); }};
    }
  }
  if (const qv::Fn* fn = enclosingFn(f, c.line)) {
    if (auto t = findSelectVar(fn->Body, name, c)) return t;
    if (auto t = findLocal(fn->Body, name)) return t;
  }
  for (const qv::Fn* fn : f.Decls) {
    if (fn->Name == name) return fnTarget(fn);
  }
  for (const qv::Struct* s : f.Structs) {
    if (s->Name == name) return structTarget(s);
  }
  for (const qv::Iface* i : f.Ifaces) {
    if (i->Name == name) return ifaceTarget(i);
  }
  return std::nullopt;
}

// The declaration of the identifier under the protocol position p.
std::optional<target> lookup(const qv::File& f, const SourceLines& lines, Position p) {
  if (p.Line < 0 || p.Line >= static_cast<int64_t>(lines.size())) return std::nullopt;
  const std::string_view line = lines.line(p.Line + 1);
  // UTF-16 units never outnumber bytes: anything beyond the line's size is
  // past its end, and is cut there so the conversions stay small.
  const int64_t units = std::min<int64_t>(p.Character, static_cast<int64_t>(line.size()) + 1);
  const cursor c{p.Line, utf16ToByte(line, units), utf16ToChar(line, units)};
  const std::string_view name = identifierAt(line, c.byte);
  if (name.empty()) return std::nullopt;
  return resolve(f, name, c);
}

// A declaration's position in the protocol's units, and the empty range
// there.
Position pos0(SourceLines& lines, qv::Pos p) { return lines.toProtocol(p); }
Range rangeAt(SourceLines& lines, qv::Pos p) {
  const Position at = pos0(lines, p);
  return {at, at};
}

std::string fileURI(std::string_view path) {
  if (path.empty()) return "";
  std::string uri = "file://";
  if (path.front() != '/') uri += '/';
  uri += path;
  return uri;
}

}  // namespace

std::vector<DocumentSymbol> Symbols(const qv::File& f, std::string_view text) {
  // The declarations in source order: structs, interfaces and functions
  // each come in source order from the parser, and are put together by a
  // stable sort of small references, so equal positions keep that order.
  enum class Of : uint8_t { Struct, Iface, Fn };
  struct ref {
    qv::Pos pos;
    Of of;
    uint32_t i;
  };
  std::vector<ref> order;
  order.reserve(f.Structs.size() + f.Ifaces.size() + f.Decls.size());
  for (uint32_t i = 0; i < f.Structs.size(); ++i) order.push_back({f.Structs[i]->Pos, Of::Struct, i});
  for (uint32_t i = 0; i < f.Ifaces.size(); ++i) order.push_back({f.Ifaces[i]->Pos, Of::Iface, i});
  for (uint32_t i = 0; i < f.Decls.size(); ++i) order.push_back({f.Decls[i]->Pos, Of::Fn, i});
  std::stable_sort(order.begin(), order.end(), [](const ref& a, const ref& b) {
    return a.pos.Line != b.pos.Line ? a.pos.Line < b.pos.Line : a.pos.Col < b.pos.Col;
  });
  // In this order the positions run through the text once.
  SourceLines lines(text);
  const auto symbol = [&lines](const std::string& name, int kind, qv::Pos p) {
    const Range r = rangeAt(lines, p);
    return DocumentSymbol{name, kind, r, r, {}};
  };
  std::vector<DocumentSymbol> out;
  out.reserve(order.size());
  for (const ref& r : order) {
    switch (r.of) {
      case Of::Struct: {
        const qv::Struct* st = f.Structs[r.i];
        DocumentSymbol& sym = out.emplace_back(symbol(st->Name, kStruct, st->Pos));
        sym.Children.reserve(st->Fields.size());
        for (const qv::Field& fd : st->Fields) sym.Children.push_back(symbol(fd.Name, kField, fd.Pos));
        break;
      }
      case Of::Iface: {
        const qv::Iface* in = f.Ifaces[r.i];
        DocumentSymbol& sym = out.emplace_back(symbol(in->Name, kInterface, in->Pos));
        sym.Children.reserve(in->Methods.size());
        for (const qv::Sig& m : in->Methods) sym.Children.push_back(symbol(m.Name, kMethod, m.Pos));
        break;
      }
      case Of::Fn: {
        const qv::Fn* fn = f.Decls[r.i];
        out.push_back(symbol(fn->Name, fn->Recv != nullptr ? kMethod : kFunction, fn->Pos));
        break;
      }
    }
  }
  return out;
}

std::optional<Location> Definition(const qv::File& f, std::string_view text, Position p) {
  SourceLines lines(text);
  const std::optional<target> t = lookup(f, lines, p);
  if (!t) return std::nullopt;
  return Location{fileURI(f.Path), rangeAt(lines, t->pos)};
}

std::optional<Hover> HoverAt(const qv::File& f, std::string_view text, Position p) {
  SourceLines lines(text);
  const std::optional<target> t = lookup(f, lines, p);
  if (!t) return std::nullopt;
  Hover h;
  h.Contents.Kind = "markdown";
  t->write(h.Contents.Value);
  h.range = rangeAt(lines, t->pos);
  return h;
}

nlohmann::ordered_json toJSON(const DocumentSymbol& s) {
  nlohmann::ordered_json j;
  j["name"] = s.Name;
  j["kind"] = s.Kind;
  j["range"] = toJSON(s.range);
  j["selectionRange"] = toJSON(s.SelectionRange);
  if (!s.Children.empty()) {
    nlohmann::ordered_json kids = nlohmann::ordered_json::array();
    for (const DocumentSymbol& c : s.Children) kids.push_back(toJSON(c));
    j["children"] = std::move(kids);
  }
  return j;
}

namespace {

// A JSON string. Names are identifiers, so plain ASCII; anything else
// goes through the JSON library's escaping.
void appendString(std::string& out, const std::string& s) {
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F || c == '"' || c == '\\') {
      out += dumpJSON(nlohmann::ordered_json(s));
      return;
    }
  }
  out += '"';
  out += s;
  out += '"';
}

void appendInt(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void appendPosition(std::string& out, const Position& p) {
  out += R"({"line":)";
  appendInt(out, p.Line);
  out += R"(,"character":)";
  appendInt(out, p.Character);
  out += '}';
}

void appendRange(std::string& out, const Range& r) {
  out += R"({"start":)";
  appendPosition(out, r.Start);
  out += R"(,"end":)";
  appendPosition(out, r.End);
  out += '}';
}

void appendSymbol(std::string& out, const DocumentSymbol& s) {
  out += R"({"name":)";
  appendString(out, s.Name);
  out += R"(,"kind":)";
  appendInt(out, s.Kind);
  out += R"(,"range":)";
  appendRange(out, s.range);
  out += R"(,"selectionRange":)";
  appendRange(out, s.SelectionRange);
  if (!s.Children.empty()) {
    out += R"(,"children":)";
    appendJSON(out, s.Children);
  }
  out += '}';
}

}  // namespace

void appendJSON(std::string& out, const std::vector<DocumentSymbol>& list) {
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    appendSymbol(out, list[i]);
  }
  out += ']';
}

nlohmann::ordered_json toJSON(const Location& l) {
  nlohmann::ordered_json j;
  j["uri"] = l.URI;
  j["range"] = toJSON(l.range);
  return j;
}

nlohmann::ordered_json toJSON(const Hover& h) {
  nlohmann::ordered_json j;
  j["contents"]["kind"] = h.Contents.Kind;
  j["contents"]["value"] = h.Contents.Value;
  if (h.range) j["range"] = toJSON(*h.range);
  return j;
}

}  // namespace lsp
