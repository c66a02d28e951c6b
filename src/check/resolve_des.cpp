// What a pointer designates for the mutable-pointer rule.
#include <string>
#include <vector>

#include "check/own/paths.h"
#include "check/paths.h"
#include "check/ptr_binds.h"
#include "check/resolve.h"

namespace check {

namespace {

// Through this many pointers a designation is built; past it the place is
// judged by its root, as when nothing traces it.
constexpr int kDesHops = 8;

bool ptrValued(const checker& c, const qv::Expr* x) {
  const std::optional<typ> t = valueType(c, x);
  return t && t->ptr;
}

std::string stepsOf(const std::vector<std::string>& rev) {
  std::string out;
  for (auto it = rev.rbegin(); it != rev.rend(); ++it) out += *it;
  return out;
}

designation pointeeAt(checker& c, const qv::Expr* x, int hops);

designation placeAt(checker& c, const qv::Expr* x, int hops) {
  std::vector<std::string> rev;  // the steps, outermost first
  while (x != nullptr) {
    switch (x->kind) {
      case qv::EK::Addr: x = qv::as<qv::Addr>(x)->X; break;
      case qv::EK::Select: {
        const auto* s = qv::as<qv::Select>(x);
        if (s->Ptr || ptrValued(c, s->X)) {
          designation d = pointeeAt(c, s->X, hops + 1);
          if (!d.ok()) return d;
          d.path += "." + std::string(s->Name) + stepsOf(rev);
          return d;
        }
        rev.push_back("." + std::string(s->Name));
        x = s->X;
        break;
      }
      case qv::EK::Index: {
        const auto* i = qv::as<qv::Index>(x);
        // A constant index as written; the element 0 a call's return path
        // is rebuilt with, without a position, stands for any element.
        const auto* n = qv::dyn<const qv::IntLit>(i->I);
        rev.push_back(n != nullptr && n->Pos.Line > 0 ? "[" + std::string(n->Val) + "]" : "[]");
        x = i->X;
        break;
      }
      case qv::EK::SliceExpr:
        // A window's elements are its slice's, at other indices.
        if (!rev.empty() && rev.back().starts_with("[")) rev.back() = "[]";
        x = qv::as<qv::SliceExpr>(x)->X;
        break;
      case qv::EK::Deref: {
        designation d = pointeeAt(c, qv::as<qv::Deref>(x)->X, hops + 1);
        if (d.ok()) d.path += stepsOf(rev);
        return d;
      }
      case qv::EK::Name: return {std::string(qv::as<qv::Name>(x)->Name), stepsOf(rev)};
      default: return {};
    }
  }
  return {};
}

designation pointeeAt(checker& c, const qv::Expr* x, int hops) {
  if (x == nullptr) return {};
  if (hops > kDesHops) return {rootName(x), {}};
  if (const auto* a = qv::dyn<const qv::Addr>(x)) return placeAt(c, a->X, hops);
  if (const std::string key = ptrKey(c, x); !key.empty()) {
    for (const heldPtr& h : c.st.binds.heldAt(key)) return {h.root, h.at};
  }
  if (const auto* n = qv::dyn<const qv::Name>(x)) return {std::string(n->Name), {}};
  if (const slot s = ptrSlot(x); s.ok) return untracedDes(own::chase(c, s.path));
  return {rootName(x), {}};
}

}  // namespace

designation designate(checker& c, const qv::Expr* x) { return placeAt(c, x, 0); }

designation pointeeDes(checker& c, const qv::Expr* x) { return pointeeAt(c, x, 0); }

designation untracedDes(const std::string& path) { return {"*" + path, {}}; }

}  // namespace check
