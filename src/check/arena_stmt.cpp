#include "check/arena_stmt.h"

#include <vector>

#include "check/body.h"
#include "check/preds.h"
#include "check/stmt.h"

namespace check {

namespace {

void eraseUnder(std::map<std::string, ptrBind>& m, const std::string& prefix) {
  for (auto it = m.lower_bound(prefix); it != m.end() && it->first.starts_with(prefix);) it = m.erase(it);
}

void eraseUnder(std::map<std::string, int>& m, const std::string& prefix) {
  for (auto it = m.lower_bound(prefix); it != m.end() && it->first.starts_with(prefix);) it = m.erase(it);
}

}  // namespace

bool arena(checker& c, qv::ArenaStmt* a) {
  const std::string name = a->Name;
  if (c.st.vars.contains(name) || outer(c, name)) {
    c.error(a->Pos, "%s : surcharge de nom", name);
    blockResult r = blockStmts(c, a->Body, true);
    a->Body = std::move(r.kept);
    return r.terminates;
  }
  pushDepth(c);
  const int depth = c.st.blockDepth;
  c.st.branchDepths.push_back(depth);
  int life = -1;  // the thread form's storage is the caller's
  if (!a->Thread) {
    life = ++c.lastLife;
    c.lifeDepth[life] = depth;
    if (a->Shared) c.sharedLife[life] = true;
  }
  typ t;
  t.name = "arena";
  c.st.vars[name] = t;
  c.st.declDepth[name] = depth;
  tag(c, name, life, -1);
  c.st.arenaFrames.push_back(arenaFrame{name, life, depth});
  stmtsResult r = stmts(c, a->Body);
  a->Body = std::move(r.kept);
  c.st.arenaFrames.pop_back();
  popDepth(c, true);
  return r.terminates;
}

void carry(checker& c, const std::string& name, const val& seq, const typ& elem) {
  if (!refers(c, elem)) return;
  if (seq.life != 0) {
    tag(c, name, seq.life, seq.aref);
    return;
  }
  if (seq.local) c.st.localVars[name] = true;
}

void drop(checker& c, int depth) {
  std::vector<std::string> names;
  for (const auto& [name, d] : c.st.declDepth) {
    if (d == depth) names.push_back(name);
  }
  fnState& st = c.st;
  for (const std::string& name : names) {
    st.vars.erase(name);
    st.declDepth.erase(name);
    st.localVars.erase(name);
    st.places.erase(name);
    st.binds.erase(name);
    st.binds.erase(name + "[]");
    st.flows.erase(name);
    st.elemAliases.erase(name + "[]");
    eraseUnder(st.binds, name + ".");
    eraseUnder(st.binds, name + "[].");
    eraseUnder(st.flows, name + ".");
  }
}

bool held(checker& c, qv::Pos pos, const val& v) {
  if (v.life <= 0 || !refers(c, v.t)) return false;
  if (v.t.named() && v.t.iface && !v.t.ptr) {
    c.error(pos, "l'interface ne sort pas");
  } else if (v.t.key) {
    c.error(pos, "la map ne sort pas");
  } else {
    c.error(pos, "la tranche ne sort pas");
  }
  return true;
}

}  // namespace check
