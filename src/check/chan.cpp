/*
 * Checks channel creation and the send and receive calls on a channel. chanMeth settles the
 * receiver's address, lets chanState look at the channel's state, then hands over to send or
 * receive by name. A send checks its argument under a hold, adapts it to the element type, gives
 * up a guard it carries and ends in sentResult; a receive ends in receiveValue. A value that is
 * not ok stops the steps after it.
 */
#include "check/chan.h"

#include "check/args.h"
#include "check/field_owners.h"
#include "check/generics.h"
#include "check/own/alts.h"
#include "check/own/empty.h"
#include "check/own/ownership.h"
#include "check/own/port_events.h"
#include "check/own/port_meth.h"
#include "check/own/slots.h"
#include "check/preds.h"
#include "check/threads.h"

namespace check {

val chanOpen(checker& c, qv::ChanOpen* x) {
  if (x->Type == nullptr) {
    c.error(x->Pos, "chan attend 1 type");
    return {};
  }
  if (auto e = checkValueType(c, x->Type)) {
    c.report(std::move(*e));
    return {};
  }
  if (x->N == nullptr) {
    c.error(x->Pos, "chan : 0 arguments, attendu 1");
    return {};
  }
  // A value-and-error pair is let through here so that it gets its own message below instead of a
  // type mismatch.
  const val n = exprOrPair(c, x->N);
  if (!n.ok) return {};
  if (n.pair) {
    c.error(qv::exprPos(x->N), "or return attendu");
    return {};
  }
  if (!isInt(n.t)) {
    c.error(qv::exprPos(x->N), "chan : attendu int");
    return {};
  }
  val v;
  v.t = typOf(x->Type);
  v.ok = true;
  return v;
}

qv::Type* errorType(checker& c, qv::Pos pos) {
  qv::Type* t = c.arena.make<qv::Type>();
  t->Name = "error";
  t->Pos = pos;
  return t;
}

namespace {

// The moved, empty or frozen channel a method is called on. True when the
// call stops here.
bool chanState(checker& c, qv::MethCall* x) {
  const slot g = own::guardPath(c, x->X);
  // A moved channel is reported but the call goes on, so the argument and result are still
  // checked; only a frozen one ends it.
  if (own::vacantChan(c, x->X) || (g.ok && own::altVacant(c, g.path))) {
    c.error(x->Pos, "garde déplacée");
    return false;
  }
  if (!g.ok || !own::frozenThrough(c, g.path)) return false;
  c.error(x->Pos, "freeze");
  checkEach(c, x->Args);
  return true;
}

// The argument of send, checked while the channel is held.
val heldArg(checker& c, qv::MethCall* x, qv::Expr* arg) {
  const std::string held = hold(c, x->X);
  const val v = exprOrPair(c, arg);
  if (held.empty()) return v;
  // Holds are counted: at 2 the entry drops to 1 and stays, at 1 it reaches 0 and goes. It is
  // looked up afresh because checking the argument may have changed the map.
  auto it = c.st.holds.find(held);
  if (it != c.st.holds.end() && --it->second < 1) c.st.holds.erase(it);
  return v;
}

val send(checker& c, qv::MethCall* x, const typ& elem) {
  own::noteIncomingUse(c, x->X);
  if (x->Args.size() != 1) {
    c.error(x->Pos, "send : %d arguments, attendu 1", x->Args.size());
    checkEach(c, x->Args);
    return {};
  }
  qv::Expr* arg = x->Args[0];
  // From here on a.x stands for the argument, since adapting may have put another expression in
  // its place.
  const adapted a = sentValue(c, x, arg, heldArg(c, x, arg), elem);
  if (!a.v.ok) return {};
  // A guard sent leaves the sender.
  if (copiedGuard(c, elem)) {
    if (own::chanFieldDead(c, a.x, elem)) c.error(qv::exprPos(a.x), "garde déplacée");
    own::noteIncomingFields(c, a.x, elem);
    // The channel's place and the links are settled while the argument still holds its guard;
    // consume must come last.
    const own::chanAt at = own::chanPlace(c, x->X);
    own::sendLinked(c, qv::exprPos(a.x), a.x, x->X, at.depth, at.undetermined);
    own::consume(c, a.x);
  }
  return sentResult(c, x, a.x, elem);
}

val receive(checker& c, qv::MethCall* x, const typ& elem) {
  own::noteIncomingUse(c, x->X);
  if (copiedGuard(c, elem)) own::recvLinked(c, x->Pos, x, x->X);
  return receiveValue(c, x, elem);
}

}  // namespace

adapted sentValue(checker& c, qv::MethCall* x, qv::Expr* arg, const val& v, const typ& elem) {
  if (!v.ok) return {};
  if (v.pair) {
    c.error(qv::exprPos(arg), "or return attendu");
    return {};
  }
  adapted a = adapt(c, arg, v, elem);
  // The adapted expression is stored even when it does not fit, so the tree and the result agree.
  if (!x->Args.empty()) x->Args[0] = a.x;
  if (!a.v.ok) return {};
  if (!a.fits) {
    c.error(qv::exprPos(arg), "send : %s, attendu %s", String(a.v.t), String(elem));
    return {};
  }
  return a;
}

val sentResult(checker& c, qv::MethCall* x, qv::Expr* value, const typ& elem) {
  own::portSend(c, x->Pos, x->X, value, elem);
  x->Type = errorType(c, x->Pos);
  val r;
  r.t.name = "error";
  r.ok = true;
  return r;
}

val receiveValue(checker& c, qv::MethCall* x, const typ& elem) {
  if (!x->Args.empty()) {
    c.error(x->Pos, "receive : %d arguments, attendu 0", x->Args.size());
    checkEach(c, x->Args);
    return {};
  }
  x->Type = ast(c.arena, elem);
  x->Err = true;
  val r;
  r.t = elem;
  r.pair = true;
  r.ok = true;
  // A received guard belongs to no variable yet, so it gets a temporary's life; other elements
  // keep the default.
  if (copiedGuard(c, elem)) r.life = tempGuardLife(c);
  return r;
}

val chanMeth(checker& c, qv::MethCall* x, bool, const val& recv) {
  if (recv.t.ptr) {
    x->Recv = x->X;
  } else if (!recv.lvalue) {
    c.error(x->Pos, "pas d'adresse");
    checkEach(c, x->Args);
    return {};
  } else {
    // An addressable channel value is passed by address, and its variable is noted as addressed
    // just as for a written address.
    auto* a = qv::node<qv::Addr>(c.arena);
    a->X = x->X;
    a->Pos = x->Pos;
    x->Recv = a;
    noteAddressed(c, x->X);
  }
  x->TypeName = "chan";
  const typ elem = recv.t.args[0];
  // The state comes before the name: an unknown method on a frozen channel reports the freeze, not
  // the name.
  if (chanState(c, x)) return {};
  if (x->Name == "send") return send(c, x, elem);
  if (x->Name == "receive") return receive(c, x, elem);
  c.error(x->Pos, "%s n'est pas une méthode de %s", x->Name, String(recv.t));
  checkEach(c, x->Args);
  return {};
}

}  // namespace check
