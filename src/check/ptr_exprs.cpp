// The synthetic expressions the pointer bindings build for a path inside
// an argument, and the static types of the expressions they walk.
#include <optional>
#include <string>
#include <vector>

#include "check/ptr_binds.h"

namespace check {

namespace {

// The name is interned in the arena because callers pass temporaries cut out of a path.
qv::Select* selectOf(qv::Arena& a, qv::Expr* x, const std::string& name) {
  auto* s = qv::node<qv::Select>(a);
  s->X = x;
  s->Name = a.intern(name);
  return s;
}

}  // namespace

// An argument v and an argument &v both give v as the base, so path "a.b" yields v.a.b for either,
// and an empty path yields v itself.
qv::Expr* followArg(qv::Arena& a, qv::Expr* arg, const std::string& path) {
  qv::Expr* x = arg;
  if (auto* addr = qv::dyn<qv::Addr>(arg)) x = addr->X;
  if (path.empty()) return x;
  // fieldExpr splits at dots alone and would take "xs[]" for a field name, so a path with an
  // element in it goes to indexExpr.
  if (path.find('[') == std::string::npos) return fieldExpr(a, x, path);
  return indexExpr(a, x, path);
}

// Consumes the path left to right, wrapping x once per step: base v with "xs[].p" becomes v.xs,
// then v.xs[0], then v.xs[0].p.
qv::Expr* indexExpr(qv::Arena& a, qv::Expr* base, const std::string& path) {
  qv::Expr* x = base;
  std::size_t at = 0;
  while (at < path.size()) {
    if (path.compare(at, 2, "[]") == 0) {
      auto* zero = qv::node<qv::IntLit>(a);
      zero->Val = "0";
      auto* i = qv::node<qv::Index>(a);
      i->X = x;
      i->I = zero;
      x = i;
      at += 2;
      if (at < path.size() && path[at] == '.') ++at;
      continue;
    }
    const std::size_t end = path.find_first_of(".[", at);
    const std::string name = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // A "[" without its "]" gives an empty name and would leave at where it is, so the loop must
    // stop here; what was built so far is returned.
    if (name.empty()) break;
    x = selectOf(a, x, name);
    at = end == std::string::npos ? path.size() : end;
    if (at < path.size() && path[at] == '.') ++at;
  }
  return x;
}

// Empty segments are skipped: "a..b" gives the same as "a.b", and an empty path returns base
// unchanged.
qv::Expr* fieldExpr(qv::Arena& a, qv::Expr* base, const std::string& path) {
  qv::Expr* x = base;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t dot = path.find('.', at);
    const std::size_t end = dot == std::string::npos ? path.size() : dot;
    if (end > at) x = selectOf(a, x, path.substr(at, end - at));
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  return x;
}

// False also when s is null, t is no pointer, or the field's type cannot be found. A field that is
// itself a pointer is refused before its type is compared with the pointee.
bool inlineFieldAddr(const checker& c, const qv::Select* s, const typ& t) {
  if (s == nullptr || !t.ptr) return false;
  const std::optional<typ> vt = valueType(c, s);
  if (!vt || vt->ptr) return false;
  typ pointee = t;
  pointee.ptr = false;
  return same(*vt, pointee);
}

// Two passes: the first collects the steps from the outside in down to the name, the second
// applies them in reverse to the name's declared type. For (*p).f the dereference drops p's
// pointer mark, then the selection looks f up in the struct. A step that does not fit the type
// reached so far gives nullopt.
std::optional<typ> valueType(const checker& c, const qv::Expr* x, bool elems) {
  // Walked from the base outwards, so a long chain costs no stack.
  std::vector<const qv::Expr*> chain;
  while (x != nullptr && !qv::isa<qv::Name>(x)) {
    if (const auto* d = qv::dyn<const qv::Deref>(x)) {
      chain.push_back(x);
      x = d->X;
    } else if (const auto* s = qv::dyn<const qv::Select>(x)) {
      chain.push_back(x);
      x = s->X;
    } else if (const auto* i = qv::dyn<const qv::Index>(x); i != nullptr && elems) {
      chain.push_back(x);
      x = i->X;
    } else {
      return std::nullopt;
    }
  }
  const auto* n = qv::dyn<const qv::Name>(x);
  if (n == nullptr) return std::nullopt;
  auto v = c.st.vars.find(n->Name);
  if (v == c.st.vars.end()) return std::nullopt;
  typ t = v->second;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (qv::isa<qv::Deref>(*it)) {
      if (!t.ptr) return std::nullopt;
      t.ptr = false;
      continue;
    }
    if (qv::isa<qv::Index>(*it)) {
      if (t.ptr || t.elem == nullptr) return std::nullopt;
      t = *t.elem;
      continue;
    }
    const auto* s = qv::as<qv::Select>(*it);
    if (!t.named()) return std::nullopt;
    auto st = c.pkg.structs.find(t.name);
    if (st == c.pkg.structs.end()) return std::nullopt;
    const qv::Field* field = nullptr;
    for (const qv::Field& f : st->second->Fields) {
      if (f.Name == s->Name && f.Type != nullptr) {
        field = &f;
        break;
      }
    }
    if (field == nullptr) return std::nullopt;
    t = typOf(field->Type);
  }
  return t;
}

}  // namespace check
