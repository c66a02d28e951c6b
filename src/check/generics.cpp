/*
 * Checks generic functions and methods once, in terms of their type parameters. checkTemplates
 * builds a table from parameter name to bound, tests the signature against it, then runs the body
 * check on a copy with the table in c.paramBounds and c.inTemplate set. checkValueType reads that
 * same state, so types met in the body follow the generic rules. Separately, guardSig runs before
 * and after grounding to find guards that grounding brought in.
 */
#include "check/generics.h"

#include <set>

#include "check/body.h"
#include "check/bounds.h"
#include "check/names.h"
#include "check/subst.h"
#include "msg/msg.h"

namespace check {

namespace {

bool typeName(const checker& c, const std::string& name) {
  return reserved(name) || c.pkg.structs.contains(name) || c.pkg.ifaces.contains(name);
}

// A method of a generic struct left out of the tables by the receiver
// rule. Its body is still checked abstractly; any other refused template
// is not checked further.
bool recvRefused(const checker& c, const qv::Fn* fn) {
  if (fn->Recv == nullptr || fn->Recv->Type == nullptr) return false;
  auto it = c.pkg.structs.find(fn->Recv->Type->Name);
  if (it == c.pkg.structs.end() || it->second->Params.empty()) return false;
  return !templateRecv(*fn, c.pkg.structs).text.empty();
}

// The set holds node addresses, so pass 1 can recognise what pass 0 saw only because grounding
// rewrites nodes in place.
void noteGuard(checker& c, qv::Type* t, int pass, std::set<const qv::Type*>& seen) {
  if (!guardCopied(t, c.pkg.structs)) return;
  if (pass == 0) {
    seen.insert(t);
    return;
  }
  if (!seen.contains(t) && concreteGuard(c, t)) c.error(t->Pos, "la garde ne se copie pas");
}

void guardType(checker& c, qv::Type* t, int pass, std::set<const qv::Type*>& seen) {
  if (t == nullptr) return;
  // Only keys and elements are noted. A guard that is itself a parameter's type or a type argument
  // is walked through without being noted.
  noteGuard(c, t->Key, pass, seen);
  noteGuard(c, t->Elem, pass, seen);
  guardType(c, t->Key, pass, seen);
  guardType(c, t->Elem, pass, seen);
  for (qv::Type* a : t->Args) guardType(c, a, pass, seen);
}

}  // namespace

// A method borrows the parameters of its receiver's struct. The loop goes on after a fault so that
// later parameters are tested too: for T, T, U the second T fails the insert, U is still examined,
// and nullopt comes back.
std::optional<paramTable> templateParams(checker& c, const qv::Fn* fn) {
  const bool method = fn->Recv != nullptr && fn->Recv->Type != nullptr;
  const std::vector<qv::TypeParam>* list = &fn->TParams;
  if (method) {
    auto it = c.pkg.structs.find(fn->Recv->Type->Name);
    if (it == c.pkg.structs.end()) return std::nullopt;
    // The struct's own check has reported these.
    for (const qv::TypeParam& p : it->second->Params) {
      if (typeName(c, p.Name) || c.pkg.pkgNames.contains(p.Name) || p.Name == "me") return std::nullopt;
    }
    list = &it->second->Params;
  }
  paramTable table;
  strSet seen;
  bool fault = false;
  for (const qv::TypeParam& p : *list) {
    if (!seen.insert(p.Name).second) {
      if (!method) c.error(p.Pos, "%s est déjà déclaré", p.Name);
      fault = true;
      continue;
    }
    if (!method) {
      if (typeName(c, p.Name)) {
        c.error(p.Pos, "%s est un type", p.Name);
        fault = true;
        continue;
      }
      auto f = c.pkg.funcs.find(p.Name);
      if ((f != c.pkg.funcs.end() && f->second != fn) || c.pkg.methodNames.contains(p.Name) ||
          c.pkg.pkgNames.contains(p.Name) || p.Name == "me") {
        c.error(p.Pos, "%s : surcharge de nom", p.Name);
        fault = true;
        continue;
      }
      if (!p.Bound.empty() && !c.pkg.ifaces.contains(p.Bound)) {
        if (reserved(p.Bound) || c.pkg.structs.contains(p.Bound)) {
          c.error(p.Pos, "%s n'est pas une interface", p.Bound);
        } else {
          c.error(p.Pos, "type %s inconnu", p.Bound);
        }
        fault = true;
        continue;
      }
    }
    table[p.Name] = p.Bound;
  }
  if (fault) return std::nullopt;
  return table;
}

void allowSig(checker& c, const qv::Fn* fn, const paramTable& table) {
  auto check = [&c, &table](qv::Type* t, bool allowArena) {
    if (auto e = allowType(c.curPath, t, allowArena, table, c.pkg.structs, c.pkg.ifaces)) {
      c.errors.push_back(std::move(*e));
    }
  };
  // An arena type may pass in the receiver and the parameters, but not in the result.
  if (fn->Recv != nullptr) check(fn->Recv->Type, true);
  for (const qv::Param& p : fn->Params) check(p.Type, true);
  if (fn->Result != nullptr) check(fn->Result, false);
}

// Both passes need the same set: with an empty one, pass 1 would also report concrete guards that
// were there before grounding.
void guardSig(checker& c, qv::Fn* fn, int pass, std::set<const qv::Type*>& seen) {
  if (fn->Recv != nullptr) guardType(c, fn->Recv->Type, pass, seen);
  for (qv::Param& p : fn->Params) guardType(c, p.Type, pass, seen);
  guardType(c, fn->Result, pass, seen);
}

void checkTemplates(checker& c, const std::vector<qv::File*>& files) {
  for (qv::File* f : files) {
    std::string saved = std::move(c.curPath);
    c.curPath = f->Path;
    // Instances appended while the file is walked are not templates to visit.
    const std::vector<qv::Fn*> decls = f->Decls;
    for (qv::Fn* fn : decls) {
      if (!fn->Template) continue;
      if (!canonical(c.pkg, fn) && !recvRefused(c, fn)) continue;
      if (fn->Name == "main") {
        c.error(fn->Pos, "main n'a pas de paramètres");
        continue;
      }
      std::optional<paramTable> table = templateParams(c, fn);
      if (!table) continue;
      allowSig(c, fn, *table);
      // The copy has its flag cleared for the body check, while the declaration in f->Decls stays
      // marked as a template.
      qv::Fn* copy = substFn(c.arena, fn, nullptr);
      copy->Template = false;
      // The table is moved away here, so allowSig has to run first. Both fields are reset after
      // the body; were c.inTemplate left set, checkValueType would apply the generic rules to
      // ordinary functions.
      c.paramBounds = std::move(*table);
      c.inTemplate = true;
      checkBody(c, copy);
      c.inTemplate = false;
      c.paramBounds.reset();
    }
    c.curPath = std::move(saved);
  }
}

std::optional<qv::Error> abstractKeys(const std::string& path, const qv::Type* t) {
  if (t == nullptr) return std::nullopt;
  // The outer key is tested before anything nested, and the first fault ends the walk: for a map
  // keyed by a slice, the slice's position is reported and its element is not visited.
  if (t->Key != nullptr && !mapKey(t->Key)) {
    return diagAt(path, t->Key->Pos, msg::Fmt("clé : pas dans cette version"));
  }
  if (auto e = abstractKeys(path, t->Key)) return e;
  if (auto e = abstractKeys(path, t->Elem)) return e;
  for (const qv::Type* a : t->Args) {
    if (auto e = abstractKeys(path, a)) return e;
  }
  return std::nullopt;
}

std::optional<qv::Error> checkValueType(checker& c, qv::Type* t) {
  if (t == nullptr) return std::nullopt;
  if (!c.inTemplate) return checkType(c.curPath, t, false, c.pkg.structs, c.pkg.ifaces);
  static const paramTable none;
  const paramTable& table = c.paramBounds ? *c.paramBounds : none;
  // The key rule runs only once the generic rules pass, so at most one error comes back.
  if (auto e = allowType(c.curPath, t, false, table, c.pkg.structs, c.pkg.ifaces)) return e;
  return abstractKeys(c.curPath, t);
}

}  // namespace check
