/*
 * Checks declared types, signatures, interface methods and struct fields against the tables of
 * known structs and interfaces, and hands the diagnostics back to the caller. Control centres on
 * checkType, which sends maps, slices and channels to their own checkers; these call it back for
 * the types they hold. A type yields its first error only, while checkSig, checkFields and
 * checkIface gather a list over a whole declaration. The walk also writes: a name found among the
 * interfaces sets Iface on its type node, and later tests read that flag. Recursion of structs
 * through their fields is a separate walk over the whole struct table.
 */
#include "check/decls.h"

#include "check/names.h"
#include "check/own/ports.h"
#include "msg/msg.h"

namespace check {

namespace {

// True for a bare name: no pointer, map, slice or interface. Args are not looked at, so callers
// that care must test them, as plainNamed and chanByValue do. Null gives false, which lets callers
// pass an unchecked Elem.
bool plainName(const qv::Type* t) {
  return t != nullptr && !t->Ptr && t->Key == nullptr && t->Elem == nullptr && !t->Iface;
}

// A plain u8, int or string with no arguments, as extern functions take.
bool plainNamed(const qv::Type* t, std::string_view name) {
  return plainName(t) && t->Args.empty() && t->Name == name;
}

bool externType(const qv::Type* t) {
  if (t == nullptr || t->Ptr || t->Key != nullptr || t->Iface || !t->Args.empty()) return false;
  // For a slice the element alone decides: []u8 passes, while [][]u8 fails because its element is
  // itself a slice.
  if (t->Elem != nullptr) return plainNamed(t->Elem, "u8");
  return t->Name == "int" || t->Name == "string";
}

qv::Error at(const std::string& path, const qv::Type* t, std::string m) {
  return diagAt(typePath(path, t), t->Pos, std::move(m));
}

// The key is settled before the element, and the first error ends the check. Channel and guard
// keys are caught ahead of the int or string test, so they get their own message instead of the
// general one about keys.
std::optional<qv::Error> checkMap(const std::string& path, qv::Type* t, const structTable& structs,
                                  const ifaceTable& ifaces) {
  if (t->Ptr) return at(path, t, msg::Fmt("pointeur : pas dans cette version"));
  if (auto e = checkType(path, t->Key, false, structs, ifaces)) return e;
  if (chanByValue(t->Key)) {
    return diagAt(typePath(path, t), t->Key->Pos, msg::Fmt("le canal reste un nom"));
  }
  // Runs before the null test on Elem further down; this holds because chanByValue answers false
  // for null.
  if (chanByValue(t->Elem)) {
    return diagAt(typePath(path, t), t->Elem->Pos, msg::Fmt("le canal reste un nom"));
  }
  if (guardByValue(t->Key, structs)) return at(path, t->Key, msg::Fmt("la garde ne se copie pas"));
  const qv::Type* k = t->Key;
  if (!plainName(k) || (k->Name != "int" && k->Name != "string")) {
    return at(path, k, msg::Fmt("clé : pas dans cette version"));
  }
  if (t->Elem == nullptr) return at(path, t, msg::Fmt("type manquant"));
  if (auto e = checkType(path, t->Elem, false, structs, ifaces)) return e;
  if (guardByValue(t->Elem, structs)) return at(path, t->Elem, msg::Fmt("la garde ne se copie pas"));
  return std::nullopt;
}

std::optional<qv::Error> checkSlice(const std::string& path, qv::Type* t, const structTable& structs,
                                    const ifaceTable& ifaces) {
  if (t->Ptr) return at(path, t, msg::Fmt("pointeur : pas dans cette version"));
  if (auto e = checkType(path, t->Elem, false, structs, ifaces)) return e;
  if (chanByValue(t->Elem)) return at(path, t->Elem, msg::Fmt("le canal reste un nom"));
  if (guardByValue(t->Elem, structs)) return at(path, t->Elem, msg::Fmt("la garde ne se copie pas"));
  return std::nullopt;
}

// A use of a struct: valid unless it is generic (it needs its arguments).
std::optional<qv::Error> structUse(const std::string& path, const qv::Type* t, const qv::Struct& s) {
  // A generic struct named without arguments is refused: with two parameters the message asks for
  // 2 types. Uses with arguments never get here, since checkType rejects them first.
  if (s.Params.empty()) return std::nullopt;
  return at(path, t, attendMsg(s.Name, s.Params.size()));
}

}  // namespace

bool chanByValue(const qv::Type* t) {
  return plainName(t) && t->Name == "chan" && t->Args.size() == 1;
}

// Only a struct held directly counts. Behind a pointer the guard is not copied, so plainName lets
// that case go as false.
bool guardByValue(const qv::Type* t, const structTable& structs) {
  if (!plainName(t)) return false;
  auto it = structs.find(t->Name);
  return it != structs.end() && it->second->Guard;
}

std::string attendMsg(const std::string& name, std::size_t n) {
  if (n == 1) return msg::Fmt("%s attend 1 type", name);
  return msg::Fmt("%s attend %d types", name, n);
}

errList checkIface(const std::string& path, const qv::Iface& it) {
  errList out;
  if (it.Methods.empty()) out.push_back(diagAt(path, it.Pos, msg::Fmt("interface vide")));
  std::set<std::string_view> names;
  for (const qv::Sig& m : it.Methods) {
    if (!names.insert(m.Name).second) {
      out.push_back(diagAt(path, m.Pos, msg::Fmt("%s est déjà déclaré", m.Name)));
      // A repeated method is reported once and its parameters are skipped. Each remaining method
      // gets a fresh set, so two methods may share parameter names.
      continue;
    }
    std::set<std::string_view> params;
    for (const qv::Param& p : m.Params) {
      if (!params.insert(p.Name).second) {
        out.push_back(diagAt(path, p.Pos, msg::Fmt("%s est déjà déclaré", p.Name)));
      }
    }
  }
  return out;
}

// Finds the first thing that bars a function from being extern, in the order error result,
// parameters, plain result. When ok is false, pos is where to report it; a parameter with no type
// is reported at the parameter itself.
externResult externAt(const qv::Fn& fn) {
  if (fn.Err) return {fn.Pair, false};
  for (const qv::Param& p : fn.Params) {
    if (p.Type == nullptr) return {p.Pos, false};
    if (!externType(p.Type)) return {p.Type->Pos, false};
  }
  if (fn.Result == nullptr || externType(fn.Result)) return {fn.Pos, true};
  return {fn.Result->Pos, false};
}

// Errors add up, so one signature can yield several. An extern function returns early because
// externAt already allows fewer types than checkType; the result of main is likewise left out of
// the later result check, having been judged against int above.
errList checkSig(const std::string& path, const qv::Fn& fn, const structTable& structs,
                 const ifaceTable& ifaces) {
  errList out;
  const bool isMain = fn.Name == "main";
  if (isMain) {
    if (fn.Extern) out.push_back(diagAt(path, fn.Pos, msg::Fmt("main n'est pas extern")));
    if (fn.Recv != nullptr) out.push_back(diagAt(path, fn.Pos, msg::Fmt("main n'a pas de receveur")));
    if (!fn.Params.empty()) out.push_back(diagAt(path, fn.Pos, msg::Fmt("main n'a pas de paramètres")));
    const qv::Type* r = fn.Result;
    // No result at all is not an int either.
    if (fn.Err || r == nullptr || r->Ptr || r->Key != nullptr || r->Elem != nullptr || r->Name != "int") {
      out.push_back(diagAt(r != nullptr ? typePath(path, r) : path, r != nullptr ? r->Pos : fn.Pos,
                           msg::Fmt("main rend int")));
    }
  }
  if (fn.Extern) {
    if (fn.Recv != nullptr) {
      out.push_back(diagAt(path, fn.Pos, msg::Fmt("extern n'a pas de receveur")));
    } else if (externResult x = externAt(fn); !x.ok) {
      out.push_back(diagAt(path, x.pos, msg::Fmt("extern attend int, string ou []u8")));
    }
    return out;
  }
  if (fn.Recv != nullptr) {
    const qv::Param& r = *fn.Recv;
    if (r.Name != "me") out.push_back(diagAt(path, r.Pos, msg::Fmt("le receveur s'appelle me")));
    if (auto e = checkType(path, r.Type, true, structs, ifaces)) {
      // Reached only when checkType found no error, so r.Type is not null here. An arena receiver
      // passes checkType, as allowArena is true, and is turned down by this test unless a struct
      // bears that name.
      out.push_back(std::move(*e));
    } else if (r.Type->Key != nullptr || r.Type->Elem != nullptr || !structs.contains(r.Type->Name)) {
      out.push_back(at(path, r.Type, msg::Fmt("le receveur est un struct")));
    }
  }
  for (const qv::Param& p : fn.Params) {
    if (auto e = checkType(path, p.Type, true, structs, ifaces)) out.push_back(std::move(*e));
  }
  if (fn.Result != nullptr && !isMain) {
    qv::Type* r = fn.Result;
    // Caught before checkType, whose message for a disallowed arena speaks of a field and would
    // mislead on a result.
    if (!r->Ptr && r->Key == nullptr && r->Elem == nullptr && r->Name == "arena") {
      out.push_back(at(path, r, msg::Fmt("arène : pas un résultat")));
      return out;
    }
    if (auto e = checkType(path, r, false, structs, ifaces)) out.push_back(std::move(*e));
  }
  return out;
}

// Returns the first error, or nothing when the type is valid. The order of the tests matters: map
// and slice shapes go before any look at Name. allowArena applies to the outermost type only,
// since nested types are checked with false.
std::optional<qv::Error> checkType(const std::string& path, qv::Type* t, bool allowArena,
                                   const structTable& structs, const ifaceTable& ifaces) {
  if (t == nullptr) return diagAt(path, qv::Pos{0, 0}, msg::Fmt("type manquant"));
  if (t->Key != nullptr) return checkMap(path, t, structs, ifaces);
  if (t->Elem != nullptr) return checkSlice(path, t, structs, ifaces);
  // Comes before the pointer branch, so a pointer to a channel is judged by its argument like the
  // channel itself.
  if (t->Name == "chan") return checkChan(path, t, structs, ifaces);
  if (t->Name == "entree" || t->Name == "sortie") return own::checkPortType(path, t, structs, ifaces);
  if (t->Ptr) {
    if (!t->Args.empty()) return at(path, t, msg::Fmt("type %s inconnu", typeKey(t->Name, t->Args)));
    if (t->Name == "u8" || t->Name == "int" || t->Name == "bool") return std::nullopt;
    if (auto it = structs.find(t->Name); it != structs.end()) return structUse(path, t, *it->second);
    if (ifaces.contains(t->Name) || t->Name == "error" || t->Name == "string") {
      return at(path, t, msg::Fmt("pointeur : pas dans cette version"));
    }
    return at(path, t, msg::Fmt("type %s inconnu", t->Name));
  }
  if (!t->Args.empty()) return at(path, t, msg::Fmt("type %s inconnu", typeKey(t->Name, t->Args)));
  if (reserved(t->Name)) return std::nullopt;
  if (t->Name == "arena") {
    if (allowArena) return std::nullopt;
    return at(path, t, msg::Fmt("arène : pas un champ"));
  }
  if (ifaces.contains(t->Name)) {
    // The mark that makes plainName and chanElemOK refuse this type, so checkType has to run
    // before them wherever an interface must be told apart.
    t->Iface = true;
    return std::nullopt;
  }
  if (auto it = structs.find(t->Name); it != structs.end()) return structUse(path, t, *it->second);
  return at(path, t, msg::Fmt("type %s inconnu", t->Name));
}

std::optional<qv::Error> checkChan(const std::string& path, qv::Type* t,
                                   const structTable& structs, const ifaceTable& ifaces) {
  if (t->Args.size() != 1) return at(path, t, msg::Fmt("chan attend 1 type"));
  qv::Type* a = t->Args[0];
  if (auto e = checkType(path, a, false, structs, ifaces)) return e;
  strSet visited;
  if (chanElemOK(a, structs, visited)) return std::nullopt;
  return at(path, a, msg::Fmt("pas dans cette version"));
}

// A channel element must be built from u8, int, bool, channels, ports and non-generic structs,
// down through every field. A struct with an int and a string field therefore fails on the string.
bool chanElemOK(const qv::Type* t, const structTable& structs, strSet& visited) {
  if (t == nullptr || t->Ptr || t->Key != nullptr || t->Elem != nullptr || t->Iface) return false;
  const std::string& n = t->Name;
  if (n == "u8" || n == "int" || n == "bool") return t->Args.empty();
  if (n == "chan" || n == "entree" || n == "sortie") {
    return t->Args.size() == 1 && chanElemOK(t->Args[0], structs, visited);
  }
  if (!t->Args.empty()) return false;
  auto it = structs.find(n);
  if (it == structs.end()) return false;
  // A struct met before counts as fine: either its fields are still being checked further up, or
  // they passed, since a failure ends the whole walk. Without this, a struct with a field of type
  // chan of itself would recurse forever.
  if (!visited.insert(n).second) return true;
  for (const qv::Field& f : it->second->Fields) {
    if (!chanElemOK(f.Type, structs, visited)) return false;
  }
  return true;
}

errList checkFields(const std::string& path, const qv::Struct& s, const structTable& structs,
                    const ifaceTable& ifaces) {
  errList out;
  if (s.Fields.empty()) out.push_back(diagAt(path, s.Pos, msg::Fmt("struct vide")));
  std::set<std::string_view> names;
  for (const qv::Field& f : s.Fields) {
    if (!names.insert(f.Name).second) {
      out.push_back(diagAt(path, f.Pos, msg::Fmt("%s est déjà déclaré", f.Name)));
      // The type of a repeated field is not checked, so the duplicate gives one error only.
      continue;
    }
    if (auto e = checkType(path, f.Type, false, structs, ifaces)) {
      out.push_back(std::move(*e));
    } else if (chanByValue(f.Type)) {
      out.push_back(diagAt(typePath(path, f.Type), f.Pos, msg::Fmt("le canal reste un nom")));
    }
  }
  return out;
}

namespace {

// unvisited must stay first: state[name] creates missing entries with value zero.
enum class walk : uint8_t { unvisited, onWalk, done };

struct cycleWalk {
  errList& out;
  const structTable& structs;
  const strMap<qv::File*>& declFile;
  strMap<walk> state;

  // The path of the file that declares name, or empty.
  const std::string& pathOf(const std::string& name) const {
    static const std::string none;
    auto it = declFile.find(name);
    return it != declFile.end() ? it->second->Path : none;
  }

  // Depth-first walk that reports a struct met again while still on the current path. With A
  // holding B and B holding A, starting at A, the error names A and sits on B's field, in B's
  // file. The name must be in structs, or at() throws.
  void visit(const std::string& name, const std::string& path, qv::Pos pos) {
    // This reference is used again after the recursive visits, which add entries to state, so
    // strMap must keep references valid across insertions.
    walk& w = state[name];
    if (w == walk::onWalk) {
      out.push_back(diagAt(path, pos, msg::Fmt("%s : struct récursif", name)));
      return;
    }
    if (w == walk::done) return;
    w = walk::onWalk;
    const std::string& holder = pathOf(name);
    const qv::Struct& s = *structs.at(name);
    for (const qv::Field& f : s.Fields) {
      const qv::Type* t = f.Type;
      // Pointers, maps and slices do not hold the struct inside itself, so they end the path and a
      // linked node type is allowed.
      if (t == nullptr || t->Ptr || t->Key != nullptr || t->Elem != nullptr) continue;
      if (!structs.contains(t->Name)) continue;
      visit(t->Name, holder, f.Pos);
    }
    w = walk::done;
  }
};

}  // namespace

void checkCycles(errList& out, const structTable& structs, const strMap<qv::File*>& declFile) {
  cycleWalk cw{out, structs, declFile, {}};
  // structs is ordered: its names come in ascending byte order.
  for (const auto& [name, s] : structs) {
    auto it = cw.state.find(name);
    // Structs already reached from an earlier name are done; starting only from the rest visits
    // each struct's fields once.
    if (it != cw.state.end() && it->second != walk::unvisited) continue;
    cw.visit(name, cw.pathOf(name), s->Pos);
  }
}

// The receiver must repeat the struct's own parameters by name and in order: for parameters K and
// V, the arguments K, V pass, while V, K or int, V count as a specialisation. fn.Recv must be set
// and name a known struct. An empty result means the receiver is accepted.
recvRule templateRecv(const qv::Fn& fn, const structTable& structs) {
  const qv::Type* rt = fn.Recv->Type;
  const qv::Struct& s = *structs.at(rt->Name);
  if (rt->Args.size() != s.Params.size()) return {attendMsg(s.Name, s.Params.size()), rt->Pos};
  for (std::size_t i = 0; i < rt->Args.size(); ++i) {
    const qv::Type* a = rt->Args[i];
    if (a == nullptr || a->Name != s.Params[i].Name || a->Ptr || a->Elem != nullptr || a->Key != nullptr ||
        !a->Args.empty()) {
      return {msg::Fmt("pas de spécialisation"), rt->Pos};
    }
  }
  return {};
}

}  // namespace check
