// The package checking driver: names, declaration passes, the body pass
// with one record per file, and the call-summary fixed point.
#include <pthread.h>

#include <functional>
#include <set>

#include "check/body.h"
#include "check/call_cycles.h"
#include "check/check.h"
#include "check/checker.h"
#include "check/decls.h"
#include "check/foreign.h"
#include "check/generics.h"
#include "check/names.h"
#include "check/own/guards.h"
#include "check/sinks.h"
#include "msg/msg.h"

namespace check {

namespace {

constexpr int maxSummaryRounds = 64;

// Bodies nest calls to on-demand checks and expressions as deep as the
// source goes: the checker runs on a thread whose stack is large enough.
constexpr std::size_t kCheckStack = std::size_t{1} << 30;

void runDeep(const std::function<void()>& op) {
  pthread_attr_t attr;
  pthread_t th;
  bool started = pthread_attr_init(&attr) == 0 && pthread_attr_setstacksize(&attr, kCheckStack) == 0;
  auto body = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  started = started && pthread_create(&th, &attr, body, const_cast<std::function<void()>*>(&op)) == 0;
  pthread_attr_destroy(&attr);
  if (!started) {
    op();  // no thread to be had: the caller's stack it is
    return;
  }
  pthread_join(th, nullptr);
}

// Only searched, never walked.
using nameSet = strHashSet;

void report(errList& out, const std::string& path, qv::Pos p, std::string m) {
  out.push_back(diagAt(path, p, std::move(m)));
}

bool take(errList& out, const std::string& path, const std::string& name, qv::Pos pos, nameSet& names) {
  if (reserved(name)) {
    report(out, path, pos, msg::Fmt("%s est un type", name));
    return false;
  }
  if (!names.insert(name).second) {
    report(out, path, pos, msg::Fmt("%s est déjà déclaré", name));
    return false;
  }
  return true;
}

bool rejectMe(errList& out, const std::string& path, const std::string& name, qv::Pos pos, nameSet& names) {
  if (name != "me") return false;
  if (names.contains("me")) {
    report(out, path, pos, msg::Fmt("%s est déjà déclaré", "me"));
  } else {
    report(out, path, pos, msg::Fmt("%s : surcharge de nom", "me"));
    names.insert("me");
  }
  return true;
}

void append(errList& out, errList&& more) {
  for (qv::Error& e : more) out.push_back(std::move(e));
}

// The struct a receiver's written type names, or null.
qv::Struct* recvStruct(const pkgTables& t, const qv::Fn* fn) {
  if (fn->Recv == nullptr || fn->Recv->Type == nullptr) return nullptr;
  auto it = t.structs.find(fn->Recv->Type->Name);
  return it != t.structs.end() ? it->second : nullptr;
}

void registerMethod(pkgTables& t, errList& out, const std::string& path, qv::Fn* fn, nameSet& names) {
  if (qv::Struct* s = recvStruct(t, fn); s != nullptr && !s->Params.empty()) {
    fn->Template = true;
    recvRule r = templateRecv(*fn, t.structs);
    if (!r.text.empty()) {
      report(out, path, r.pos, std::move(r.text));
      return;
    }
  }
  if (rejectMe(out, path, fn->Name, fn->Pos, names)) return;
  if (reserved(fn->Name)) {
    report(out, path, fn->Pos, msg::Fmt("%s est un type", fn->Name));
    return;
  }
  if (names.contains(fn->Name)) {
    report(out, path, fn->Pos, msg::Fmt("%s : surcharge de nom", fn->Name));
    return;
  }
  if (qv::Struct* s = recvStruct(t, fn); s != nullptr) {
    strMap<qv::Fn*>& table = t.methods[s->Name];
    t.methodAdds.push_back(s->Name);
    t.methodAddsByName[fn->Name].push_back(s->Name);
    if (!table.emplace(fn->Name, fn).second) {
      report(out, path, fn->Pos, msg::Fmt("%s est déjà déclaré", fn->Name));
      return;
    }
    t.methodNames.insert(fn->Name);
    return;
  }
  append(out, checkSig(path, *fn, t.structs, t.ifaces));
}

void registerFunc(pkgTables& t, errList& out, const std::string& path, qv::Fn* fn, nameSet& names) {
  if (!fn->TParams.empty()) fn->Template = true;
  if (rejectMe(out, path, fn->Name, fn->Pos, names)) return;
  if (!fn->Params.empty() && fn->Params[0].Name == "me") {
    const qv::Type* pt = fn->Params[0].Type;
    if (pt != nullptr && t.structs.contains(pt->Name)) {
      report(out, path, fn->Params[0].Pos, msg::Fmt("le receveur s'écrit (me T) avant le nom"));
    }
  }
  if (t.methodNames.contains(fn->Name)) {
    report(out, path, fn->Pos, msg::Fmt("%s : surcharge de nom", fn->Name));
    return;
  }
  if (!take(out, path, fn->Name, fn->Pos, names)) return;
  t.funcs[fn->Name] = fn;
}

// Sets the interface marks of a canonical function's written signature
// types now, so that comparing signatures never depends on whether a body
// that marks them has been checked yet. Faults are reported later.
void markSig(const pkgTables& t, qv::Fn* fn) {
  static const std::string none;
  if (fn->Recv != nullptr && fn->Recv->Type != nullptr) checkType(none, fn->Recv->Type, true, t.structs, t.ifaces);
  for (qv::Param& p : fn->Params) {
    if (p.Type != nullptr) checkType(none, p.Type, true, t.structs, t.ifaces);
  }
  if (fn->Result != nullptr) checkType(none, fn->Result, true, t.structs, t.ifaces);
}

struct bodiesResult {
  errList errors;
  bool usedImpls = false;
};

bodiesResult checkBodies(pkgTables& t, qv::Arena& arena, const std::vector<qv::File*>& files, bool rerun,
                         bool clearDone) {
  bodiesResult out;
  ++t.pass;
  for (qv::File* f : files) {
    checker c(t, arena, f->Path);
    c.warns = std::move(f->Warns);
    c.rerun = rerun;
    // Functions appended meanwhile (instances) wait for the next run.
    const std::size_t n = f->Decls.size();
    for (std::size_t i = 0; i < n; ++i) {
      qv::Fn* fn = f->Decls[i];
      if (!canonical(t, fn)) continue;
      if (fn->Extern) {
        append(c.errors, checkSig(c.curPath, *fn, t.structs, t.ifaces));
        prepare(c, fn);
        continue;
      }
      if (clearDone) {
        if (auto cy = t.cycleOf.find(fn); cy != t.cycleOf.end()) {
          // The whole cycle at the turn of its first function, once.
          for (qv::Fn* m : t.cycles[cy->second]) {
            if (t.logOf(m)->pass == t.pass) continue;
            m->Done = false;
            checkBody(c, m);
          }
          continue;
        }
        if (leaveAlone(c, fn)) continue;
        fn->Done = false;
      }
      checkBody(c, fn);
    }
    f->Warns = std::move(c.warns);
    append(out.errors, std::move(c.errors));
    out.usedImpls = out.usedImpls || c.usedImpls;
  }
  return out;
}

// The methods-disagree message, in either language.
bool disagreement(const qv::Error& e) {
  return e.Msg == "les méthodes ne s'accordent pas" || e.Msg == "the methods do not agree";
}

std::string repeatKey(const qv::Error& e) {
  std::string k = e.Path;
  k += '\0';
  k += std::to_string(e.Line);
  k += '\0';
  k += std::to_string(e.Col);
  k += '\0';
  k += e.Msg;
  return k;
}

errList dropRepeat(errList&& list) {
  strSet seen;
  errList out;
  out.reserve(list.size());
  for (qv::Error& e : list) {
    if (seen.insert(repeatKey(e)).second) out.push_back(std::move(e));
  }
  return out;
}

// Whether e lies in the body of a function of a call cycle: the last
// function of its file declared at or before its line.
bool inCycleBody(const pkgTables& t, const std::vector<qv::File*>& files, const qv::Error& e) {
  for (const qv::File* f : files) {
    if (f->Path != e.Path) continue;
    const qv::Fn* at = nullptr;
    for (const qv::Fn* fn : f->Decls) {
      if (fn->Pos.Line <= e.Line && (at == nullptr || fn->Pos.Line > at->Pos.Line)) at = fn;
    }
    return at != nullptr && t.cycleOf.contains(at);
  }
  return false;
}

}  // namespace

namespace {

bool holdsName(const pkgTables& t, const qv::Fn* fn) {
  if (fn->Recv == nullptr) {
    auto it = t.funcs.find(fn->Name);
    return it != t.funcs.end() && it->second == fn;
  }
  if (fn->Recv->Type == nullptr) return false;
  auto m = t.methods.find(fn->Recv->Type->Name);
  if (m == t.methods.end()) return false;
  auto it = m->second.find(fn->Name);
  return it != m->second.end() && it->second == fn;
}

}  // namespace

bool canonical(const pkgTables& t, qv::Fn* fn) {
  if (!fn->Canonical) fn->Canonical = holdsName(t, fn);
  return fn->Canonical;
}

bool IsExported(std::string_view name) { return !name.empty() && name[0] >= 'A' && name[0] <= 'Z'; }

msg::Err Check(qv::Arena& arena, const std::vector<qv::File*>& files) {
  msg::Err out;
  runDeep([&] { out = checkPkg(arena, files, nullptr); });
  return out;
}

msg::Err CheckImports(qv::Arena& arena, const std::vector<qv::File*>& files, const ImportContext& ctx) {
  msg::Err out;
  runDeep([&] { out = checkPkg(arena, files, &ctx); });
  return out;
}

msg::Err checkPkg(qv::Arena& arena, const std::vector<qv::File*>& files, const ImportContext* ctx) {
  const typePool parts;  // before the tables, which hold types, so it outlives them
  pkgTables t;
  if (ctx != nullptr) seeImports(t, arena, *ctx);
  nameSet names;
  std::size_t declared = t.pkgNames.size();
  for (const qv::File* f : files) declared += f->Ifaces.size() + f->Structs.size() + f->Decls.size();
  names.reserve(declared);
  for (const auto& [n, _] : t.pkgNames) names.insert(n);
  errList errs;

  for (qv::File* f : files) {
    for (qv::Iface* it : f->Ifaces) {
      if (rejectMe(errs, f->Path, it->Name, it->Pos, names) || !take(errs, f->Path, it->Name, it->Pos, names)) {
        continue;
      }
      t.ifaces[it->Name] = it;
      append(errs, checkIface(f->Path, *it));
    }
    for (qv::Struct* s : f->Structs) {
      if (rejectMe(errs, f->Path, s->Name, s->Pos, names) || !take(errs, f->Path, s->Name, s->Pos, names)) {
        continue;
      }
      t.structs[s->Name] = s;
    }
  }
  own::markGuards(t.structs);

  for (qv::File* f : files) {
    for (qv::Fn* fn : f->Decls) {
      // A load checked again starts from its own tables.
      fn->Canonical = false;
      fn->Version = 0;
      fn->Log = -1;
      if (fn->Recv != nullptr) {
        registerMethod(t, errs, f->Path, fn, names);
      } else {
        registerFunc(t, errs, f->Path, fn, names);
      }
    }
  }

  for (qv::File* f : files) {
    for (qv::Struct* s : f->Structs) {
      auto it = t.structs.find(s->Name);
      if (it == t.structs.end() || it->second != s || s->Params.empty()) continue;
      append(errs, checkTemplateFields(f->Path, *s, t.structs, t.ifaces, t.pkgNames));
    }
  }

  // Only the declaration that won a name stands for it: a refused
  // duplicate in a later file must not take its file's place.
  for (qv::File* f : files) {
    for (qv::Struct* s : f->Structs) {
      if (auto it = t.structs.find(s->Name); it != t.structs.end() && it->second == s) t.declFile[s->Name] = f;
    }
    for (qv::Fn* fn : f->Decls) {
      fn->Done = false;
      t.fnPath.emplace(fn, &f->Path);
      if (!canonical(t, fn)) continue;
      if (fn->Recv == nullptr) t.declFile[fn->Name] = f;
      markSig(t, fn);
    }
  }

  if (!files.empty()) {
    checker d(t, arena, files[0]->Path);
    groundStructs(d);
    checkCycles(d.errors, t.structs, t.declFile);
    satisfyTemplates(d);
    groundIfaces(d, files);
    groundSigs(d, files);
    for (qv::File* f : files) {
      for (qv::Struct* s : f->Structs) {
        auto it = t.structs.find(s->Name);
        if (it == t.structs.end() || it->second != s || !s->Params.empty() || !s->Mangle.empty()) continue;
        append(errs, checkFields(f->Path, *s, t.structs, t.ifaces));
      }
    }
    checkTemplates(d, files);
    append(errs, std::move(d.errors));
    for (qv::Error& w : d.warns) files[0]->Warns.push_back(std::move(w));
  }

  // What the bodies of a call cycle report is that of the last pass: an
  // earlier pass read summaries the cycle had not settled yet, every body
  // that reported something is checked in every pass (it is never left
  // alone), and a cycle is checked again whole. Outside cycles, a report
  // stands once made: the first pass rewrites parts of the tree, and a
  // later pass may not find again what it found.
  strSet standing;
  for (const qv::Error& e : errs) standing.insert(repeatKey(e));
  bodiesResult first = checkBodies(t, arena, files, false, false);
  strSet lastPass;
  for (const qv::Error& e : first.errors) lastPass.insert(repeatKey(e));
  append(errs, std::move(first.errors));

  bool converged = false;
  for (int r = 0;; ++r) {
    bool changed = false;
    for (qv::File* f : files) {
      for (qv::Fn* fn : f->Decls) {
        if (fn->Extern || !canonical(t, fn)) continue;
        for (std::size_t i = 0; i < fn->sum().SinkUses.size(); ++i) {
          const qv::SinkUse use = fn->sum().SinkUses[i];
          if (composeSinkUse(arena, fn, use.Callee, use.Map, use.Own, use.Exact)) {
            changed = true;
            t.composed(fn);
          }
        }
      }
    }
    // Summaries read while a cycle of calls was being checked settle over
    // the later runs, whatever order the files came in.
    for (qv::File* f : files) {
      for (qv::Fn* fn : f->Decls) {
        if (changed) break;
        if (!fn->Extern && canonical(t, fn) && stale(t, fn)) changed = true;
      }
    }
    if (!changed && !(r == 0 && first.usedImpls)) {
      converged = true;
      break;
    }
    if (r + 1 == maxSummaryRounds) break;
    std::erase_if(errs, disagreement);
    // The warnings of earlier runs are kept: the first run cut the
    // unreachable statements out of the tree, so later runs cannot find
    // them again. Repeats are dropped at the end.
    openCycles(t, files);
    errList again = checkBodies(t, arena, files, true, true).errors;
    lastPass.clear();
    for (const qv::Error& e : again) lastPass.insert(repeatKey(e));
    append(errs, std::move(again));
  }
  if (t.pass > 1 && !t.cycleOf.empty()) {
    std::erase_if(errs, [&](const qv::Error& e) {
      const std::string k = repeatKey(e);
      return !standing.contains(k) && !lastPass.contains(k) && inCycleBody(t, files, e);
    });
  }
  if (!converged) {
    errs.push_back(diagAt(files[0]->Path, qv::Pos{0, 0},
                          msg::Fmt("le résumé des appels ne converge pas en %d itérations", maxSummaryRounds)));
  }

  for (qv::File* f : files) f->Warns = dropRepeat(std::move(f->Warns));
  if (errs.empty()) return nullptr;
  std::vector<msg::Err> joined;
  for (qv::Error& e : dropRepeat(std::move(errs))) joined.push_back(std::make_shared<qv::Error>(std::move(e)));
  return msg::Join(std::move(joined));
}

}  // namespace check
