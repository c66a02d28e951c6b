#include "check/own/port_events.h"

#include <algorithm>

#include "check/ptr_binds.h"
#include "check/own/empty.h"
#include "check/own/ownership.h"
#include "check/own/pins.h"
#include "check/own/port_links.h"
#include "check/own/port_owner.h"
#include "check/own/port_walk.h"

namespace check::own {

namespace {

bool chanByValue(const typ& t) {
  return t.name == "chan" && t.args.size() == 1 && !t.ptr && t.named() && !t.iface;
}

// A port that may not go where its holder cannot follow it.
bool leaves(const std::string& label) { return undecided(label) || callPort(label) || label.starts_with("c:"); }

bool keptAt(const qv::Fn* fn, std::size_t i) {
  if (!fn->Done) return true;
  return i < fn->sum().PortKeep.size() && fn->sum().PortKeep[i];
}

}  // namespace

typ exprTyp(const checker& c, const qv::Expr* x) {
  if (x == nullptr) return {};
  switch (x->kind) {
    case qv::EK::Deref: return typOf(qv::as<qv::Deref>(x)->Type);
    case qv::EK::Index: return typOf(qv::as<qv::Index>(x)->Type);
    case qv::EK::MethCall: return typOf(qv::as<qv::MethCall>(x)->Type);
    case qv::EK::OrReturn: return typOf(qv::as<qv::OrReturn>(x)->Type);
    case qv::EK::Call: return typOf(qv::as<qv::Call>(x)->Type);
    case qv::EK::Select: return typOf(qv::as<qv::Select>(x)->Type);
    case qv::EK::ChanOpen: return typOf(qv::as<qv::ChanOpen>(x)->Type);
    case qv::EK::Name: {
      const auto* n = qv::as<qv::Name>(x);
      if (n->Type != nullptr) return typOf(n->Type);
      auto v = c.st.vars.find(n->Name);
      return v != c.st.vars.end() ? v->second : typ{};
    }
    default: return {};
  }
}

bool assignPort(checker& c, qv::Assign* a, qv::Expr* src, const typ& target, const typ& value) {
  if (!portTyp(target)) return false;
  if (chanByValue(value) && same(value.args[0], target.args[0])) {
    // A link: the port refers to the channel, which stays where it is.
    if (vacantChan(c, src)) {
      c.error(a->Pos, "garde déplacée");
      return true;
    }
    const std::string label = chanOwner(c, src);
    const portAt k = portKey(c, a->Target);
    const bool indirect = k.ok ? k.indirect : true;
    if (badLink(c, a->Pos, label, indirect, k.ok ? k.depth : 0)) return true;
    if (indirect) markKeptOwner(c, label);
    if (k.ok) noteOwner(c, a->Pos, k.key, label);
    markWrite(c, a->Target, a->Pos);
    return true;
  }
  if (!portTyp(value) || !same(value, target)) return false;
  carryPorts(c, a->Pos, a->Target, src, target);
  markWrite(c, a->Target, a->Pos);
  return true;
}

bool portLeave(checker& c, qv::Pos pos, qv::Expr* x, const typ& t) {
  if (!portTyp(t) && !holdsPort(c, t)) return false;
  bool reported = false;
  eachPortPath(c, x, [&](const std::string& label, const std::string& path) {
    if (reported) return;
    if (leaves(label)) {
      c.error(pos, "le pointeur ne sort pas");
      reported = true;
      return;
    }
    markKeptOwner(c, label);
    noteRetLink(c, path, label);
  }, t);
  return reported;
}

void moveLinked(checker& c, qv::Pos pos, qv::Expr* x, int depth, bool undetermined, const std::string& newName) {
  if (qv::isa<qv::Deref>(x)) {
    // Moved out through a pointer: the linked slots are not known.
    for (const auto& [key, label] : c.st.portOwner) {
      const bool some = label.starts_with("?|") && liveKey(c, key);
      if (!label.starts_with("c:") && !some) continue;
      c.error(pos, "le pointeur ne sort pas");
      return;
    }
    return;
  }
  const auto* n = qv::dyn<qv::Name>(x);
  if (n == nullptr || c.st.portOwner.empty()) return;
  auto v = c.st.vars.find(n->Name);
  if (v == c.st.vars.end() || !chanByValue(v->second)) return;
  const std::string label = "c:" + n->Name;
  // Ports linked to it on every path, and live ports that may be.
  std::vector<std::string> linked;
  for (const auto& [key, owner] : c.st.portOwner) {
    if (owner == label || (undecided(owner) && mayLink(owner, n->Name) && liveKey(c, key))) linked.push_back(key);
  }
  for (const std::string& key : linked) {
    const placeAt p = placeOfPath(c, key);
    if (p.indirect || (!undetermined && p.depth < depth)) {
      c.error(pos, "le pointeur ne sort pas");
      return;
    }
  }
  if (newName.empty()) return;
  for (const std::string& key : linked) {
    std::string& owner = c.st.portOwner[key];
    owner = renameLink(owner, n->Name, newName);
  }
}

void linkHome(checker& c, const qv::Expr* target, int& depth, bool& indirect, std::string& name) {
  const moveTo dest = moveDest(c, target);
  if (!dest.ok) return;
  const placeAt p = placeOfPath(c, dest.path);
  depth = dest.depth;
  indirect = p.indirect;
  if (dest.path.find_first_of(".[") == std::string::npos) name = dest.path;
}

namespace {

// The local channels of the body that x sends into or receives from: the
// channel variable x names, or the channels the port x is linked to.
std::vector<std::string> homesOf(checker& c, qv::Expr* x) {
  if (auto* a = qv::dyn<qv::Addr>(x)) x = a->X;
  if (const auto* n = qv::dyn<qv::Name>(x)) {
    auto v = c.st.vars.find(n->Name);
    if (v != c.st.vars.end() && chanByValue(v->second)) {
      if (!c.st.declDepth.contains(n->Name)) return {};
      return {n->Name};
    }
  }
  const typ t = exprTyp(c, x);
  if (t.name != "entree" && t.name != "sortie") return {};
  const portAt k = portKey(c, x);
  if (!k.ok) return {};
  std::vector<std::string> out = candsOf(lookupOwner(c, k.key).label).names;
  std::erase_if(out, [&c](const std::string& w) { return !c.st.declDepth.contains(w); });
  return out;
}

// The live port slots that may be linked to a channel held inside one of
// the homes: their label is undecided and names the home.
std::vector<std::string> heldIn(const checker& c, const std::vector<std::string>& homes) {
  std::vector<std::string> out;
  for (const auto& [key, owner] : c.st.portOwner) {
    if (!undecided(owner) || !liveKey(c, key)) continue;
    const std::string& label = owner;
    if (std::any_of(homes.begin(), homes.end(), [&](const std::string& h) { return mayLink(label, h); })) {
      out.push_back(key);
    }
  }
  return out;
}

}  // namespace

void sendLinked(checker& c, qv::Pos pos, qv::Expr* x, qv::Expr* ch, int depth, bool undetermined) {
  const int away = c.st.blockDepth + 1;
  const std::vector<std::string> home = undetermined ? std::vector<std::string>{} : homesOf(c, ch);
  const auto* n = qv::dyn<qv::Name>(x);
  if (home.size() != 1 || n == nullptr) {
    moveLinked(c, pos, x, undetermined ? away : std::max(depth, away), false, "");
    return;
  }
  // One named local home: the channel lives on inside it. Its ports are
  // then linked to a channel the home holds, which they name as an
  // undecided candidate: moving or releasing the home is judged for them,
  // and a port linked to the home itself is told apart.
  const std::size_t reports = c.errors.size();
  moveLinked(c, pos, x, depth, false, "");
  if (c.errors.size() != reports) return;
  const std::string label = "c:" + n->Name;
  for (auto& [key, owner] : c.st.portOwner) {
    if (owner == label) {
      owner = "?|" + home.front();
    } else if (undecided(owner) && mayLink(owner, n->Name) && liveKey(c, key)) {
      owner = renameLink(owner, n->Name, home.front());
    }
  }
}

void recvLinked(checker& c, qv::Pos pos, const qv::Expr* node, qv::Expr* from) {
  if (c.st.portOwner.empty()) return;
  const std::vector<std::string> homes = homesOf(c, from);
  if (homes.empty()) return;
  const std::vector<std::string> keys = heldIn(c, homes);
  if (keys.empty()) return;
  const bool into = node != nullptr && node == c.st.recvNode && !c.st.recvName.empty();
  bool refused = !into;
  for (const std::string& key : keys) {
    const placeAt p = placeOfPath(c, key);
    refused = refused || p.indirect || p.depth < c.st.blockDepth;
  }
  if (refused) {
    c.error(pos, "le pointeur ne sort pas");
    return;
  }
  for (const std::string& key : keys) {
    std::string& owner = c.st.portOwner[key];
    owner = joinOwner(owner, "c:" + c.st.recvName);
  }
}

namespace {

std::string argOwner(checker& c, const qv::Expr* x) {
  return chanByValue(exprTyp(c, x)) ? chanOwner(c, x) : sourceOwner(c, x);
}

// The callee sends on, through one argument's port, ports it received
// through another's: they may go only into a channel that ends no later
// than the one they came from, a local one declared at its depth or
// deeper. Between two ports of the caller's own caller the pair is
// handed on; from one of those into a local channel they go where they
// end first.
void relayArgs(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args) {
  if (!fn->Done) return;  // every argument counts as kept
  const std::vector<qv::PortRelay> relays = fn->sum().PortRelays;
  auto argAt = [&](int i) -> qv::Expr* {
    if (fn->Recv != nullptr) {
      if (i == 0) return recv;
      --i;
    }
    return i >= 0 && static_cast<std::size_t>(i) < args.size() ? args[i] : nullptr;
  };
  for (const qv::PortRelay& r : relays) {
    const qv::Expr* from = argAt(r.From);
    const qv::Expr* to = argAt(r.To);
    if (from == nullptr || to == nullptr) continue;
    const std::string lf = argOwner(c, from);
    const std::string lt = argOwner(c, to);
    // An unlinked port receives nothing, or sends into no channel.
    if (lf.empty() || lt.empty()) continue;
    if (lf.starts_with("p:") && noteRelay(c, lf, lt)) continue;
    // From a channel of the caller's into a local one, which ends first.
    if (lf.starts_with("p:") && lt.starts_with("c:") && c.st.declDepth.contains(lt.substr(2))) continue;
    if (lf.starts_with("c:") && lt.starts_with("c:")) {
      auto a = c.st.declDepth.find(lf.substr(2));
      auto b = c.st.declDepth.find(lt.substr(2));
      if (a != c.st.declDepth.end() && b != c.st.declDepth.end() && b->second >= a->second) continue;
    }
    c.error(pos, "le pointeur ne sort pas");
  }
}

}  // namespace

void portArgs(checker& c, qv::Pos pos, qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args) {
  if (fn == nullptr) return;
  relayArgs(c, pos, fn, recv, args);
  linkArgs(c, pos, fn, recv, args);
  if (c.st.inThreadCall) {
    if (recv != nullptr) passThread(c, pos, recv);
    for (qv::Expr* a : args) passThread(c, pos, a);
    return;
  }
  std::size_t first = 0;
  if (fn->Recv != nullptr) {
    first = 1;
    if (recv != nullptr) passPort(c, pos, recv, keptAt(fn, 0));
  }
  for (std::size_t i = 0; i < args.size(); ++i) passPort(c, pos, args[i], keptAt(fn, first + i));
}

void portIface(checker& c, qv::Pos pos, qv::Expr* recv, const std::vector<qv::Expr*>& args) {
  if (recv != nullptr) passPort(c, pos, recv, true);
  for (qv::Expr* a : args) passPort(c, pos, a, true);
}

void passPort(checker& c, qv::Pos pos, qv::Expr* x, bool keep) {
  // Most arguments neither are nor hold a port: asked once, before any
  // visitor is made.
  const typ t = exprTyp(c, x);
  if (x == nullptr || !portish(c, t)) return;
  eachPortOf(c, x, [&](const std::string& label) {
    if (label.empty() || !keep) return;
    if (leaves(label)) {
      c.error(pos, "le pointeur ne sort pas");
      return;
    }
    markKeptOwner(c, label);
  }, t);
}

void passThread(checker& c, qv::Pos pos, qv::Expr* x) {
  eachPort(c, x, [&](const std::string& label) {
    if (label.empty() || callPort(label) || label.starts_with("b:") || label.starts_with("p:")) return;
    if (label.starts_with("c:")) {
      const std::string v = label.substr(2);
      const int top = c.st.branchDepths.empty() ? 0 : c.st.branchDepths.back();
      auto d = c.st.declDepth.find(v);
      if (d != c.st.declDepth.end() && d->second <= top) {
        auto p = c.st.pins.find(v);
        if (p == c.st.pins.end()) {
          c.st.pins[v] = top;
        } else {
          p->second = std::min(p->second, top);
        }
        return;
      }
    }
    c.error(pos, "le pointeur ne sort pas");
  }, exprTyp(c, x));
}

void pinPortDefer(checker& c, qv::Expr* x) {
  if (x == nullptr) return;
  std::vector<std::string> chans;
  eachPort(c, x, [&](const std::string& label) {
    // A port linked on some paths pins every channel it may be linked to.
    const linkCands k = candsOf(label);
    chans.insert(chans.end(), k.names.begin(), k.names.end());
  }, exprTyp(c, x));
  for (const std::string& v : chans) {
    auto* n = qv::node<qv::Name>(c.arena);
    n->Name = c.arena.intern(v);
    n->Pos = qv::exprPos(x);
    noteDefer(c, n);
  }
}

}  // namespace check::own
