#include "check/own/slots.h"

#include "check/flow.h"
#include "check/let.h"
#include "check/ptr_binds.h"
#include "check/own/least.h"
#include "check/own/retarget_join.h"

namespace check::own {

namespace {

// The re-point counts of the path and of its prefixes cut at ".".
int reseatSum(const checker& c, const std::string& path) {
  if (c.st.reseats.empty()) return 0;
  int sum = 0;
  std::string p = path;
  for (;;) {
    if (auto it = c.st.reseats.find(p); it != c.st.reseats.end()) sum += it->second;
    const std::size_t dot = p.rfind('.');
    if (dot == std::string::npos || dot == 0) return sum;
    p.resize(dot);
  }
}

}  // namespace

int guardAt(const checker& c, const std::string& path) {
  // Without re-pointed pointers no state goes stale, so the raw state is read.
  if (path.empty()) return 0;
  auto it = c.st.guardState.find(path);
  return it == c.st.guardState.end() ? 0 : it->second;
}

void setGuard(checker& c, const std::string& path, int state) {
  if (path.empty()) return;
  c.st.guardState[path] = state;
  c.st.stateStamp[path] = reseatSum(c, path);
}

void forgetSlot(checker& c, const std::string& path) {
  if (path.empty()) return;
  c.st.guardState.erase(path);
  c.st.stateStamp.erase(path);
}

void reopenSlot(checker& c, const std::string& path) {
  if (path.empty() || c.st.guardState.empty()) return;
  const int s = guardAt(c, path);
  if (s == stateSpent || s == stateEmpty || (s == stateMaybeSpent && !frozenViaStorage(c, path))) {
    forgetSlot(c, path);
  }
}

std::optional<std::string> parentSlot(const std::string& path) {
  if (path.size() > 2 && path.ends_with("[]")) return path.substr(0, path.size() - 2);
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return path.substr(0, dot);
}

bool frozenChain(const checker& c, const std::string& path) {
  for (std::optional<std::string> p = path; p; p = parentSlot(*p)) {
    if (guardAt(c, *p) == stateFrozen) return true;
  }
  return false;
}

bool frozenViaStorage(const checker& c, const std::string& path) {
  if (path.empty() || c.st.frozenStorage.empty()) return false;
  for (std::optional<std::string> p = path; p; p = parentSlot(*p)) {
    auto id = c.st.storageOf.find(*p);
    if (id == c.st.storageOf.end()) continue;
    auto f = c.st.frozenStorage.find(id->second);
    if (f != c.st.frozenStorage.end() && f->second) return true;
  }
  return false;
}

bool frozenPath(const checker& c, const std::string& path) {
  for (std::optional<std::string> p = path; p; p = parentSlot(*p)) {
    if (guardAt(c, *p) == stateFrozen || frozenViaStorage(c, *p)) return true;
  }
  return false;
}

bool sourceFrozen(checker& c, const qv::Expr* x) {
  if (x == nullptr) return false;
  if (qv::isa<qv::Freezed>(x)) return true;
  if (slot g = guardPath(c, x); g.ok && frozenPath(c, chase(c, g.path))) return true;
  const std::string root = exprRoot(x);
  return !root.empty() && guardAt(c, root) == stateFrozen;
}

slot guardPath(checker& c, const qv::Expr* x) {
  // Literals, calls and pointer targets get their paths once pointers and
  // literals are tracked; until then they have none, and a dereference is
  // named by its pointer.
  if (x == nullptr) return {};
  switch (x->kind) {
    case qv::EK::Name: return {qv::as<qv::Name>(x)->Name, true};
    case qv::EK::Select: {
      const auto* s = qv::as<qv::Select>(x);
      slot base = guardPath(c, s->X);
      if (!base.ok) return {};
      base.path += '.';  // the base's own string grows: a chain costs its length once
      base.path += s->Name;
      return base;
    }
    case qv::EK::Index: {
      slot base = guardPath(c, qv::as<qv::Index>(x)->X);
      if (!base.ok) return {};
      base.path += "[]";
      return base;
    }
    case qv::EK::SliceExpr: {
      const auto* s = qv::as<qv::SliceExpr>(x);
      if (s->Str) return {};
      return guardPath(c, s->X);
    }
    case qv::EK::Freezed: return guardPath(c, qv::as<qv::Freezed>(x)->X);
    case qv::EK::Deref: return ptrSlot(qv::as<qv::Deref>(x)->X);
    default: return {};
  }
}

slot slotPath(checker& c, const qv::Expr* x) {
  slot g = guardPath(c, x);
  if (g.ok) return g;
  return ptrSlot(x);
}

std::map<std::string, int> joinGuard(const std::map<std::string, int>& a, const std::map<std::string, int>& b) {
  auto joined = [](int x, int y) {
    if (x == y) return x;
    if (x == 0 && (y == stateEmpty || y == stateFrozen)) return y;
    if (y == 0 && (x == stateEmpty || x == stateFrozen)) return x;
    return stateMaybeSpent;
  };
  std::map<std::string, int> out;
  auto put = [&out](const std::string& path, int s) {
    if (s != 0) out[path] = s;
  };
  for (const auto& [path, s] : a) {
    auto it = b.find(path);
    put(path, joined(s, it == b.end() ? 0 : it->second));
  }
  for (const auto& [path, s] : b) {
    if (!a.contains(path)) put(path, joined(0, s));
  }
  return out;
}

void inLoop(checker& c, const std::function<void()>& body) {
  // Every name in scope before the body is an outer name inside it.
  std::map<std::string, bool> names = c.st.outerNames.value_or(std::map<std::string, bool>{});
  for (const auto& [name, t] : c.st.vars) names[name] = true;
  std::optional<std::map<std::string, bool>> saved = std::move(c.st.outerNames);
  c.st.outerNames = std::move(names);
  const flowTables pre = saveFlow(c);
  body();
  const flowTables post = takeFlow(c);
  installFlow(c, joinLoop(pre, post));
  keepArmRetargets(c, pre.retargets, post.retargets);
  c.st.outerNames = std::move(saved);
}

}  // namespace check::own
