/*
 * Renders declarations and written types as the one-line source text that hover shows. The
 * signature writers append to the caller's string and keep what it already holds, while a single
 * recursive walk spells out the types inside them. Results are built as a separate string first,
 * because only a non-empty one gets a space before it.
 */
#include "lsp/hover_text.h"

namespace lsp {
namespace {

// Written types nest at most qv::kMaxNesting deep (the parser refuses
// deeper ones), so this recursion is bounded.
void appendType(std::string& out, const qv::Type* t) {
  if (t == nullptr) return;
  if (t->Ptr) out += '*';
  // The key is tested before the element because a map uses both: in the other order a map from
  // string to int would print as "[]int" instead of "map[string]int".
  if (t->Key != nullptr) {
    out += "map[";
    appendType(out, t->Key);
    out += ']';
    appendType(out, t->Elem);
    return;
  }
  if (t->Elem != nullptr) {
    out += "[]";
    appendType(out, t->Elem);
    return;
  }
  out += t->Name;
  // Type arguments follow the name in brackets: Pair with int and string gives "Pair[int,
  // string]".
  if (t->Args.empty()) return;
  out += '[';
  for (std::size_t i = 0; i < t->Args.size(); ++i) {
    if (i > 0) out += ", ";
    appendType(out, t->Args[i]);
  }
  out += ']';
}

void appendParams(std::string& out, const std::vector<qv::Param>& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i > 0) out += ", ";
    if (!params[i].Name.empty()) {
      out += params[i].Name;
      out += ' ';
    }
    appendType(out, params[i].Type);
  }
}

void appendResult(std::string& out, const qv::Type* result, bool err) {
  const std::string r = resultType(result, err);
  if (r.empty()) return;
  out += ' ';
  out += r;
}

// "name" or "name type".
void appendNamed(std::string& out, const std::string& name, const std::string& type) {
  out += name;
  if (type.empty()) return;
  out += ' ';
  out += type;
}

}  // namespace

std::string typeName(const qv::Type* t) {
  std::string out;
  appendType(out, t);
  return out;
}

std::string paramList(const std::vector<qv::Param>& params) {
  std::string out;
  appendParams(out, params);
  return out;
}

std::string resultType(const qv::Type* result, bool err) {
  if (!err) return typeName(result);
  if (result == nullptr) return "error";
  return typeName(result) + ", error";
}

std::string letType(const qv::Let& l) {
  if (l.Type != nullptr) return typeName(l.Type);
  // Without a checked type, a value that is a plain name shows that name, and a zero value shows
  // the type written in it. Other values give "", so the local appears by its name alone.
  if (const auto* n = qv::dyn<const qv::Name>(l.X)) return n->Name;
  if (const auto* z = qv::dyn<const qv::Zero>(l.X); z != nullptr && z->Type != nullptr) {
    return typeName(z->Type);
  }
  return "";
}

void writeFnSig(std::string& out, const qv::Fn& f) {
  out += "func ";
  if (f.Recv != nullptr) {
    out += '(';
    out += f.Recv->Name;
    out += ' ';
    appendType(out, f.Recv->Type);
    out += ") ";
  }
  out += f.Name;
  out += '(';
  appendParams(out, f.Params);
  out += ')';
  appendResult(out, f.Result, f.Err);
}

void writeStructSig(std::string& out, const qv::Struct& s) {
  out += "struct ";
  out += s.Name;
  out += " {";
  for (std::size_t i = 0; i < s.Fields.size(); ++i) {
    // Fields x and y of type int give "struct P { x int; y int }"; with no fields the text is
    // "struct P { }".
    out += i == 0 ? " " : "; ";
    out += s.Fields[i].Name;
    out += ' ';
    appendType(out, s.Fields[i].Type);
  }
  out += " }";
}

void writeIfaceSig(std::string& out, const qv::Iface& in) {
  out += "interface ";
  out += in.Name;
  out += " {";
  for (std::size_t i = 0; i < in.Methods.size(); ++i) {
    out += i == 0 ? " " : "; ";
    writeMethodSig(out, in.Methods[i]);
  }
  out += " }";
}

void writeMethodSig(std::string& out, const qv::Sig& m) {
  out += m.Name;
  out += '(';
  appendParams(out, m.Params);
  out += ')';
  appendResult(out, m.Result, m.Err);
}

void writeParamSig(std::string& out, const qv::Param& p) { appendNamed(out, p.Name, typeName(p.Type)); }

void writeFieldSig(std::string& out, const qv::Field& f) { appendNamed(out, f.Name, typeName(f.Type)); }

void writeLetSig(std::string& out, const qv::Let& l) { appendNamed(out, l.Name, letType(l)); }

}  // namespace lsp
