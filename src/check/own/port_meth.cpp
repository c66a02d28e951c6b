#include "check/own/port_meth.h"

#include <limits>

#include "check/args.h"
#include "check/chan.h"
#include "check/own/least.h"
#include "check/own/slots.h"
#include "check/preds.h"

namespace check::own {

namespace {

val notAMethod(checker& c, qv::MethCall* x, const val& recv) {
  c.error(x->Pos, "%s n'est pas une méthode de %s", x->Name, String(recv.t));
  checkEach(c, x->Args);
  return {};
}

// A guard sent through a port moves into the port's channel.
void moveSent(checker& c, qv::MethCall* x, qv::Expr* a, const typ& elem) {
  if (chanFieldDead(c, a, elem)) c.error(qv::exprPos(a), "garde déplacée");
  noteIncomingFields(c, a, elem);
  if (portLinked(c, x->X)) {
    const chanAt at = chanPlace(c, x->X);
    moveLinked(c, qv::exprPos(a), a, at.depth, at.undetermined, "");
  } else {
    // No channel to follow: every port linked to a channel in a is refused.
    moveLinked(c, qv::exprPos(a), a, std::numeric_limits<int>::max(), false, "");
  }
  consume(c, a);
}

}  // namespace

bool portTyp(const typ& t) {
  return t.named() && !t.ptr && !t.iface && t.args.size() == 1 && (t.name == "entree" || t.name == "sortie");
}

val portMeth(checker& c, qv::MethCall* x, bool, const val& recv) {
  x->Recv = x->X;
  x->TypeName = recv.t.name;
  const typ elem = recv.t.args[0];
  // The port's channel frozen: whatever the method's name would give.
  if (x->Name == "send" || x->Name == "receive") {
    const std::string owner = sourceOwner(c, x->X);
    if (owner.starts_with("c:") && frozenPath(c, owner.substr(2))) {
      c.error(x->Pos, "freeze");
      return {};
    }
  }

  if (x->Name == "send") {
    if (recv.t.name != "entree") return notAMethod(c, x, recv);
    if (x->Args.size() != 1) {
      c.error(x->Pos, "send : %d arguments, attendu 1", x->Args.size());
      checkEach(c, x->Args);
      return {};
    }
    qv::Expr* arg = x->Args[0];
    const adapted a = sentValue(c, x, arg, expr(c, arg), elem);
    if (!a.v.ok) return {};
    if (copiedGuard(c, elem)) moveSent(c, x, a.x, elem);
    return sentResult(c, x, a.x, elem);
  }
  if (x->Name == "receive") {
    if (recv.t.name != "sortie") return notAMethod(c, x, recv);
    return receiveValue(c, x, elem);
  }
  return notAMethod(c, x, recv);
}

}  // namespace check::own
