/*
 * Judges written types where type parameters may appear, and tests type arguments against
 * interface bounds. checkTemplateFields builds a table of a struct's usable parameters and runs
 * allowType on its field types; allowType walks a type recursively, stops at the first fault and
 * hands plain names over to checkType. Two bound checks share the work: meetBound compares a
 * parameter's own bound with the wanted one, while satisfy puts a concrete argument to the
 * checker, and meetArg picks between them. The small predicates read the type tree without
 * changing it, so both sides can call them freely.
 */
#include "check/bounds.h"

#include <set>

#include "check/adapt.h"
#include "check/generics.h"
#include "check/names.h"
#include "msg/msg.h"

namespace check {

namespace {

// False for null as well as for lists and maps, so a caller that has passed this test may read
// Name, Ptr and Args without its own null check.
bool namedShape(const qv::Type* t) { return t != nullptr && t->Key == nullptr && t->Elem == nullptr; }

bool portName(const std::string& n) { return n == "entree" || n == "sortie"; }

qv::Error at(const std::string& path, qv::Pos p, std::string m) { return diagAt(path, p, std::move(m)); }

// Null means the name is no declared struct; callers take that as an answer, not as an error.
const qv::Struct* structOf(const structTable& structs, const std::string& name) {
  auto it = structs.find(name);
  return it != structs.end() ? it->second : nullptr;
}

// A channel or port type under the generic rules: one argument, itself
// valid, that is a type parameter or something a channel may carry.
std::optional<qv::Error> allowCarrier(const std::string& path, qv::Type* t, const paramTable& table,
                                      const structTable& structs, const ifaceTable& ifaces) {
  if (t->Args.size() != 1) {
    if (t->Name == "chan") return at(path, t->Pos, msg::Fmt("chan attend 1 type"));
    return at(path, t->Pos, msg::Fmt("%s attend 1 type", t->Name));
  }
  // The size test above makes this index valid. The element may still be null, which allowType
  // reports as a missing type.
  qv::Type* a = t->Args[0];
  if (auto e = allowType(path, a, false, table, structs, ifaces)) return e;
  // A parameter has to be accepted here, because chanElemOK gets the structs but not the parameter
  // table and could not tell T from an undeclared name.
  if (bareParam(a, table)) return std::nullopt;
  strSet visited;
  if (chanElemOK(a, structs, visited)) return std::nullopt;
  return at(path, a != nullptr ? a->Pos : t->Pos, msg::Fmt("pas dans cette version"));
}

}  // namespace

// A pointer to T is not bare: callers that look up the bound with table.at rely on a plain name
// found in the table.
bool bareParam(const qv::Type* t, const paramTable& table) {
  return namedShape(t) && !t->Ptr && t->Args.empty() && table.contains(t->Name);
}

bool chanValue(const qv::Type* t) { return namedShape(t) && t->Name == "chan" && t->Args.size() == 1; }

// A pointer or an interface value is no copy of the guard itself, so both are let through before
// the name is looked at.
bool guardCopied(const qv::Type* t, const structTable& structs) {
  if (!namedShape(t) || t->Ptr || t->Iface) return false;
  if (chanValue(t)) return true;
  const qv::Struct* s = structOf(structs, t->Name);
  return s != nullptr && s->Guard;
}

bool mapKey(const qv::Type* t) {
  return namedShape(t) && !t->Ptr && (t->Name == "int" || t->Name == "string");
}

// Recurses through element, key and arguments, with null ending each branch. Only a leaf name is
// looked up in paramBounds, and Ptr is ignored: a list of pointers to T counts, though bareParam
// would refuse its element.
bool typeHasParam(const checker& c, const qv::Type* t) {
  if (t == nullptr) return false;
  if (typeHasParam(c, t->Elem) || typeHasParam(c, t->Key) || argsHaveParam(c, t->Args)) return true;
  return t->Elem == nullptr && t->Key == nullptr && t->Args.empty() && c.paramBounds &&
         c.paramBounds->contains(t->Name);
}

bool argsHaveParam(const checker& c, std::span<qv::Type* const> ts) {
  for (const qv::Type* a : ts) {
    if (typeHasParam(c, a)) return true;
  }
  return false;
}

// With a generic struct Box, chan of int gives false, while chan of Box of int gives true: a
// carrier's own argument list is looked through, not counted.
bool typeHasArgs(const qv::Type* t) {
  if (t == nullptr) return false;
  if (typeHasArgs(t->Elem) || typeHasArgs(t->Key)) return true;
  const bool carrier = t->Name == "chan" || portName(t->Name);
  if (!carrier) return !t->Args.empty();
  for (const qv::Type* a : t->Args) {
    if (typeHasArgs(a)) return true;
  }
  return false;
}

bool concreteGuard(const checker& c, const qv::Type* t) {
  return t != nullptr && !typeHasParam(c, t) && !typeHasArgs(t) && guardCopied(t, c.pkg.structs);
}

// Gathers faults instead of stopping at the first. A parameter refused with continue stays out of
// the table, so a field naming it is judged as an ordinary type name.
errList checkTemplateFields(const std::string& path, const qv::Struct& s, const structTable& structs,
                            const ifaceTable& ifaces, const strMap<bool>& imports) {
  errList out;
  if (s.Fields.empty()) out.push_back(at(path, s.Pos, msg::Fmt("struct vide")));
  paramTable table;
  strSet seen;
  for (const qv::TypeParam& p : s.Params) {
    // The first declaration wins: a repeated name keeps the bound already in the table.
    if (!seen.insert(p.Name).second) {
      out.push_back(at(path, p.Pos, msg::Fmt("%s est déjà déclaré", p.Name)));
      continue;
    }
    if (reserved(p.Name) || structs.contains(p.Name) || ifaces.contains(p.Name)) {
      out.push_back(at(path, p.Pos, msg::Fmt("%s est un type", p.Name)));
      continue;
    }
    // In the methods' bodies the name would still read as the import, or
    // as the receiver. The fields may use it as the parameter: the one
    // report says it all.
    if (imports.contains(p.Name) || p.Name == "me") out.push_back(at(path, p.Pos, msg::Fmt("%s : surcharge de nom", p.Name)));
    if (!p.Bound.empty() && !ifaces.contains(p.Bound)) {
      if (reserved(p.Bound) || structs.contains(p.Bound)) {
        out.push_back(at(path, p.Pos, msg::Fmt("%s n'est pas une interface", p.Bound)));
      } else {
        out.push_back(at(path, p.Pos, msg::Fmt("type %s inconnu", p.Bound)));
      }
      continue;
    }
    table[p.Name] = p.Bound;
  }
  strSet fields;
  for (const qv::Field& f : s.Fields) {
    // The type of a repeated field is not checked; its name is the one fault reported.
    if (!fields.insert(f.Name).second) {
      out.push_back(at(path, f.Pos, msg::Fmt("%s est déjà déclaré", f.Name)));
      continue;
    }
    if (auto e = allowType(path, f.Type, false, table, structs, ifaces)) out.push_back(std::move(*e));
  }
  return out;
}

// Nested types are checked with allowArena false, so the caller's permission reaches checkType
// only for the outermost name.
std::optional<qv::Error> allowType(const std::string& path, qv::Type* t, bool allowArena, const paramTable& table,
                                   const structTable& structs, const ifaceTable& ifaces) {
  if (t == nullptr) return at(path, qv::Pos{0, 0}, msg::Fmt("type manquant"));
  // Maps come first because they carry an Elem too and would otherwise pass for lists.
  if (t->Key != nullptr) {
    if (t->Ptr) return at(path, t->Pos, msg::Fmt("pointeur : pas dans cette version"));
    if (auto e = allowType(path, t->Key, false, table, structs, ifaces)) return e;
    // Tested before mapKey, which would refuse a guard as well but with the less precise key
    // message.
    if (guardCopied(t->Key, structs)) return at(path, t->Key->Pos, msg::Fmt("la garde ne se copie pas"));
    // A parameter T passes allowType yet fails here, since its name is neither int nor string.
    if (!mapKey(t->Key)) return at(path, t->Key->Pos, msg::Fmt("clé : pas dans cette version"));
    if (t->Elem == nullptr) return at(path, t->Pos, msg::Fmt("type manquant"));
    if (auto e = allowType(path, t->Elem, false, table, structs, ifaces)) return e;
    if (guardCopied(t->Elem, structs)) return at(path, t->Elem->Pos, msg::Fmt("la garde ne se copie pas"));
    return std::nullopt;
  }
  if (t->Elem != nullptr) {
    if (t->Ptr) return at(path, t->Pos, msg::Fmt("pointeur : pas dans cette version"));
    if (auto e = allowType(path, t->Elem, false, table, structs, ifaces)) return e;
    if (guardCopied(t->Elem, structs)) return at(path, t->Elem->Pos, msg::Fmt("la garde ne se copie pas"));
    return std::nullopt;
  }
  if (t->Name == "chan") return allowCarrier(path, t, table, structs, ifaces);
  // A port type is held to the port rules, its argument to these.
  if (portName(t->Name)) {
    if (t->Ptr) return at(path, t->Pos, msg::Fmt("pointeur : pas dans cette version"));
    return allowCarrier(path, t, table, structs, ifaces);
  }
  // Like bareParam but without the pointer test, so that a pointer to T gets its own message
  // instead of falling through to the struct lookup.
  if (t->Args.empty() && table.contains(t->Name)) {
    if (t->Ptr) return at(path, t->Pos, msg::Fmt("pointeur : pas dans cette version"));
    return std::nullopt;
  }
  for (qv::Type* a : t->Args) {
    if (auto e = allowType(path, a, false, table, structs, ifaces)) return e;
  }
  if (const qv::Struct* s = structOf(structs, t->Name)) {
    // Counts must match before the loop indexes Args by parameter. Two parameters with one
    // argument skip the loop and get the arity message below.
    if (!s->Params.empty() && s->Params.size() == t->Args.size()) {
      for (std::size_t i = 0; i < s->Params.size(); ++i) {
        const std::string& bound = s->Params[i].Bound;
        if (bound.empty()) continue;
        const qv::Type* a = t->Args[i];
        // Only arguments that are parameters themselves can fail here; meetBound returns nothing
        // for a concrete one.
        errList errs = meetBound(path, a != nullptr ? a->Pos : t->Pos, a, bound, table, ifaces);
        if (!errs.empty()) return std::move(errs.front());
      }
      return std::nullopt;
    }
    if (!s->Params.empty()) return at(path, t->Pos, msg::Fmt("%s", attendMsg(s->Name, s->Params.size())));
    if (!t->Args.empty()) return at(path, t->Pos, msg::Fmt("%s attend 0 type", s->Name));
  }
  // Any other name goes to the ordinary check with its arguments, which
  // refuses a name written with arguments under its instance key.
  return checkType(path, t, allowArena, structs, ifaces);
}

// Compares by methods, not by declared relation: a parameter bound to another interface passes if
// that one has each wanted method with a matching signature. An unbounded parameter holds no
// methods, so a bound with two methods yields two errors.
errList meetBound(const std::string& path, qv::Pos pos, const qv::Type* arg, const std::string& bound,
                  const paramTable& table, const ifaceTable& ifaces) {
  errList out;
  if (bound.empty() || !bareParam(arg, table)) return out;
  const std::string& held = table.at(arg->Name);
  if (held == bound) return out;
  auto want = ifaces.find(bound);
  if (want == ifaces.end()) {
    out.push_back(at(path, pos, msg::Fmt("type %s inconnu", bound)));
    return out;
  }
  const qv::Iface* h = nullptr;
  if (!held.empty()) {
    if (auto it = ifaces.find(held); it != ifaces.end()) h = it->second;
  }
  for (const qv::Sig& m : want->second->Methods) {
    const qv::Sig* hm = nullptr;
    if (h != nullptr) {
      for (const qv::Sig& s : h->Methods) {
        if (s.Name == m.Name) {
          hm = &s;
          break;
        }
      }
    }
    if (hm == nullptr) {
      out.push_back(at(path, pos, msg::Fmt("%s n'a pas %s", arg->Name, m.Name)));
      continue;
    }
    // An empty text means the signatures agree; otherwise it is the message itself.
    std::string diff = sigText(hm->Name, hm->Params, hm->Result, hm->Err, m);
    if (!diff.empty()) out.push_back(at(path, pos, msg::Fmt("%s", diff)));
  }
  return out;
}

void meetArg(checker& c, qv::Pos pos, const qv::Type* arg, const std::string& bound) {
  if (bound.empty() || arg == nullptr) return;
  // Outside a template no bounds are set; the empty table makes both tests below false, and the
  // argument goes to satisfy.
  static const paramTable none;
  const paramTable& table = c.paramBounds ? *c.paramBounds : none;
  // A composite argument such as a list of T takes this branch too, where meetBound reports
  // nothing, which keeps a type with an open parameter away from satisfy.
  if (bareParam(arg, table) || typeHasParam(c, arg)) {
    for (qv::Error& e : meetBound(c.curPath, pos, arg, bound, table, c.pkg.ifaces)) c.report(std::move(e));
    return;
  }
  satisfy(c, pos, arg, bound);
}

void satisfy(checker& c, qv::Pos pos, const qv::Type* arg, const std::string& bound) {
  if (arg == nullptr) return;
  // A plain name is looked up as it stands; pointers, lists, maps and types with arguments go by
  // their full written text.
  const bool plain = namedShape(arg) && !arg->Ptr && arg->Args.empty();
  satisfies(c, plain ? arg->Name : typeText(arg), bound, pos);
}

}  // namespace check
