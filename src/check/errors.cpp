#include "check/errors.h"

#include "check/preds.h"

namespace check {

// Placeholders until error results are checked.
val orReturn(checker&, qv::OrReturn*) { return {}; }
val builtinError(checker&, qv::Call*) { return {}; }
void ignored(checker&, qv::Pos, const val&) {}

bool returnsError(const checker& c) {
  const qv::Fn* f = c.st.curFn;
  if (f == nullptr) return false;
  if (f->Err) return true;
  const qv::Type* r = f->Result;
  return r != nullptr && !r->Ptr && r->Elem == nullptr && r->Key == nullptr && r->Name == "error";
}

}  // namespace check
