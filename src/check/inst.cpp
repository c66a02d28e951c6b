/*
 * Turns generic structs and functions into concrete instances, one for each distinct list of
 * arguments. Both paths take grounded arguments, build a printed key from them, reuse an instance
 * already registered under that key, and test the growth limits and the mangled name. A new
 * instance is registered before its contents are worked out, which lets it refer to itself; bodies
 * are checked after that. Nested instantiations share the nesting level, chain counts, refused
 * keys and taken mangled names in the package tables. While arguments still mention type
 * parameters, no instance of the template is registered.
 */
#include "check/inst.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "check/body.h"
#include "check/bounds.h"
#include "check/decls.h"
#include "check/ground.h"
#include "check/names.h"
#include "check/own/guards.h"
#include "check/subst.h"
#include "msg/msg.h"

namespace check {

namespace {

// The nesting depth of a printed type: a slice, a map and an argument
// list are one level each around what they hold.
struct depthReader {
  std::string_view s;
  std::size_t i = 0;

  bool take(std::string_view p) {
    if (s.substr(i, p.size()) != p) return false;
    i += p.size();
    return true;
  }

  // Reads one type from i on and leaves i just behind it. For map[string][]Box[*T] the key gives
  // 0, Box[*T] gives 1, the slice around it 2, and the map 1 + max(0, 2) = 3. A pointer adds no
  // level.
  int type() {
    take("*");
    if (take("[]")) return 1 + type();
    if (take("map[")) {
      // Read into a local first: key and value both move i, and two calls as arguments of std::max
      // would have no fixed order.
      const int k = type();
      take("]");
      return 1 + std::max(k, type());
    }
    while (i < s.size() && s[i] != '[' && s[i] != ']' && s[i] != ',') ++i;
    if (!take("[")) return 0;
    int d = 0;
    for (;;) {
      const std::size_t before = i;
      d = std::max(d, type());
      if (take(", ")) continue;
      // Stopping when i has not moved, or at the end of the text, keeps an unclosed argument list
      // from looping forever.
      if (take("]") || i == before || i >= s.size()) break;
    }
    return 1 + d;
  }
};

int keyDepth(std::string_view key) { return depthReader{key}.type(); }

// Whether one more instance under key stays within the bounds; chain is
// the number of instances of its kind that the outermost instantiation
// under way brought in, made the number the package has.
bool roomFor(checker& c, const std::string& key, std::size_t chain, std::size_t made) {
  // A refusal is permanent for its key, even if a later chain would have room for it.
  if (c.pkg.refusedKeys.contains(key)) return false;
  // The chain counters are reset only when an outermost build starts, so at nesting 0 they still
  // hold the previous chain's numbers and must count as none.
  if (c.pkg.instNesting == 0) chain = 0;
  if (keyDepth(key) <= maxInstDepth && chain < static_cast<std::size_t>(maxInstances) &&
      made < static_cast<std::size_t>(maxPackageInstances)) {
    return true;
  }
  c.pkg.refusedKeys.insert(key);
  return false;
}

// Counts the new instance in its chain for as long as its building lasts.
class instanceBuild {
 public:
  instanceBuild(pkgTables& t, std::size_t pkgTables::*chain) : t_(t) {
    // Structs and functions share one nesting level, so a function instantiated while a struct is
    // being built belongs to the same chain. The destructor lowers the level but leaves the
    // counts, which go on adding up across siblings.
    if (t_.instNesting++ == 0) t_.chainStructs = t_.chainFns = 0;
    ++(t_.*chain);
  }
  ~instanceBuild() { --t_.instNesting; }
  instanceBuild(const instanceBuild&) = delete;
  instanceBuild& operator=(const instanceBuild&) = delete;

 private:
  pkgTables& t_;
};

// A mangled name is free when no declaration is named so and no instance
// of the kind took it.
template <class Table>
bool mangleFree(checker& c, const Table& table, const strSet& made, const std::string& mangle,
                const std::string& key, qv::Pos pos) {
  // Different keys can mangle alike: Pair[A, B_C] and Pair[A_B, C] both give Pair_A_B_C. The
  // second one is refused, so no two instances of a kind share a mangled name.
  if (!table.contains(mangle) && !made.contains(mangle)) return true;
  c.error(pos, "%s est déjà déclaré", key);
  return false;
}

// Deep copies of the arguments, grounded: nested generic uses in them
// become instances first.
std::vector<qv::Type*> groundedCopies(checker& c, std::span<qv::Type* const> args) {
  std::vector<qv::Type*> out;
  out.reserve(args.size());
  for (const qv::Type* a : args) out.push_back(groundType(c, copyType(c.arena, a)));
  return out;
}

// Parameter names to the arguments, each stamped with the file of the use.
bindings bindParams(const checker& c, const std::vector<qv::TypeParam>& params, std::span<qv::Type* const> args) {
  bindings env;
  for (std::size_t i = 0; i < params.size() && i < args.size(); ++i) {
    stampFile(c, args[i]);
    env[params[i].Name] = args[i];
  }
  return env;
}

qv::File* declaringFile(const checker& c, const std::string& name) {
  auto it = c.pkg.declFile.find(name);
  return it != c.pkg.declFile.end() ? it->second : nullptr;
}

// The method copies of a new struct instance: all registered first, then
// each checked, so that one may call another.
void instMethods(checker& c, const std::string& tplName, const std::string& key, const bindings& env,
                 qv::File* file) {
  auto mt = c.pkg.methods.find(tplName);
  if (mt == c.pkg.methods.end()) return;
  // Copied out because the loop below inserts into the same methods table that mt points into.
  const std::vector<std::pair<std::string, qv::Fn*>> tpl(mt->second.begin(), mt->second.end());
  std::vector<qv::Fn*> copies;
  copies.reserve(tpl.size());
  for (const auto& [name, m] : tpl) {
    qv::Fn* cp = substFn(c.arena, m, &env);
    if (cp->Recv != nullptr && cp->Recv->Type != nullptr) {
      // The key already spells out the arguments, so the receiver becomes a plain named type
      // without an argument list.
      cp->Recv->Type->Name = c.arena.intern(key);
      cp->Recv->Type->Args.clear();
    }
    cp->Done = false;
    cp->Template = false;
    if (auto p = c.pkg.fnPath.find(m); p != c.pkg.fnPath.end()) {
      const std::string* path = p->second;
      c.pkg.fnPath[cp] = path;
    }
    c.pkg.methods[key][name] = cp;
    // Both logs must grow together: implementerNames compares the length of methodAdds to see that
    // something changed, then finds which structs to recheck through methodAddsByName. An entry
    // missing from either could leave its kept answer stale.
    c.pkg.methodAdds.push_back(key);
    c.pkg.methodAddsByName[name].push_back(key);
    if (file != nullptr) file->Decls.push_back(cp);
    copies.push_back(cp);
  }
  for (qv::Fn* cp : copies) concretely(c, [&c, cp] { ensure(c, cp); });
}

}  // namespace

// Spells a type without brackets or stars: map[string][]*Node becomes m_string_spNode when Node
// has no mangled name of its own. The map and slice cases return before Ptr is looked at.
std::string mangleType(const checker& c, const qv::Type* t) {
  if (t == nullptr) return "x";
  if (t->Key != nullptr) return "m_" + mangleType(c, t->Key) + "_" + mangleType(c, t->Elem);
  if (t->Elem != nullptr) return "s" + mangleType(c, t->Elem);
  std::string out;
  if (!t->Args.empty()) {
    out = t->Name;
    for (const qv::Type* a : t->Args) out += "_" + mangleType(c, a);
  } else if (auto it = c.pkg.structs.find(t->Name); it != c.pkg.structs.end() && !it->second->Mangle.empty()) {
    // A type that names an instance by its key, such as Box[int], takes that instance's mangled
    // name, since the key itself contains brackets.
    out = it->second->Mangle;
  } else {
    out = t->Name;
  }
  return t->Ptr ? "p" + out : out;
}

std::string mangleName(const checker& c, const std::string& name, std::span<qv::Type* const> args) {
  std::string out = name;
  for (const qv::Type* a : args) out += "_" + mangleType(c, a);
  return out;
}

// The flag in the result tells a concrete instance (true) from the bare template (false); failures
// return an empty result after a report. The grounded parameter says that the arguments need only
// be copied, not grounded again.
instResult<qv::Struct> instStruct(checker& c, qv::Pos pos, const std::string& name,
                                  std::span<qv::Type* const> args, bool grounded) {
  auto it = c.pkg.structs.find(name);
  if (it == c.pkg.structs.end()) {
    c.error(pos, "type %s inconnu", name);
    return {};
  }
  qv::Struct* tpl = it->second;
  if (tpl->Params.empty()) {
    c.error(pos, "%s attend 0 type", name);
    return {};
  }
  if (args.size() != tpl->Params.size()) {
    c.error(pos, "%s", attendMsg(name, tpl->Params.size()));
    return {};
  }
  std::vector<qv::Type*> ga;
  if (grounded) {
    ga.reserve(args.size());
    for (const qv::Type* a : args) ga.push_back(copyType(c.arena, a));
  } else {
    ga = groundedCopies(c, args);
  }
  // Inside generic code the arguments may still mention type parameters: only their bounds are
  // tested, and the template itself stands for the type.
  if (argsHaveParam(c, ga)) {
    for (std::size_t i = 0; i < ga.size(); ++i) {
      if (!tpl->Params[i].Bound.empty()) meetArg(c, pos, ga[i], tpl->Params[i].Bound);
    }
    return {tpl, false};
  }
  noteArgs(c, ga);
  const std::string key = typeKey(name, ga);
  // This may find an instance whose fields are still being built, which is what ends the recursion
  // for a struct that mentions itself with the same arguments.
  if (auto found = c.pkg.structs.find(key); found != c.pkg.structs.end()) return {found->second, true};
  // Reuse by key can't stop a struct N[T] with a field of type N[[]T]: N[int] asks for N[[]int],
  // then N[[][]int], one level deeper each time, until a limit refuses the key.
  if (!roomFor(c, key, c.pkg.chainStructs, c.pkg.structMangles.size())) {
    c.error(pos, "%s : struct récursif", key);
    return {};
  }
  const std::string mangle = mangleName(c, name, ga);
  if (!mangleFree(c, c.pkg.structs, c.pkg.structMangles, mangle, key, pos)) return {};
  c.pkg.structMangles.insert(mangle);
  // Lives until the function returns, so whatever the fields and method bodies instantiate counts
  // in this chain.
  const instanceBuild building(c.pkg, &pkgTables::chainStructs);
  for (std::size_t i = 0; i < ga.size(); ++i) {
    if (!tpl->Params[i].Bound.empty()) satisfy(c, pos, ga[i], tpl->Params[i].Bound);
  }
  const bindings env = bindParams(c, tpl->Params, ga);

  // Marks the key while its field list is incomplete; the mark is removed before the fields are
  // checked and the methods are copied.
  c.instantiating[key] = true;
  qv::Struct* inst = c.arena.make<qv::Struct>();
  inst->Name = c.arena.intern(key);
  inst->Mangle = c.arena.intern(mangle);
  inst->Guard = tpl->Guard;
  inst->Arena = tpl->Arena;
  inst->Pos = tpl->Pos;
  inst->Pkg = tpl->Pkg;
  c.pkg.structs[key] = inst;

  // Reports on fields and methods belong to the file that declares the template, not the one that
  // uses it, so the path is switched here and put back before returning.
  const std::string saved = c.curPath;
  qv::File* file = declaringFile(c, name);
  if (file != nullptr) {
    file->Structs.push_back(inst);
    c.curPath = file->Path;
    c.pkg.declFile[key] = file;
  }
  // Building a field may instantiate further structs, this one included.
  for (std::size_t i = 0; i < tpl->Fields.size(); ++i) {
    const qv::Field f = tpl->Fields[i];
    qv::Type* ft = groundType(c, substType(c.arena, f.Type, &env));
    inst->Fields.push_back(qv::Field{f.Name, ft, f.Pos});
  }
  c.instantiating.erase(key);
  own::markNewGuard(c.pkg.structs, inst);
  for (qv::Error& e : checkFields(c.curPath, *inst, c.pkg.structs, c.pkg.ifaces)) c.errors.push_back(std::move(e));
  // Comes after the fields are complete, because checking a method body can read them.
  instMethods(c, name, key, env, file);
  cycleNew(c, inst);
  c.curPath = saved;
  return {inst, true};
}

// Works like instStruct with two differences: the arguments are grounded on each call, and their
// bounds are tested before the lookup, so a use that finds an existing instance still has its
// bounds tested.
instResult<qv::Fn> instFunc(checker& c, qv::Pos pos, qv::Fn* fn, std::span<qv::Type* const> args) {
  if (args.size() != fn->TParams.size()) {
    c.error(pos, "%s", attendMsg(fn->Name, fn->TParams.size()));
    return {};
  }
  const std::vector<qv::TypeParam> params = fn->TParams;
  std::vector<qv::Type*> ga = groundedCopies(c, args);
  if (argsHaveParam(c, ga)) {
    for (std::size_t i = 0; i < ga.size(); ++i) {
      if (!params[i].Bound.empty()) meetArg(c, pos, ga[i], params[i].Bound);
    }
    bindings env;
    for (std::size_t i = 0; i < ga.size(); ++i) env[params[i].Name] = copyType(c.arena, ga[i]);
    // For arguments that still mention type parameters the caller gets a substituted copy marked
    // as a template. It is not entered in the function table, so each such call makes a new one.
    qv::Fn* view = substFn(c.arena, fn, &env);
    view->Template = true;
    return {view, false};
  }
  noteArgs(c, ga);
  for (std::size_t i = 0; i < ga.size(); ++i) {
    if (!params[i].Bound.empty()) satisfy(c, pos, ga[i], params[i].Bound);
  }
  const std::string key = typeKey(fn->Name, ga);
  if (auto found = c.pkg.funcs.find(key); found != c.pkg.funcs.end()) return {found->second, true};
  if (!roomFor(c, key, c.pkg.chainFns, c.pkg.fnMangles.size())) {
    c.error(pos, "%s : pas dans cette version", key);
    return {};
  }
  const std::string mangle = mangleName(c, fn->Name, ga);
  if (!mangleFree(c, c.pkg.funcs, c.pkg.fnMangles, mangle, key, pos)) return {};
  c.pkg.fnMangles.insert(mangle);
  const instanceBuild building(c.pkg, &pkgTables::chainFns);
  const bindings env = bindParams(c, params, ga);

  qv::Fn* inst = substFn(c.arena, fn, &env);
  inst->Name = c.arena.intern(key);
  inst->Mangle = c.arena.intern(mangle);
  inst->TParams.clear();
  inst->Done = false;
  inst->Template = false;
  // Registered before its body is checked below, so a recursive call with the same arguments finds
  // this instance instead of building another.
  c.pkg.funcs[key] = inst;
  if (auto p = c.pkg.fnPath.find(fn); p != c.pkg.fnPath.end()) {
    const std::string* path = p->second;
    c.pkg.fnPath[inst] = path;
  }
  if (qv::File* file = declaringFile(c, fn->Name)) {
    file->Decls.push_back(inst);
    c.pkg.declFile[key] = file;
  }
  concretely(c, [&c, inst] { ensure(c, inst); });
  return {inst, true};
}

void noteArgs(checker& c, std::span<qv::Type* const> args) {
  for (qv::Type* a : args) {
    if (typeHasArgs(a)) continue;
    if (auto e = checkType(c.curPath, a, true, c.pkg.structs, c.pkg.ifaces)) c.errors.push_back(std::move(*e));
  }
}

// The first stamp wins: a type that already has a file is left alone together with everything
// below it.
void stampFile(const checker& c, qv::Type* t) {
  if (t == nullptr || !t->At.empty() || c.curPath.empty()) return;
  t->At = c.arena.intern(c.curPath);
  stampFile(c, t->Key);
  stampFile(c, t->Elem);
  for (qv::Type* a : t->Args) stampFile(c, a);
}

namespace {

// Depth-first walk over fields held by value. Meeting a struct that is still on the current path
// means it would contain itself.
struct cycleSearch {
  checker& c;
  strMap<int> state;  // 1 on the current path, 2 finished

  // A struct on the current path, with the one that led to it.
  struct step {
    const std::string& name;
    const step* up;
  };

  // The file a report about a field of `at` goes to: that of the nearest
  // struct on the path back that has a declaring file, else none. Only a
  // report asks for it.
  std::string fileOf(const step* at) const {
    for (; at != nullptr; at = at->up) {
      if (const qv::File* f = declaringFile(c, at->name)) return f->Path;
    }
    return {};
  }

  void visit(const std::string& name, const step* from, qv::Pos pos) {
    int& st = state[name];
    if (st == 1) {
      // With A holding a B and B holding an A, the walk from A reports A at B's field, in B's
      // file: pos and from describe the field that closes the cycle.
      c.errors.push_back(diagAt(fileOf(from), pos, msg::Fmt("%s : struct récursif", name)));
      return;
    }
    if (st == 2) return;
    auto it = c.pkg.structs.find(name);
    if (it == c.pkg.structs.end()) return;
    st = 1;
    const step here{name, from};
    // The walk only reads the struct table: the fields stay as they are.
    for (const qv::Field& f : it->second->Fields) {
      const qv::Type* t = f.Type;
      // Pointers, slices and maps do not store the struct inline, so they end a chain of
      // containment.
      if (t == nullptr || t->Ptr || t->Elem != nullptr || t->Key != nullptr) continue;
      if (!c.pkg.structs.contains(t->Name)) continue;
      visit(t->Name, &here, f.Pos);
    }
    // Looked up again rather than written through st, since the recursive visits may have added
    // entries to the map meanwhile.
    state[name] = 2;
  }
};

}  // namespace

void cycleNew(checker& c, const qv::Struct* inst) {
  if (c.grounding) return;
  cycleSearch{c, {}}.visit(inst->Name, nullptr, inst->Pos);
}

}  // namespace check
