#include "check/write_marks.h"

#include "check/paths.h"
#include "check/preds.h"
#include "check/resolve.h"

namespace check {

namespace {

// Marks a write through the current function's receiver or the parameter
// called root; any other name marks nothing.
void markRoot(checker& c, const std::string& root) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr || root.empty()) return;
  if (f->Recv != nullptr && f->Recv->Name == root) {
    c.st.wroteRecv = true;
    return;
  }
  const int i = paramIndex(f, root);
  if (i < 0) return;
  if (c.st.wroteParams.empty()) c.st.wroteParams.assign(f->Params.size(), false);
  c.st.wroteParams[static_cast<std::size_t>(i)] = true;
}

bool isPtr(const qv::Type* t) { return t != nullptr && t->Ptr; }

// A write through the pointer x reaches the caller's storage it points
// into: the receiver or the parameter it came in through.
void markPointee(checker& c, const qv::Expr* x) {
  for (const storage& s : pointeeOf(c, const_cast<qv::Expr*>(x)).items) {
    if (s.kind == storeKind::caller) markRoot(c, s.root);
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
  markRoot(c, root);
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

void noteCallWrites(checker& c, const qv::Fn* fn, const qv::Expr* recvPassed, const std::vector<qv::Expr*>& args) {
  if (c.st.curFn == nullptr || fn == nullptr || fn->Extern) return;
  if (recvPassed != nullptr && writesThrough(c, fn, -1)) markPointee(c, recvPassed);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (writesThrough(c, fn, static_cast<int>(i))) markPointee(c, args[i]);
  }
}

}  // namespace check
