#include "check/own/ret_cands.h"

#include <algorithm>
#include <map>

#include "check/let.h"
#include "check/ptr_binds.h"
#include "check/own/cands.h"
#include "check/own/paths.h"
#include "check/own/slots.h"

namespace check::own {

namespace {

// A key no variable can have, for working out what one source designates.
constexpr const char* scratchKey = "~ret";

bool slotBound(const ptrBind& b) { return !b.slot.empty() && !b.chanBorrow; }

void addAll(ptrCands& u, const ptrCands& cs) {
  if (cs.wide) {
    u.wide = true;
    u.slots.clear();
    return;
  }
  for (const std::string& s : cs.slots) addCand(u, s);
}

qv::Expr* noAddr(qv::Expr* x) {
  while (auto* a = qv::dyn<qv::Addr>(x)) x = a->X;
  return x;
}

// Sources followed through nested calls for one result, so that calls with
// several returns nested in each other stay linear.
constexpr int designateBudget = 64;

bool isCall(const qv::Expr* x) { return qv::isa<qv::Call>(x) || qv::isa<qv::MethCall>(x); }

// Adds the slot a pointer result taken from source s designates, as the
// binding of the last return's source is made; nothing when not known. A
// source that is itself a call designates what any of its returns does;
// past the budget, anything.
void designate(checker& c, qv::Expr* s, const val& v, ptrCands& u, int& budget) {
  if (isCall(s)) {
    for (qv::Expr* r : returnedSrcs(c, s)) {
      if (--budget < 0) {
        u.wide = true;
        u.slots.clear();
        return;
      }
      designate(c, r, v, u, budget);
    }
    return;
  }
  if (auto* a = qv::dyn<qv::Addr>(s)) {
    if (const slot p = ptrSlot(a->X); p.ok) addCand(u, p.path);
    return;
  }
  // A variable held by value: the call was given, and returns, its address.
  if (const auto* n = qv::dyn<qv::Name>(s)) {
    if (auto t = c.st.vars.find(n->Name); t != c.st.vars.end() && !t->second.ptr) {
      addCand(u, n->Name);
      return;
    }
  }
  if (auto* sel = qv::dyn<qv::Select>(s); sel != nullptr && inlineFieldAddr(c, sel, v.t)) {
    if (const slot g = guardPath(c, sel); g.ok) addCand(u, g.path);
    return;
  }
  // A pointer stored at s: what copying it would bind.
  copyBind(c, scratchKey, s);
  if (auto b = c.st.binds.find(scratchKey); b != c.st.binds.end() && slotBound(b->second)) {
    addCand(u, b->second.slot);
  } else if (const ptrCands* cs = c.st.cands.get(scratchKey)) {
    addAll(u, *cs);
  }
  c.st.binds.erase(scratchKey);
  dropCands(c, scratchKey);
}

// Replaces key's binding by the candidates u, unless u names only the slot
// key is bound to.
void install(checker& c, const std::string& key, ptrCands u) {
  if (!u.wide && u.slots.empty()) return;
  auto b = c.st.binds.find(key);
  const bool bound = b != c.st.binds.end() && slotBound(b->second);
  if (bound) addCand(u, b->second.slot);
  if (bound && !u.wide && u.slots.size() == 1) return;
  if (bound) c.st.binds.erase(b);
  c.st.cands.insert_or_assign(key, std::move(u));
}

}  // namespace

void resultCands(checker& c, const std::string& key, qv::Expr* x, const val& v) {
  if (c.st.curFn == nullptr || key.empty()) return;
  const std::vector<qv::Expr*> srcs = returnedSrcs(c, x);
  if (srcs.empty() || (srcs.size() == 1 && returnedSrc(c, x) != nullptr && !isCall(srcs[0]))) return;
  ptrCands u;
  int budget = designateBudget;
  for (qv::Expr* s : srcs) designate(c, s, v, u, budget);
  install(c, key, std::move(u));
}

std::vector<std::string> copySources(checker& c, const qv::Expr* x) {
  std::vector<std::string> out;
  for (const copiedAt& r : valueResults(c, x)) {
    const slot p = guardPath(c, noAddr(r.x));
    if (!p.ok) continue;
    const std::string at = joinSlot(p.path, r.path);
    if (std::find(out.begin(), out.end(), at) == out.end()) out.push_back(at);
  }
  return out;
}

void copyResultCands(checker& c, const std::string& dst, const qv::Expr* x) {
  if (c.st.curFn == nullptr || dst.empty()) return;
  const std::vector<std::string> srcs = copySources(c, x);
  if (srcs.size() < 2) return;
  // What each pointer under the result may designate, by its path below it.
  std::map<std::string, ptrCands> rel;
  const strMap<ptrBind>& binds = c.st.binds;
  const candTable& cands = c.st.cands;
  for (const std::string& src : srcs) {
    if (auto b = binds.find(src); b != binds.end() && b->second.slot != src && slotBound(b->second)) {
      addCand(rel[""], b->second.slot);
    }
    const std::string under = src + ".";
    for (auto it = binds.lower_bound(under); it != binds.end() && it->first.starts_with(under); ++it) {
      if (slotBound(it->second)) addCand(rel[it->first.substr(src.size())], it->second.slot);
    }
    if (const ptrCands* cs = cands.get(src)) addAll(rel[""], *cs);
    for (const std::string& below : {src + ".", src + "["}) {
      cands.eachUnder(below, [&](const std::string& k, const ptrCands& cs) { addAll(rel[k.substr(src.size())], cs); });
    }
  }
  for (auto& [r, cs] : rel) install(c, dst + r, std::move(cs));
}

bool resultSpent(checker& c, qv::Expr* x) {
  for (qv::Expr* s : returnedSrcs(c, x)) {
    if (const slot p = pointeePath(c, s); p.ok && spentPath(c, p.path)) return true;
  }
  return false;
}

}  // namespace check::own
