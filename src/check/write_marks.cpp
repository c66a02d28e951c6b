#include "check/write_marks.h"

#include <cstddef>

#include "check/paths.h"
#include "check/preds.h"
#include "check/ptr_binds.h"
#include "check/resolve.h"

namespace check {

namespace {

// Marks a write through the current function's receiver or the parameter
// called root, of the part below what it points at ("" the whole); any
// other name marks nothing.
void markRoot(checker& c, const std::string& root, const std::string& part = {}) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr || root.empty()) return;
  if (f->Recv != nullptr && f->Recv->Name == root) {
    c.st.wroteRecv = true;
    c.st.wroteParts.insert({-1, part, false});
    return;
  }
  const int i = paramIndex(c, root);
  if (i < 0) return;
  if (c.st.wroteParams.empty()) c.st.wroteParams.assign(f->Params.size(), false);
  c.st.wroteParams[static_cast<std::size_t>(i)] = true;
  c.st.wroteParts.insert({i, part, false});
}

// The part of what the pointer root points at that a store into target
// writes: its fields and elements held by value; the whole when the store
// goes through another pointer, or root is not a pointer.
std::string partOf(checker& c, const qv::Expr* target, const std::string& root) {
  if (!pointerParam(c, root)) return {};
  const designation d = designate(c, target);
  return d.root == root ? d.path : std::string();
}

bool isPtr(const qv::Type* t) { return t != nullptr && t->Ptr; }

// Steps a write mark's path keeps: a call cycle that hands a pointer ever
// deeper on settles at marks of this length, each standing for every
// pointer at or below it.
constexpr std::size_t kMarkSteps = 8;

// The path cut after its first n steps (a field, with any element step
// after it), and whether it was cut.
std::pair<std::string, bool> cutPath(const std::string& path, std::size_t n) {
  std::size_t steps = 1;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '.') continue;
    if (steps == n) return {path.substr(0, i), true};
    ++steps;
  }
  return {path, false};
}

// A write through the caller's pointer at path below the receiver (-1) or
// the parameter param of the current function.
void markBelow(checker& c, int param, const std::string& path, bool under) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr || path.empty() || param < -1) return;
  if (param == -1 ? f->Recv == nullptr : static_cast<std::size_t>(param) >= f->Params.size()) return;
  auto [kept, cut] = cutPath(path, kMarkSteps);
  c.st.wroteBelow.insert({param, std::move(kept), under || cut});
}

// A write through the pointer x reaches the caller's storage it points
// into: the receiver or the parameter it came in through, and the
// caller's pointer below it that x was read from.
// part: what a store through x, the pointer parameter or receiver itself,
// writes below its pointee.
void markPointee(checker& c, const qv::Expr* x, bool under = false, const std::string& part = {}) {
  const auto* n = qv::dyn<const qv::Name>(x);
  for (const storage& s : pointeeOf(c, const_cast<qv::Expr*>(x)).items) {
    if (s.kind != storeKind::caller) continue;
    markRoot(c, s.root, n != nullptr && n->Name == s.root && s.path.empty() ? part : std::string());
    markBelow(c, s.param, s.path, under);
  }
}

}  // namespace

const qv::Summary& callSummary(const checker& c, const qv::Fn* fn) {
  const qv::Summary* done = c.pkg.runningSummary(fn);
  return done != nullptr ? *done : fn->sum();
}

void noteStore(checker& c, const qv::Expr* target) {
  const std::string root = rootName(target);
  // A pointer re-pointed writes through nothing.
  if (qv::isa<qv::Name>(target) && pointerParam(c, root)) return;
  const std::string part = partOf(c, target, root);
  markRoot(c, root, part);
  if (const qv::Expr* p = writtenPtr(target)) markPointee(c, p, false, part);
}

bool writesThrough(const checker& c, const qv::Fn* fn, int idx) {
  if (idx < 0) {
    if (fn->Recv == nullptr || !isPtr(fn->Recv->Type)) return false;
    return callSummary(c, fn).WroteRecv;
  }
  const auto i = static_cast<std::size_t>(idx);
  if (i >= fn->Params.size() || !isPtr(fn->Params[i].Type)) return false;
  const std::vector<bool>& w = callSummary(c, fn).WroteParams;
  return i < w.size() && w[i];
}

std::vector<std::string> writtenParts(const checker& c, const qv::Fn* fn, int idx) {
  std::vector<std::string> out;
  for (const qv::WroteAt& w : callSummary(c, fn).WroteParts) {
    if (w.Param != idx) continue;
    if (w.Path.empty()) return {std::string()};
    out.push_back(w.Path);
  }
  if (out.empty()) out.emplace_back();
  return out;
}

void noteCallWrites(checker& c, const qv::Fn* fn, const qv::Expr* recvPassed, const std::vector<qv::Expr*>& args) {
  if (c.st.curFn == nullptr || fn == nullptr || fn->Extern) return;
  if (recvPassed != nullptr && writesThrough(c, fn, -1)) markPointee(c, recvPassed);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (writesThrough(c, fn, static_cast<int>(i))) markPointee(c, args[i]);
  }
  for (const writtenAt& w : writtenBelow(c, fn, recvPassed, args)) markPointee(c, w.ptr, w.under);
}

std::vector<writtenAt> writtenBelow(checker& c, const qv::Fn* fn, const qv::Expr* recvPassed,
                                    const std::vector<qv::Expr*>& args) {
  std::vector<writtenAt> out;
  if (fn == nullptr || fn->Extern) return out;
  for (const qv::WroteAt& w : callSummary(c, fn).WroteBelow) {
    const qv::Expr* arg = nullptr;
    if (w.Param == -1) {
      arg = recvPassed;
    } else if (w.Param >= 0 && static_cast<std::size_t>(w.Param) < args.size()) {
      arg = args[static_cast<std::size_t>(w.Param)];
    }
    if (arg == nullptr) continue;
    out.push_back({followArg(c.arena, const_cast<qv::Expr*>(arg), w.Path), w.Under});
  }
  return out;
}

}  // namespace check
