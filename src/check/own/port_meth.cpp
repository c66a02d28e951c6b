#include "check/own/port_meth.h"

#include <limits>

#include "check/args.h"
#include "check/chan.h"
#include "check/own/empty.h"
#include "check/own/ownership.h"
#include "check/own/port_events.h"
#include "check/own/port_walk.h"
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
    sendLinked(c, qv::exprPos(a), a, x->X, at.depth, at.undetermined);
  } else {
    // No channel to follow: every port linked to a channel in a is refused.
    moveLinked(c, qv::exprPos(a), a, std::numeric_limits<int>::max(), false, "");
  }
  consume(c, a);
}

}  // namespace

val portMeth(checker& c, qv::MethCall* x, bool, const val& recv) {
  x->Recv = x->X;
  x->TypeName = c.arena.intern(recv.t.name);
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
    const adapted a = sentValue(c, x, arg, exprOrPair(c, arg), elem);
    if (!a.v.ok) return {};
    if (copiedGuard(c, elem)) moveSent(c, x, a.x, elem);
    return sentResult(c, x, a.x, elem);
  }
  if (x->Name == "receive") {
    if (recv.t.name != "sortie") return notAMethod(c, x, recv);
    if (x->Args.empty() && copiedGuard(c, elem)) recvLinked(c, x->Pos, x, x->X);
    return receiveValue(c, x, elem);
  }
  return notAMethod(c, x, recv);
}

void portSend(checker& c, qv::Pos pos, qv::Expr* ch, qv::Expr* v, const typ& t) {
  if (!portTyp(t) && !holdsPort(c, t)) return;
  // A send through an unlinked port reaches no channel.
  if (!portLinked(c, ch)) return;
  const chanAt at = chanPlace(c, ch);
  // Sent into a channel of unknown place, or through a port that came from
  // elsewhere: the caller's ports go where it cannot follow them.
  bool away = at.undetermined;
  const typ ct = exprTyp(c, ch);
  const bool viaPort = ct.name == "entree" || ct.name == "sortie";
  if (!away && viaPort) {
    const std::string owner = sourceOwner(c, ch);
    away = !owner.empty() && !owner.starts_with("c:");
  }
  eachPort(c, v, [&](const std::string& label) {
    if (label.starts_with("b:") || label.starts_with("p:")) {
      if (away) markKeptOwner(c, label);
      return;
    }
    if (label.empty()) return;
    // Received from one of the caller's channels and sent into another:
    // the caller knows both, and judges the pair at the call.
    if (label.starts_with("r:") && away && viaPort && noteRelay(c, label, sourceOwner(c, ch))) return;
    bool allowed = false;
    if (!undecided(label) && !at.undetermined) {
      if (callPort(label)) {
        allowed = true;
      } else if (label.starts_with("c:")) {
        auto d = c.st.declDepth.find(label.substr(2));
        allowed = d != c.st.declDepth.end() && d->second <= at.depth;
      }
    }
    if (!allowed) c.error(pos, "le pointeur ne sort pas");
  }, t);
}

bool portLinked(checker& c, qv::Expr* x) {
  if (callRoot(x)) return true;
  if (auto* a = qv::dyn<qv::Addr>(x)) return portLinked(c, a->X);
  const typ t = exprTyp(c, x);
  if ((t.name == "chan" && t.args.size() == 1 && !t.ptr && t.named() && !t.iface) ||
      (t.ptr && t.name == "chan")) {
    return true;
  }
  if (const portAt k = portKey(c, x); k.ok) {
    const ownerAt o = lookupOwner(c, k.key);
    if (!o.found || o.label.empty()) return false;
  }
  return true;
}

chanAt chanPlace(checker& c, qv::Expr* x) {
  if (auto* a = qv::dyn<qv::Addr>(x)) x = a->X;
  if (const auto* n = qv::dyn<qv::Name>(x)) {
    auto v = c.st.vars.find(n->Name);
    if (v != c.st.vars.end() && v->second.ptr && v->second.name == "chan") return {0, true};
    // A port sends into the channel it is linked to: a local one lives at
    // its own depth, which may be outside the port's block. One that came
    // in through the receiver or a parameter, or from a call, or that is
    // linked differently on different paths, sends into a channel whose
    // place is not known here.
    if (v != c.st.vars.end() && portTyp(v->second)) {
      if (const portAt k = portKey(c, x); k.ok) {
        const std::string label = lookupOwner(c, k.key).label;
        if (label.starts_with("c:")) {
          if (auto d = c.st.declDepth.find(label.substr(2)); d != c.st.declDepth.end()) return {d->second, false};
        }
        if (!label.empty()) return {0, true};
      }
    }
    auto d = c.st.declDepth.find(n->Name);
    return {d != c.st.declDepth.end() ? d->second : c.st.blockDepth, false};
  }
  const portAt k = portKey(c, x);
  const typ t = exprTyp(c, x);
  if (t.name == "entree" || t.name == "sortie") {
    if (!k.ok) return {0, true};
    const ownerAt o = lookupOwner(c, k.key);
    if (!o.found || o.label.empty()) return {k.depth, false};
    if (o.label.starts_with("c:")) {
      if (auto d = c.st.declDepth.find(o.label.substr(2)); d != c.st.declDepth.end()) return {d->second, false};
    }
    return {0, true};
  }
  if (k.ok) return {k.depth, k.indirect};
  return {0, true};
}

}  // namespace check::own
