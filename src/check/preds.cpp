/*
 * Classifies checker types and finds the current function's parameters. Most type tests first
 * require the key, element and pointer marks to be clear, so a pointer to int is no int. The
 * parameter tests read the function and table that enterFn stores, so it must run before a body's
 * names are looked up.
 */
#include "check/preds.h"

#include "check/foreign.h"

namespace check {

bool isInt(const typ& t) { return !t.key && !t.elem && !t.ptr && t.name == "int"; }
bool isBool(const typ& t) { return !t.key && !t.elem && !t.ptr && t.name == "bool"; }
bool isError(const typ& t) { return !t.key && !t.elem && !t.ptr && !t.iface && t.name == "error"; }

bool isParam(const checker& c, const typ& t) {
  if (t.key || t.elem || t.ptr || t.iface || !t.args.empty()) return false;
  return c.paramBounds && c.paramBounds->contains(t.name);
}

bool isGuardTyp(const checker& c, const typ& t) {
  if (t.key || t.elem || t.iface || scalar(t)) return false;
  if (t.name == "chan" && t.args.size() == 1 && !t.ptr) return true;
  return guardMark(c.pkg, t.name).has_value();
}

bool copiedGuard(const checker& c, const typ& t) { return isGuardTyp(c, t) && !t.ptr; }

bool isStruct(const checker& c, const typ& t) { return valueStruct(c, t) != nullptr; }

const qv::Struct* valueStruct(const checker& c, const typ& t) {
  if (t.key || t.elem || t.ptr || t.iface || scalar(t)) return nullptr;
  auto it = c.pkg.structs.find(t.name);
  return it == c.pkg.structs.end() ? nullptr : it->second;
}

bool anyStruct(const checker& c, const typ& t) { return isStruct(c, t) || foreignStruct(t); }

bool aggregate(const typ& t) { return t.key || t.elem; }

bool pointerParam(const checker& c, const std::string& name) { return pointerParamSlot(c, name) != -3; }

int pointerParamSlot(const checker& c, std::string_view name) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr) return -3;
  // The receiver is matched first: one held by value answers -3 at once, without a look at the
  // parameters.
  if (f->Recv != nullptr && f->Recv->Name == name) return f->Recv->Type != nullptr && f->Recv->Type->Ptr ? -2 : -3;
  const int i = paramIndex(c, name);
  if (i < 0) return -3;
  const qv::Type* t = f->Params[static_cast<std::size_t>(i)].Type;
  return t != nullptr && t->Ptr ? i : -3;
}

// A short list is read through faster than a table is asked.
constexpr std::size_t kParamTableFrom = 8;

void enterFn(fnState& st, qv::Fn* fn) {
  st.curFn = fn;
  // paramIndex uses a table whenever there is one, so a table left from the previous function
  // would give wrong indexes.
  st.paramNos.reset();
  // Eight parameters are still read through; nine get a table.
  if (fn == nullptr || fn->Params.size() <= kParamTableFrom) return;
  auto nos = std::make_shared<strHashMap<int>>();
  for (std::size_t i = 0; i < fn->Params.size(); ++i) nos->emplace(fn->Params[i].Name, static_cast<int>(i));
  st.paramNos = std::move(nos);
}

int paramInTable(const strHashMap<int>& nos, std::string_view name) {
  auto it = nos.find(name);
  return it == nos.end() ? -1 : it->second;
}

// Only the outermost expression left under the peeled layers counts, so a field read from a call's
// result is not callish.
bool isCallish(const qv::Expr* x) {
  while (const auto* o = qv::dyn<const qv::OrReturn>(x)) x = o->X;
  return qv::isa<qv::Call>(x) || qv::isa<qv::MethCall>(x);
}

}  // namespace check
