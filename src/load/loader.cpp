#include "load/loader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <set>

#include "load/errstream.h"
#include "load/fs.h"
#include "qv/error.h"
#include "qv/parse.h"

namespace load {
namespace {

bool hiddenName(std::string_view name) { return !name.empty() && name[0] == '.'; }

bool sourceName(std::string_view name) { return name.ends_with(".qv"); }

bool sidecarName(std::string_view name) {
  if (hiddenName(name)) return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext == ".c" || ext == ".cc" || ext == ".cpp" || ext == ".cxx";
}

// The sorted paths of the entries of dir that pass keep.
template <class Keep>
Paths listPaths(const std::string& dir, Keep keep) {
  Listing l = listDir(dir);
  if (l.err) return {{}, l.err};
  Paths out;
  for (const Entry& e : l.entries) {
    if (e.readable() && keep(e.name)) out.paths.push_back(joinPath(dir, e.name));
  }
  std::sort(out.paths.begin(), out.paths.end());
  return out;
}

msg::Err importErr(const impRef& r, std::string m) {
  return std::make_shared<qv::Error>(r.fpath, r.pos.Line, r.pos.Col, std::move(m));
}

// The refs of every import of the files, files in order and imports in
// order within a file.
std::vector<impRef> refsOf(const std::vector<qv::File*>& files) {
  std::vector<impRef> refs;
  for (const qv::File* f : files) {
    for (const qv::Import& im : f->Imports) refs.push_back({im.Name, im.Path, im.Pos, f->Path});
  }
  return refs;
}

// One imported package, once loaded and checked.
struct pkg {
  std::vector<qv::File*> files;
  check::strMap<qv::Fn*> exported;
  std::vector<std::string> sidecars;
};

// The state of one load, shared by every package it reaches.
struct loadState {
  qv::Arena& arena;
  std::map<std::string, pkg> cache;  // absolute directory -> its package
  std::set<std::string> inProgress;
  std::vector<qv::File*> files;  // accumulated, in load order
  std::vector<std::string> sidecars;
};

void addImport(check::ImportContext& ctx, const impRef& r, const pkg& p, const std::string& absDir) {
  ctx.Names[r.name] = true;
  ctx.Funcs[r.name] = p.exported;
  ctx.Prefix[r.name] = pkgPrefix(absDir);
  // Moves of its guards are judged in the importer: the marks go with the
  // functions.
  check::strMap<bool>& guards = ctx.Guards[r.name];
  check::strSet& types = ctx.Types[r.name];
  for (const qv::File* f : p.files) {
    for (const qv::Struct* s : f->Structs) {
      types.insert(s->Name);
      if (s->Guard) guards[s->Name] = s->Arena;
    }
    for (const qv::Iface* i : f->Ifaces) types.insert(i->Name);
  }
  ctx.Holds[r.name] = check::StructHoldsOf(p.files);
}

// An imported package whose loading has begun: its files are parsed and its
// own imports are being resolved, one after the other.
struct frame {
  std::string dir;  // absolute
  impRef ref;       // the import that reached it
  std::vector<qv::File*> files;
  std::vector<std::string> sidecars;
  std::vector<impRef> refs;  // its own imports
  std::vector<std::string> refDirs;
  std::size_t next = 0;  // the first ref not yet resolved
  check::ImportContext ctx;
};

// Steps of loadPkg up to its own imports: listing, parsing, the main rule,
// the prefixes and the duplicate-name rule.
msg::Err beginPkg(loadState& st, frame& fr) {
  Listing l = listDir(fr.dir);
  if (l.err) return importErr(fr.ref, msg::Fmt("import %s : %s introuvable", fr.ref.name, fr.ref.path));
  for (const Entry& e : l.entries) {
    // Hidden sources count here, unlike in sources().
    if (!e.readable() || !sourceName(e.name)) continue;
    const std::string path = joinPath(fr.dir, e.name);
    ReadResult rd = readFile(path);
    if (rd.err) return importErr(fr.ref, msg::Fmt("import %s : %s", fr.ref.name, rd.err->Text()));
    qv::ParseResult pr = qv::Parse(st.arena, path, rd.text);
    if (pr.err) return importErr(fr.ref, msg::Fmt("import %s : %s", fr.ref.name, pr.err->Text()));
    fr.files.push_back(pr.file);
  }
  if (fr.files.empty())
    return importErr(fr.ref, msg::Fmt("import %s : pas de .qv dans %s", fr.ref.name, fr.ref.path));
  for (const Entry& e : l.entries) {
    if (e.readable() && sidecarName(e.name)) fr.sidecars.push_back(joinPath(fr.dir, e.name));
  }
  std::sort(fr.sidecars.begin(), fr.sidecars.end());
  for (const qv::File* f : fr.files) {
    for (const qv::Fn* fn : f->Decls) {
      if (fn->Name == "main" && !fn->Extern)
        return importErr(fr.ref, msg::Fmt("import %s : le paquet a un main", fr.ref.name));
    }
  }
  const qv::Text prefix = st.arena.intern(pkgPrefix(fr.dir));
  for (qv::File* f : fr.files) {
    for (qv::Struct* s : f->Structs) s->Pkg = prefix;
    for (qv::Iface* i : f->Ifaces) i->Pkg = prefix;
    for (qv::Fn* fn : f->Decls) {
      if (!fn->Extern) fn->Pkg = prefix;
    }
  }
  fr.refs = refsOf(fr.files);
  if (msg::Err e = dupImportName(fr.refs)) return e;
  fr.refDirs.reserve(fr.refs.size());
  for (const impRef& r : fr.refs) {
    PathResult abs = absPath(joinPath(fr.dir, r.path));
    if (abs.err) return abs.err;
    fr.refDirs.push_back(std::move(abs.path));
  }
  return nullptr;
}

// The last steps of loadPkg: the check, the exported functions, the cache
// and the accumulated lists.
msg::Err finishPkg(loadState& st, frame& fr, const pkg*& out) {
  msg::Err err = fr.refs.empty() ? check::Check(st.arena, fr.files) : check::CheckImports(st.arena, fr.files, fr.ctx);
  // The package's warnings are dropped: only the loaded package's are shown.
  if (err) return importErr(fr.ref, "import " + fr.ref.name + " : " + firstErrLine(err));
  pkg p;
  for (qv::File* f : fr.files) {
    for (qv::Fn* fn : f->Decls) {
      if (fn->Recv == nullptr && check::IsExported(fn->Name)) p.exported[fn->Name] = fn;
    }
  }
  st.files.insert(st.files.end(), fr.files.begin(), fr.files.end());
  st.sidecars.insert(st.sidecars.end(), fr.sidecars.begin(), fr.sidecars.end());
  p.files = std::move(fr.files);
  p.sidecars = std::move(fr.sidecars);
  out = &st.cache.emplace(fr.dir, std::move(p)).first->second;
  st.inProgress.erase(fr.dir);
  return nullptr;
}

// loadPkg of an absolute directory for a ref: the package, loaded and checked
// after everything it imports. The imports are followed with an explicit
// stack of frames, so a long chain of packages needs no deep native stack.
// Any failure ends the whole load, so the marks of directories in progress
// are left to die with the state.
struct pkgResult {
  const pkg* p = nullptr;
  msg::Err err;
};
pkgResult loadPkg(loadState& st, const std::string& absDir, const impRef& ref) {
  std::vector<frame> stack;
  // Enters dir for r: a cached package is given at once; otherwise its
  // frame is pushed.
  auto enter = [&](const std::string& dir, const impRef& r, const pkg*& cached) -> msg::Err {
    cached = nullptr;
    if (auto it = st.cache.find(dir); it != st.cache.end()) {
      cached = &it->second;
      return nullptr;
    }
    if (st.inProgress.count(dir) != 0) return importErr(r, msg::Fmt("%s : cycle d'imports", r.name));
    st.inProgress.insert(dir);
    frame fr;
    fr.dir = dir;
    fr.ref = r;
    stack.push_back(std::move(fr));
    return beginPkg(st, stack.back());
  };

  const pkg* done = nullptr;
  if (msg::Err e = enter(absDir, ref, done)) return {nullptr, e};
  if (done != nullptr) return {done, nullptr};
  for (;;) {
    frame& top = stack.back();
    if (top.next < top.refs.size()) {
      const impRef& r = top.refs[top.next];
      const std::string dir = top.refDirs[top.next];
      const pkg* child = nullptr;
      if (msg::Err e = enter(dir, r, child)) return {nullptr, e};
      if (child == nullptr) continue;  // a new frame: resolve its imports first
      frame& parent = stack.back();
      addImport(parent.ctx, parent.refs[parent.next], *child, parent.refDirs[parent.next]);
      ++parent.next;
      continue;
    }
    if (msg::Err e = finishPkg(st, top, done)) return {nullptr, e};
    stack.pop_back();
    if (stack.empty()) return {done, nullptr};
    frame& parent = stack.back();
    addImport(parent.ctx, parent.refs[parent.next], *done, parent.refDirs[parent.next]);
    ++parent.next;
  }
}

}  // namespace

Paths sources(const std::string& dir) {
  return listPaths(dir, [](const std::string& n) { return !hiddenName(n) && sourceName(n); });
}

Paths sidecars(const std::string& dir) {
  return listPaths(dir, [](const std::string& n) { return sidecarName(n); });
}

msg::Err dupImportName(const std::vector<impRef>& refs) {
  std::set<std::string_view> seen;
  for (const impRef& r : refs) {
    if (!seen.insert(r.name).second) return importErr(r, msg::Fmt("%s : deux imports du même nom", r.name));
  }
  return nullptr;
}

Imports collectImports(qv::Arena& arena, const std::vector<qv::File*>& files,
                       const std::string& dir) {
  Imports out;
  const std::vector<impRef> refs = refsOf(files);
  if (refs.empty()) return out;
  if (msg::Err e = dupImportName(refs)) {
    out.err = e;
    return out;
  }
  // The package's own directory is not in progress: a package that imports
  // it back is loaded once more, as an imported package.
  loadState st{arena, {}, {}, {}, {}};
  check::ImportContext ctx;
  for (const impRef& r : refs) {
    PathResult abs = absPath(joinPath(dir, r.path));
    if (abs.err) {
      out.err = abs.err;
      return out;
    }
    pkgResult p = loadPkg(st, abs.path, r);
    if (p.err) {
      out.err = p.err;
      return out;
    }
    addImport(ctx, r, *p.p, abs.path);
  }
  out.ctx = std::move(ctx);
  out.files = std::move(st.files);
  out.sidecars = std::move(st.sidecars);
  return out;
}

Loaded load(const std::string& dir) {
  Loaded out;
  auto fail = [&out](msg::Err e) {
    out.arena.reset();
    out.files.clear();
    out.sidecars.clear();
    out.err = std::move(e);
    return std::move(out);
  };
  struct stat info;
  if (::stat(dir.c_str(), &info) != 0) return fail(sysErr("stat", dir, errno));
  if (!S_ISDIR(info.st_mode)) return fail(msg::Errorf("%s: attendu un répertoire", dir));
  Paths src = sources(dir);
  if (src.err) return fail(src.err);
  if (src.paths.empty()) return fail(msg::Errorf("%s: pas de .qv", dir));

  out.arena = std::make_unique<qv::Arena>();
  std::vector<qv::File*> files;
  std::vector<msg::Err> syntax;
  for (const std::string& path : src.paths) {
    ReadResult rd = readFile(path);
    if (rd.err) return fail(rd.err);
    qv::ParseResult pr = qv::Parse(*out.arena, path, rd.text);
    if (pr.err) {
      syntax.push_back(pr.err);
      continue;
    }
    files.push_back(pr.file);
  }
  if (!syntax.empty()) return fail(msg::Join(std::move(syntax)));

  Imports imp = collectImports(*out.arena, files, dir);
  if (imp.err) return fail(imp.err);
  msg::Err checkErr = imp.ctx ? check::CheckImports(*out.arena, files, *imp.ctx) : check::Check(*out.arena, files);
  printWarns(files);
  if (checkErr) return fail(checkErr);
  if (!hasCode(files)) return fail(msg::Errorf("%s: pas de fonction", dir));

  Paths side = sidecars(dir);
  if (side.err) return fail(side.err);
  out.files = std::move(files);
  out.files.insert(out.files.end(), imp.files.begin(), imp.files.end());
  out.sidecars = std::move(side.paths);
  out.sidecars.insert(out.sidecars.end(), imp.sidecars.begin(), imp.sidecars.end());
  return out;
}

msg::Err Check(const std::string& dir) { return load(dir).err; }

std::string pkgPrefix(std::string_view absDir) {
  uint32_t h = 2166136261u;
  for (const char c : absDir) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  char buf[8];
  int n = 0;
  do {
    buf[n++] = kDigits[h % 36];
    h /= 36;
  } while (h != 0);
  std::string out = "p";
  while (n > 0) out += buf[--n];
  return out;
}

std::string firstErrLine(const msg::Err& err) {
  if (!err) return "";
  // Depth-first, in order, without recursion: the stack holds the failures
  // still to visit, the next one on top.
  std::vector<const msg::Failure*> todo{err.get()};
  while (!todo.empty()) {
    const msg::Failure* f = todo.back();
    todo.pop_back();
    if (const auto* e = dynamic_cast<const qv::Error*>(f)) return e->Msg;
    const auto causes = f->Causes();
    for (auto it = causes.rbegin(); it != causes.rend(); ++it) {
      if (*it) todo.push_back(it->get());
    }
  }
  return err->Text();
}

bool hasCode(const std::vector<qv::File*>& files) {
  for (const qv::File* f : files) {
    for (const qv::Fn* fn : f->Decls) {
      if (!fn->Extern) return true;
    }
  }
  return false;
}

std::string formatWarns(const std::vector<qv::File*>& files) {
  std::string out;
  for (const qv::File* f : files) {
    for (const qv::Error& w : f->Warns) {
      out += w.Text();
      out += '\n';
    }
  }
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t b = 0, e = out.size();
  while (b < e && space(out[b])) ++b;
  while (e > b && space(out[e - 1])) --e;
  return out.substr(b, e - b);
}

void printWarns(const std::vector<qv::File*>& files) {
  const std::string text = formatWarns(files);
  if (text.empty()) return;
  writeErr(text + "\n");
}

}  // namespace load
