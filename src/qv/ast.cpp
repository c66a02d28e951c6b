/*
 * Finds an expression's source position by switching on its kind, as Expr itself stores none.
 */
#include "qv/ast.h"

namespace qv {

qv::Pos exprPos(const Expr* e) {
  if (e == nullptr) return {};
  switch (e->kind) {
// Each node type declares its own Pos, so the cast must match the kind.
#define CASE(T) \
  case EK::T:   \
    return static_cast<const T*>(e)->Pos;
    CASE(NilLit)
    CASE(IntLit)
    CASE(BoolLit)
    CASE(StrLit)
    CASE(Name)
    CASE(Unary)
    CASE(Binary)
    CASE(Deref)
    CASE(Addr)
    CASE(Box)
    CASE(Zero)
    CASE(Convert)
    CASE(Freezed)
    CASE(TypeUse)
    CASE(TypeApp)
    CASE(SliceLit)
    CASE(MapLit)
    CASE(ChanOpen)
    CASE(Index)
    CASE(SliceExpr)
    CASE(Select)
    CASE(Call)
    CASE(MethCall)
    CASE(OrReturn)
#undef CASE
  }
  // A kind without a CASE above ends here, at the zero position.
  return {};
}

}  // namespace qv
