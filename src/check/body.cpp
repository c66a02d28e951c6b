#include "check/body.h"

#include <memory>
#include <optional>
#include <set>
#include <tuple>

#include "check/decls.h"
#include "check/generics.h"
#include "check/iface_impls.h"
#include "check/own/exits.h"
#include "check/own/guards.h"
#include "check/own/ownership.h"
#include "check/own/port_links.h"
#include "check/own/retarget_join.h"
#include "check/preds.h"
#include "check/stmt.h"
#include "msg/msg.h"

namespace check {

namespace {

// Clears the parts of fn's summary that every check of its body finds
// again. SinkUses and ChanRetargets accumulate; Sinks and FieldSinks do
// on re-runs.
void clearSummary(const checker& c, qv::Fn* fn) {
  qv::Summary& s = fn->sum(c.arena);
  s.RetEscapes = s.RetRecv = s.RetSelf = s.RetCopy = false;
  s.RetPath.clear();
  s.RetParam = -1;
  s.RetSrcs.clear();
  s.RetWide = false;
  s.RetGuards.clear();
  s.RetFields.clear();
  s.RetOwners.clear();
  s.RetOwnersSeen = false;
  s.RetEmpty = false;
  if (!c.rerun) {
    s.Sinks.clear();
    s.FieldSinks.clear();
  }
  s.ChanCloses.clear();
  s.ChanUses.clear();
  s.ChanAlts.clear();
  s.ChanOps.clear();
  s.ErrSpends.clear();
}

// Everything a caller can read of a function's check.
auto summaryOf(const qv::Summary& f) {
  return std::tie(f.RetEscapes, f.RetRecv, f.RetSelf, f.RetCopy, f.RetPath, f.RetParam, f.RetSrcs, f.RetWide,
                  f.RetGuards, f.RetFields, f.RetOwners, f.RetOwnersSeen, f.Sinks, f.FieldSinks, f.SinkUses,
                  f.ChanCloses, f.ChanUses, f.ChanRetargets, f.ChanAlts, f.ChanOps, f.ErrSpends, f.RetEmpty,
                  f.PortKeep, f.PortRelays, f.PortLinks, f.WroteRecv, f.WroteParams, f.WroteBelow,
                  f.WroteParts, f.ReturnsFrozen, f.RetFrozenFrom);
}

auto summaryOf(const qv::Fn& fn) { return summaryOf(fn.sum()); }

auto returnOf(const qv::Summary& f) {
  return std::tie(f.RetEscapes, f.RetRecv, f.RetSelf, f.RetCopy, f.RetPath, f.RetParam, f.RetSrcs, f.RetWide);
}

}  // namespace

void checkBody(checker& c, qv::Fn* fn) {
  if (fn->Done) return;
  if (fn->Template && !c.inTemplate) return;
  // The body is mostly in the file being checked already: then the path
  // is neither saved nor set. Whatever sets it during the check puts it
  // back, so it is the same at the end either way.
  std::optional<std::string> saved;
  if (auto it = c.pkg.fnPath.find(fn); it != c.pkg.fnPath.end() && *it->second != c.curPath) {
    saved = std::move(c.curPath);
    c.curPath = *it->second;
  }
  // A reader of the summary while the body is checked sees a part of it;
  // a call to it reads the last complete one instead, or, before there is
  // one, nothing: the re-runs grow it from there.
  // (A body never checked before has an empty summary: nothing to copy.)
  const qv::Summary before = fn->Sum != nullptr ? *fn->Sum : qv::Summary{};
  if (std::vector<qv::Summary>& runs = c.pkg.running[fn]; c.pkg.logOf(fn) != nullptr) {
    runs.push_back(before);
  } else {
    runs.emplace_back();
  }
  const std::uint64_t versionBefore = c.pkg.versionOf(fn);
  c.pkg.bump(fn);
  const std::size_t errorsBefore = c.errors.size();
  const int lits = c.litSeq, lives = c.lastLife, binds = c.lastBindID;
  clearSummary(c, fn);
  // The last body's tables go, and fresh ones are made in their place.
  std::destroy_at(&c.st);
  std::construct_at(&c.st);
  if (c.inTemplate) {
    // The template's signature went through the generic rules; only the
    // guards that grounding brings in are new.
    std::set<const qv::Type*> seen;
    guardSig(c, fn, 0, seen);
    groundFn(c, fn);
    guardSig(c, fn, 1, seen);
  } else {
    groundFn(c, fn);
    for (qv::Error& e : checkSig(c.curPath, *fn, c.pkg.structs, c.pkg.ifaces)) c.errors.push_back(std::move(e));
  }
  prepare(c, fn);
  stmtsResult body = stmts(c, fn->Body);
  fn->Body = std::move(body.kept);
  own::joinExits(c);
  own::noteErrSpends(c);
  own::noteFinalMoves(c);
  own::noteOpens(c);
  own::noteGuardLive(c);
  own::noteRetargets(c);
  // The body's tables are not read again once its check is over (the next
  // check installs fresh ones, a nested one's caller puts its own back):
  // what the summary takes of them is moved.
  qv::Summary& sum = fn->sum(c.arena);
  sum.ChanOps = std::move(c.st.ops);
  sum.PortKeep = std::move(c.st.portKeep);
  sum.PortRelays = std::move(c.st.portRelays);
  sum.PortLinks = own::bodyLinks(c);
  sum.WroteRecv = c.st.wroteRecv;
  sum.WroteParams = std::move(c.st.wroteParams);
  sum.WroteBelow.assign(c.st.wroteBelow.begin(), c.st.wroteBelow.end());
  sum.WroteParts.assign(c.st.wroteParts.begin(), c.st.wroteParts.end());
  sum.ReturnsFrozen = c.st.returnsFrozen;
  sum.RetFrozenFrom = std::move(c.st.retFrozenFrom);
  if (fn->Result != nullptr && !body.terminates) c.error(fn->Pos, "il manque return");
  fn->Done = true;
  // Nested checks may have grown the table: look the entry up again.
  // A check of fn nested in one still under way (a cycle entered again)
  // leaves the newest complete summary for the outer one's readers.
  // The entry of a body no longer under way goes: the package keeps
  // no table per body it checked.
  if (auto r = c.pkg.running.find(fn); r != c.pkg.running.end()) {
    std::vector<qv::Summary>& runs = r->second;
    runs.pop_back();
    if (runs.empty()) {
      c.pkg.running.erase(r);
    } else {
      runs.back() = fn->sum();
    }
  }
  const bool moved = summaryOf(*fn) != summaryOf(before);
  if (moved && c.rerun && returnOf(fn->sum()) != returnOf(before)) ++c.pkg.returnMoves[fn];
  if (!moved) {
    fn->Version = versionBefore;
  } else {
    c.pkg.bump(fn);
  }
  pkgTables::bodyLog& log = c.pkg.newLog(fn);
  log.moved = moved;
  log.reads = std::move(c.st.reads);
  log.self = c.pkg.versionOf(fn);
  log.pass = c.pkg.pass;
  log.clean = c.errors.size() == errorsBefore;
  log.implLists = std::move(c.st.implLists);
  log.lits = c.litSeq - lits - c.st.nestedLits;
  log.lives = c.lastLife - lives - c.st.nestedLives;
  log.binds = c.lastBindID - binds - c.st.nestedBinds;
  if (saved) c.curPath = std::move(*saved);
}

bool leaveAlone(checker& c, const qv::Fn* fn) {
  const pkgTables::bodyLog* log = c.pkg.logOf(fn);
  if (log == nullptr || !log->clean || c.pkg.versionOf(fn) != log->self) return false;
  for (const auto& [callee, version] : log->reads) {
    if (c.pkg.versionOf(callee) != version) return false;
  }
  for (const auto& [iface, names] : log->implLists) {
    if (!sameNames(names, implementerNames(c.pkg, iface))) return false;
  }
  c.litSeq += log->lits;
  c.lastLife += log->lives;
  c.lastBindID += log->binds;
  return true;
}

void prepare(checker& c, qv::Fn* fn) {
  enterFn(c.st, fn);
  c.st.vars.clear();
  c.st.portKeep.assign((fn->Recv != nullptr ? 1 : 0) + fn->Params.size(), false);
  // Each step reads the parameter's written type, unchanged meanwhile: it
  // is made into a typ once. A parameter bound under its own name has that
  // typ in vars; one refused keeps what vars holds, if anything.
  // The guard place and the channels a receiver or parameter brings in.
  auto ownership = [&c](const qv::Param& p, bool bound, const typ& t) {
    if (bound) {
      own::bindGuard(c, p.Name, t);
    } else {
      own::bindGuard(c, p.Name);
    }
    own::noteChanParam(c, p.Name, p.Type, t);
    own::noteChanValue(c, p.Name, p.Type, t);
  };
  if (fn->Recv != nullptr) {
    const qv::Param& r = *fn->Recv;
    const typ t = typOf(r.Type);
    const bool bound = bind(c, r.Name, r.Pos, false, t);
    if (r.Type != nullptr && (r.Type->Ptr || sharesRefs(c, t))) tag(c, r.Name, -1, -2);
    ownership(r, bound, t);
  }
  for (std::size_t i = 0; i < fn->Params.size(); ++i) {
    const qv::Param& p = fn->Params[i];
    const typ t = typOf(p.Type);
    const bool bound = bind(c, p.Name, p.Pos, true, t);
    ownParam(c, p.Name, static_cast<int>(i), p.Type, t);
    ownership(p, bound, t);
  }
}

bool bind(checker& c, const std::string& name, qv::Pos pos, bool param, typ t) {
  if (c.st.vars.contains(name)) {
    c.error(pos, "%s est déjà déclaré", name);
    return false;
  }
  if (param && outer(c, name)) {
    c.error(pos, "%s : surcharge de nom", name);
    return false;
  }
  c.st.vars[name] = std::move(t);
  note(c, name);
  return true;
}

bool bindLoop(checker& c, const std::string& name, qv::Pos pos, typ t) {
  if (auto d = c.st.declDepth.find(name); d != c.st.declDepth.end() && d->second == c.st.blockDepth) {
    c.error(pos, "%s est déjà déclaré", name);
    return false;
  }
  if (c.st.vars.contains(name) || outer(c, name)) {
    c.error(pos, "%s : surcharge de nom", name);
    return false;
  }
  c.st.vars[name] = std::move(t);
  note(c, name);
  return true;
}

stmtsResult stmts(checker& c, const std::vector<qv::Stmt*>& in) {
  // A nested check of the function that owns the list (a recursive call
  // checked on demand) replaces the list itself: walk a copy of it.
  std::vector<qv::Stmt*> list = in;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!stmt(c, list[i])) continue;
    if (i + 1 < list.size()) c.warn(stmtPos(list[i + 1]), "code non exécuté");
    list.resize(i + 1);
    return {std::move(list), true};
  }
  return {std::move(list), false};
}

namespace {

void ensureChecked(checker& c, qv::Fn* fn) {
  if (fn->Extern || fn->Done || fn->Template || fn == c.st.curFn) return;
  if (!c.ensuring.insert(fn).second) return;
  const int lits = c.litSeq, lives = c.lastLife, binds = c.lastBindID;
  savedState saved = c.snap();
  const bool inTemplate = c.inTemplate;
  auto bounds = std::move(c.paramBounds);
  c.inTemplate = false;
  c.paramBounds.reset();
  checkBody(c, fn);
  c.inTemplate = inTemplate;
  c.paramBounds = std::move(bounds);
  c.restore(std::move(saved));
  c.ensuring.erase(fn);
  c.st.nestedLits += c.litSeq - lits;
  c.st.nestedLives += c.lastLife - lives;
  c.st.nestedBinds += c.lastBindID - binds;
}

}  // namespace

void ensure(checker& c, qv::Fn* fn) {
  if (fn == nullptr) return;
  ensureChecked(c, fn);
  c.st.reads.emplace_back(fn, c.pkg.versionOf(fn));
}

bool outer(const checker& c, const std::string& name) {
  if (c.paramBounds && c.paramBounds->contains(name)) return true;
  if (c.pkg.pkgNames.contains(name) || reserved(name)) return true;
  const std::size_t h = structTable::hashed(name);
  return c.pkg.structs.contains(name, h) || c.pkg.ifaces.contains(name, h) || c.pkg.funcs.contains(name, h) ||
         c.pkg.methodNames.contains(name);
}

void note(checker& c, const std::string& name) {
  fnState& st = c.st;
  st.declDepth[name] = st.blockDepth;
  if (st.blockDepth != 0 && !st.paramShadowed && st.curFn != nullptr &&
      ((st.curFn->Recv != nullptr && st.curFn->Recv->Name == name) || paramIndex(c, name) >= 0)) {
    st.paramShadowed = true;
  }
  if (!st.loopNotes.empty()) st.loopNotes.back().insert(name);
  if (st.blockDepth < 0) return;
  const auto d = static_cast<std::size_t>(st.blockDepth);
  if (st.declaredAt.size() <= d) st.declaredAt.resize(d + 1);
  st.declaredAt.mut(d).push_back(name);
}

qv::Pos stmtPos(const qv::Stmt* s) {
  if (s == nullptr) return {};
  switch (s->kind) {
    case qv::SK::Let: return qv::as<qv::Let>(s)->Pos;
    case qv::SK::Assign: return qv::as<qv::Assign>(s)->Pos;
    case qv::SK::ExprStmt: return qv::as<qv::ExprStmt>(s)->Pos;
    case qv::SK::Return: return qv::as<qv::Return>(s)->Pos;
    case qv::SK::IfStmt: return qv::as<qv::IfStmt>(s)->Pos;
    case qv::SK::ForStmt: return qv::as<qv::ForStmt>(s)->Pos;
    case qv::SK::ForIn: return qv::as<qv::ForIn>(s)->Pos;
    case qv::SK::SelectStmt: return qv::as<qv::SelectStmt>(s)->Pos;
    case qv::SK::ArenaStmt: return qv::as<qv::ArenaStmt>(s)->Pos;
    case qv::SK::ThreadStmt: return qv::as<qv::ThreadStmt>(s)->Pos;
    case qv::SK::DeferStmt: return qv::as<qv::DeferStmt>(s)->Pos;
  }
  return {};
}

}  // namespace check
