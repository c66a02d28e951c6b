/*
 * Declares variables whose value is a type: the variable gets that type and the declaration's
 * expression becomes a Zero node. exprAsType and pointerZero decide whether something written as
 * an expression can be read as a type. letGeneric, letType or letPointer then instantiates or
 * checks it, fills Type and X of the Let and enters the name through declare. For a refused name
 * they may still report faults in the type, but leave the tree and the variables as they are.
 * typeEnv stands apart and pairs a generic struct's parameters with the arguments of a use.
 */
#include "check/let_types.h"

#include "check/body.h"
#include "check/decls.h"
#include "check/generics.h"
#include "check/ground.h"
#include "check/inst.h"
#include "check/own/empty.h"
#include "check/own/guards.h"
#include "check/own/ownership.h"
#include "check/own/slots.h"
#include "check/subst.h"

namespace check {

namespace {

// Where paramBounds is unset, as inside concretely, no name counts as a type parameter.
bool isParamName(const checker& c, const std::string& name) {
  return c.paramBounds && c.paramBounds->contains(name);
}

// A pointee type of x := *T: u8, int, bool or a package struct.
bool ptrBase(const checker& c, const std::string& name) {
  return name == "u8" || name == "int" || name == "bool" || c.pkg.structs.contains(name);
}

bool genericStruct(const checker& c, const std::string& name) {
  auto it = c.pkg.structs.find(name);
  return it != c.pkg.structs.end() && !it->second->Params.empty();
}

qv::Type* newType(checker& c, const std::string& name, qv::Pos pos) {
  qv::Type* t = c.arena.make<qv::Type>();
  // The name is interned in the arena, so the node does not depend on how long the caller's string
  // lives.
  t->Name = c.arena.intern(name);
  t->Pos = pos;
  return t;
}

qv::Zero* zeroOf(checker& c, qv::Type* t, qv::Pos pos) {
  auto* z = qv::node<qv::Zero>(c.arena);
  z->Type = t;
  z->Pos = pos;
  return z;
}

void declare(checker& c, const std::string& name, typ t) {
  c.st.vars[name] = std::move(t);
  note(c, name);
}

}  // namespace

void letGeneric(checker& c, qv::Let* l, bool refused, const std::string& name, std::span<qv::Type* const> args,
                qv::Pos pos) {
  // Instantiated before refused is looked at, so faults in the arguments are reported for a
  // refused name too.
  const instResult<qv::Struct> r = instStruct(c, pos, name, args);
  if (r.node == nullptr || refused) return;
  typ vt;
  if (r.concrete) {
    qv::Type* t = newType(c, r.node->Name, pos);
    l->Type = t;
    l->X = zeroOf(c, t, pos);
    // A concrete instance goes by its own name and carries no arguments; from here on the variable
    // is typed like one of a plain struct.
    vt.name = r.node->Name;
  } else {
    // A use with type parameters inside a template: the generic type.
    qv::Type* t = newType(c, name, pos);
    t->Args = cloneTypes(c.arena, args);
    l->Type = t;
    // The zero value gets a copy of the type, so that changing one of the two nodes in place
    // leaves the other as it was.
    l->X = zeroOf(c, copyType(c.arena, t), pos);
    vt = typOf(t);
  }
  declare(c, l->Name, vt);
  own::bindGuard(c, l->Name);
  own::markChanEmpty(c, l->Name, vt);
}

void letType(checker& c, qv::Let* l, bool refused, qv::Type* t, qv::Pos pos) {
  qv::Type* g = groundType(c, t);
  // Without a grounded type there is nothing to check or declare, and the Let stays as written.
  if (g == nullptr) return;
  // In a template the type goes through the generic rules, as every other
  // type written in a body does: a channel of a type parameter is valid.
  std::optional<qv::Error> e = c.inTemplate ? checkValueType(c, g)
                                            : checkType(c.curPath, g, false, c.pkg.structs, c.pkg.ifaces);
  if (e) {
    c.report(std::move(*e));
    return;
  }
  // Comes after the type check, so a bad type is reported even when the name was refused.
  if (refused) return;
  l->Type = g;
  l->X = zeroOf(c, g, pos);
  const typ vt = typOf(g);
  declare(c, l->Name, vt);
  own::bindGuard(c, l->Name);
  // A channel declared by its type alone holds no channel yet.
  if (vt.name == "chan" && vt.args.size() == 1 && !vt.ptr && vt.named() && !vt.iface) {
    own::setGuard(c, l->Name, stateSpent);
  }
}

void letPointer(checker& c, qv::Let* l, bool refused, qv::Type* t) {
  // pointerZero lets a type parameter through on purpose of this test: x := *T in a template then
  // gets this message instead of being checked as a dereference.
  if (isParamName(c, t->Name) && t->Args.empty()) {
    c.error(t->Pos, "pointeur : pas dans cette version");
    return;
  }
  typ vt;
  qv::Type* pt = nullptr;
  if (genericStruct(c, t->Name)) {
    // As in letGeneric, the instance decides the form: a concrete one is pointed to by its own
    // name, one that still mentions type parameters keeps the generic name with its arguments.
    const instResult<qv::Struct> r = instStruct(c, t->Pos, t->Name, t->Args);
    if (r.node == nullptr || refused) return;
    if (r.concrete) {
      pt = newType(c, r.node->Name, t->Pos);
      pt->Ptr = true;
      vt.name = r.node->Name;
      vt.ptr = true;
    } else {
      pt = newType(c, t->Name, t->Pos);
      pt->Ptr = true;
      pt->Args = cloneTypes(c.arena, t->Args);
      vt = typOf(pt);
    }
  } else {
    if (refused || !ptrBase(c, t->Name)) return;
    pt = newType(c, t->Name, t->Pos);
    pt->Ptr = true;
    vt.name = t->Name;
    vt.ptr = true;
  }
  l->Type = pt;
  l->X = zeroOf(c, copyType(c.arena, pt), l->Pos);
  declare(c, l->Name, vt);
}

qv::Type* exprAsType(checker& c, const qv::Expr* x) {
  // A variable hides a type of the same name, so a name counts as a type only when no variable has
  // it.
  auto notVar = [&c](const qv::Expr* e) {
    const auto* n = qv::dyn<const qv::Name>(e);
    return n != nullptr && !c.st.vars.contains(n->Name) ? n : nullptr;
  };
  if (x == nullptr) return nullptr;
  switch (x->kind) {
    case qv::EK::Index: {
      const auto* i = qv::as<qv::Index>(x);
      const qv::Name* g = notVar(i->X);
      if (g == nullptr) return nullptr;
      // Works from the inside out: for Box[List[int]] the inner calls give int, then List with
      // int, and Box takes that as its argument. The name before the bracket is only tested for
      // not being a variable; whether it is a generic struct is left to the caller.
      qv::Type* arg = exprAsType(c, i->I);
      if (arg == nullptr) return nullptr;
      qv::Type* t = newType(c, g->Name, i->Pos);
      t->Args = c.arena.list(&arg, 1);
      return t;
    }
    case qv::EK::TypeUse: return copyType(c.arena, qv::as<qv::TypeUse>(x)->Type);
    case qv::EK::Zero: return copyType(c.arena, qv::as<qv::Zero>(x)->Type);
    case qv::EK::TypeApp: {
      const auto* a = qv::as<qv::TypeApp>(x);
      qv::Type* t = newType(c, a->Name, a->Pos);
      t->Args = c.arena.list(a->Args);
      return t;
    }
    case qv::EK::Name: {
      const qv::Name* n = notVar(x);
      if (n == nullptr) return nullptr;
      const std::string& name = n->Name;
      // A name that is no type parameter, reserved word, struct or interface gives null, and the
      // caller goes on with it as a value.
      if (!isParamName(c, name) && !reserved(name) && !c.pkg.structs.contains(name) && !c.pkg.ifaces.contains(name)) {
        return nullptr;
      }
      return newType(c, name, n->Pos);
    }
    case qv::EK::Deref: {
      const auto* d = qv::as<qv::Deref>(x);
      // Only a plain name may follow the star here; **T and *G[T] give null.
      const qv::Name* n = notVar(d->X);
      if (n == nullptr) return nullptr;
      qv::Type* t = newType(c, n->Name, d->Pos);
      t->Ptr = true;
      return t;
    }
    default: return nullptr;
  }
}

bool pointerZero(const checker& c, const qv::Type* t) {
  if (t == nullptr || t->Elem != nullptr || t->Key != nullptr || t->Ptr || t->Iface) return false;
  // With arguments the name must be a generic struct; a plain struct or a base type followed by
  // arguments is no pointee.
  if (!t->Args.empty()) return genericStruct(c, t->Name);
  return isParamName(c, t->Name) || ptrBase(c, t->Name);
}

std::optional<bindings> typeEnv(checker& c, const typ& t) {
  if (t.args.empty()) return std::nullopt;  // only an instance of a generic struct has one
  auto it = c.pkg.structs.find(t.name);
  if (it == c.pkg.structs.end()) return std::nullopt;
  const qv::Struct* s = it->second;
  // Parameters and arguments are paired by position, so their counts must agree before the loop
  // indexes both. Params K, V with arguments int, string give K as int and V as string.
  if (s->Params.empty() || s->Params.size() != t.args.size()) return std::nullopt;
  bindings env;
  for (std::size_t i = 0; i < s->Params.size(); ++i) env[s->Params[i].Name] = ast(c.arena, t.args[i]);
  return env;
}

}  // namespace check
