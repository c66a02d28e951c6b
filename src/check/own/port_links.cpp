#include "check/own/port_links.h"

#include <algorithm>

#include "check/iface_impls.h"
#include "check/let.h"
#include "check/own/port_owner.h"

namespace check::own {

namespace {

void addLink(checker& c, const qv::PortLink& l) {
  std::vector<qv::PortLink>& all = c.st.portLinks;
  if (std::find(all.begin(), all.end(), l) == all.end()) all.push_back(l);
}

// The callee and what it was given: the receiver (for a method of the
// package) and the arguments.
struct callAt {
  const qv::Fn* fn = nullptr;
  const qv::Expr* recv = nullptr;
  const std::vector<qv::Expr*>* args = nullptr;

  // The expression passed for keep index i.
  const qv::Expr* at(int i) const {
    if (fn->Recv != nullptr) {
      if (i == 0) return recv;
      --i;
    }
    return args != nullptr && i >= 0 && static_cast<std::size_t>(i) < args->size() ? (*args)[i] : nullptr;
  }
};

callAt callOf(const checker& c, const qv::Expr* x) {
  callAt out;
  if (const auto* k = qv::dyn<const qv::Call>(x)) {
    out.args = &k->Args;
  } else if (const auto* m = qv::dyn<const qv::MethCall>(x)) {
    out.args = &m->Args;
    if (importedFn(c, m) == nullptr) out.recv = m->Recv != nullptr ? m->Recv : m->X;
  } else {
    return {};
  }
  out.fn = resultFn(c, x);
  return out;
}

// The owner of the port the call returns at path (empty for the result
// itself) when its callee links one there to a channel it was given.
std::optional<std::string> linkedBy(const checker& c, const callAt& call, const std::string& path) {
  if (call.fn == nullptr || call.fn->sum().PortLinks.empty()) return std::nullopt;
  const std::vector<qv::PortLink> links = call.fn->sum().PortLinks;
  std::optional<std::string> out;
  for (const qv::PortLink& l : links) {
    if (l.To != -1 || l.Path != path) continue;
    const qv::Expr* ch = call.at(l.Chan);
    if (ch == nullptr) continue;
    std::string label = chanArgOwner(c, ch);
    // Some return gives a port of a call's or of the caller's there: the
    // worse of the two, unless the channel is one of this body's.
    if (l.Mixed && !label.starts_with("c:") && !undecided(label)) label = "q";
    out = out ? joinOwner(*out, label) : label;
  }
  return out;
}

}  // namespace

std::string chanArgOwner(const checker& c, const qv::Expr* x) {
  if (const auto* n = qv::dyn<const qv::Name>(x)) {
    auto v = c.st.vars.find(n->Name);
    if (v != c.st.vars.end() && v->second.ptr && v->second.name == "chan" && keepIndex(c, "p:" + n->Name)) {
      return "b:" + n->Name;
    }
  }
  return chanOwner(c, x);
}

std::optional<std::string> callLinkOwner(checker& c, const qv::Expr* x) {
  std::string path;
  const qv::Expr* at = x;
  for (;;) {
    if (const auto* s = qv::dyn<const qv::Select>(at)) {
      path = "." + std::string(s->Name) + path;
      at = s->X;
    } else if (const auto* i = qv::dyn<const qv::Index>(at)) {
      path = "[]" + path;
      at = i->X;
    } else if (const auto* o = qv::dyn<const qv::OrReturn>(at)) {
      at = o->X;
    } else {
      break;
    }
  }
  const callAt call = callOf(c, at);
  if (const auto* m = qv::dyn<const qv::MethCall>(at); m != nullptr && !m->Iface.empty()) {
    // Through an interface: the worst of what each method it may run
    // links there. Where one of them links nothing, a port of a call's
    // may be the one, as where some return of one callee gives it.
    std::optional<std::string> out;
    bool mixed = false;
    for (const qv::Fn* f : ifaceCallees(c, m)) {
      const std::optional<std::string> label = linkedBy(c, callAt{f, m->X, call.args}, path);
      if (!label) {
        mixed = true;
      } else {
        out = out ? joinOwner(*out, *label) : *label;
      }
    }
    if (out && mixed && !out->starts_with("c:") && !undecided(*out)) out = "q";
    return out;
  }
  return linkedBy(c, call, path);
}

void noteStoredLink(checker& c, const std::string& path, const std::string& label) {
  if (!label.starts_with("b:")) return;
  const std::size_t cut = path.find_first_of(".[");
  if (cut == std::string::npos) return;
  const std::optional<std::size_t> to = keepIndex(c, "p:" + path.substr(0, cut));
  const std::optional<std::size_t> chan = keepIndex(c, label);
  if (!to || !chan || !placeOfPath(c, path).indirect) return;
  addLink(c, qv::PortLink{static_cast<int>(*chan), static_cast<int>(*to), path.substr(cut), false});
}

void noteRetLink(checker& c, const std::string& path, const std::string& label) {
  if (label.empty()) return;
  if (label.starts_with("b:")) {
    if (const std::optional<std::size_t> chan = keepIndex(c, label)) {
      addLink(c, qv::PortLink{static_cast<int>(*chan), -1, path, false});
      return;
    }
  }
  c.st.retOther.insert(path);
}

std::vector<qv::PortLink> bodyLinks(const checker& c) {
  std::vector<qv::PortLink> out = c.st.portLinks;
  for (qv::PortLink& l : out) l.Mixed = l.To == -1 && c.st.retOther.contains(l.Path);
  return out;
}

void linkArgs(checker& c, qv::Pos pos, const qv::Fn* fn, qv::Expr* recv, const std::vector<qv::Expr*>& args) {
  if (fn->sum().PortLinks.empty()) return;
  const std::vector<qv::PortLink> links = fn->sum().PortLinks;
  const callAt call{fn, recv, &args};
  for (const qv::PortLink& l : links) {
    if (l.To < 0) continue;
    const qv::Expr* into = call.at(l.To);
    const qv::Expr* ch = call.at(l.Chan);
    if (into == nullptr || ch == nullptr) continue;
    const std::string label = chanArgOwner(c, ch);
    // A store into a place without a key goes where nothing is known.
    const portAt k = portKey(c, into);
    const std::string key = k.ok ? k.key + l.Path : std::string();
    const bool indirect = !k.ok || k.indirect || placeOfPath(c, key).indirect;
    if (badLink(c, pos, label, indirect, k.ok ? k.depth : 0)) continue;
    if (indirect) markKeptOwner(c, label);
    if (k.ok) noteOwner(c, pos, key, label);
  }
}

}  // namespace check::own
