#include "check/let_types.h"

#include "check/body.h"
#include "check/generics.h"
#include "check/own/guards.h"
#include "check/own/slots.h"

namespace check {

namespace {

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

// A deep copy of a written type, positions and files kept.
qv::Type* cloneType(qv::Arena& a, const qv::Type* t) {
  if (t == nullptr) return nullptr;
  qv::Type* n = a.make<qv::Type>(*t);
  n->Elem = cloneType(a, t->Elem);
  n->Key = cloneType(a, t->Key);
  for (qv::Type*& arg : n->Args) arg = cloneType(a, arg);
  return n;
}

qv::Type* newType(checker& c, const std::string& name, qv::Pos pos) {
  qv::Type* t = c.arena.make<qv::Type>();
  t->Name = name;
  t->Pos = pos;
  return t;
}

void declare(checker& c, const std::string& name, typ t) {
  c.st.vars[name] = std::move(t);
  note(c, name);
}

}  // namespace

void letGeneric(checker&, qv::Let*, bool, const std::string&, const std::vector<qv::Type*>&, qv::Pos) {
  // Generic structs are not instantiated yet: the use declares nothing, as
  // when instantiation refuses it.
}

void letType(checker& c, qv::Let* l, bool refused, qv::Type* t, qv::Pos pos) {
  // Without generic uses the type is its own grounded form.
  if (t == nullptr) return;
  if (auto e = checkValueType(c, t)) {
    c.errors.push_back(std::move(*e));
    return;
  }
  if (refused) return;
  l->Type = t;
  auto* z = qv::node<qv::Zero>(c.arena);
  z->Type = t;
  z->Pos = pos;
  l->X = z;
  const typ vt = typOf(t);
  declare(c, l->Name, vt);
  own::bindGuard(c, l->Name);
  // A channel declared by its type alone holds no channel yet.
  if (vt.name == "chan" && vt.args.size() == 1 && !vt.ptr && vt.named() && !vt.iface) {
    own::setGuard(c, l->Name, stateSpent);
  }
}

void letPointer(checker& c, qv::Let* l, bool refused, qv::Type* t) {
  if (isParamName(c, t->Name) && t->Args.empty()) {
    c.error(t->Pos, "pointeur : pas dans cette version");
    return;
  }
  if (genericStruct(c, t->Name)) {
    letGeneric(c, l, refused, t->Name, t->Args, t->Pos);
    return;
  }
  if (refused || !ptrBase(c, t->Name)) return;
  qv::Type* pt = newType(c, t->Name, t->Pos);
  pt->Ptr = true;
  l->Type = pt;
  auto* z = qv::node<qv::Zero>(c.arena);
  z->Type = cloneType(c.arena, pt);
  z->Pos = l->Pos;
  l->X = z;
  typ vt;
  vt.name = t->Name;
  vt.ptr = true;
  declare(c, l->Name, vt);
}

qv::Type* exprAsType(checker& c, const qv::Expr* x) {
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
      qv::Type* arg = exprAsType(c, i->I);
      if (arg == nullptr) return nullptr;
      qv::Type* t = newType(c, g->Name, i->Pos);
      t->Args.push_back(arg);
      return t;
    }
    case qv::EK::TypeUse: return cloneType(c.arena, qv::as<qv::TypeUse>(x)->Type);
    case qv::EK::Zero: return cloneType(c.arena, qv::as<qv::Zero>(x)->Type);
    case qv::EK::TypeApp: {
      const auto* a = qv::as<qv::TypeApp>(x);
      qv::Type* t = newType(c, a->Name, a->Pos);
      t->Args = a->Args;
      return t;
    }
    case qv::EK::Name: {
      const qv::Name* n = notVar(x);
      if (n == nullptr) return nullptr;
      const std::string& name = n->Name;
      if (!isParamName(c, name) && !reserved(name) && !c.pkg.structs.contains(name) && !c.pkg.ifaces.contains(name)) {
        return nullptr;
      }
      return newType(c, name, n->Pos);
    }
    case qv::EK::Deref: {
      const auto* d = qv::as<qv::Deref>(x);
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
  if (!t->Args.empty()) return genericStruct(c, t->Name);
  return isParamName(c, t->Name) || ptrBase(c, t->Name);
}

std::optional<bindings> typeEnv(checker& c, const typ& t) {
  auto it = c.pkg.structs.find(t.name);
  if (it == c.pkg.structs.end()) return std::nullopt;
  const qv::Struct* s = it->second;
  if (s->Params.empty() || s->Params.size() != t.args.size()) return std::nullopt;
  bindings env;
  for (std::size_t i = 0; i < s->Params.size(); ++i) env[s->Params[i].Name] = ast(c.arena, t.args[i]);
  return env;
}

}  // namespace check
