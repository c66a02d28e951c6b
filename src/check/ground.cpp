/*
 * Rewrites concrete uses of generic structs, in place, into uses of their instances. The statement
 * and expression walkers only reach the types; groundType does the rewriting, innermost arguments
 * first. Instantiation can add to c.pkg.structs, so the passes over that table work from a
 * snapshot of names, and groundStructs repeats until the table stops growing. foldConcrete does
 * similar work on copies of template fields, where type parameters may remain. The passes switch
 * c.curPath to the declaring file and restore it at the end.
 */
#include "check/ground.h"

#include <string>

#include "check/bounds.h"
#include "check/decls.h"
#include "check/generics.h"
#include "check/inst.h"
#include "check/own/guards.h"
#include "check/subst.h"
#include "msg/msg.h"

namespace check {

namespace {

// groundType grounds the arguments of these three but makes no struct instance of them.
bool carrierName(const std::string& n) { return n == "chan" || n == "entree" || n == "sortie"; }

void groundTypes(checker& c, qv::List<qv::Type*> ts) {
  for (qv::Type*& t : ts) t = groundType(c, t);
}

void groundExprs(checker& c, const std::vector<qv::Expr*>& xs) {
  for (qv::Expr* x : xs) groundExpr(c, x);
}

void groundParams(checker& c, std::vector<qv::Param>& ps) {
  for (qv::Param& p : ps) p.Type = groundType(c, p.Type);
}

// The flag is the guardCopied answer from before folding; only a change from false to a concrete
// guard is reported.
void foldedGuard(checker& c, const qv::Type* t, bool was) {
  if (was || t == nullptr || !concreteGuard(c, t)) return;
  c.error(t->Pos, "la garde ne se copie pas");
}

const qv::File* declaringFile(const checker& c, const std::string& name) {
  auto it = c.pkg.declFile.find(name);
  return it != c.pkg.declFile.end() ? it->second : nullptr;
}

}  // namespace

// Grounding a node again changes nothing: once rewritten it has no arguments left and returns at
// the Args.empty() test.
qv::Type* groundType(checker& c, qv::Type* t) {
  if (t == nullptr) return nullptr;
  if (t->Key != nullptr) {
    t->Key = groundType(c, t->Key);
    t->Elem = groundType(c, t->Elem);
    return t;
  }
  if (t->Elem != nullptr) {
    t->Elem = groundType(c, t->Elem);
    return t;
  }
  if (t->Args.empty()) return t;
  // Arguments go first: for a Pile of Paire of int, the Paire node already bears its instance's
  // name when Pile is instantiated.
  groundTypes(c, t->Args);
  if (carrierName(t->Name)) return t;
  // A use that still mentions a type parameter has no concrete instance yet, so it stays as
  // written.
  if (argsHaveParam(c, t->Args)) return t;
  const std::vector<qv::Type*> args = t->Args.vec();
  instResult<qv::Struct> r = instStruct(c, t->Pos, t->Name, args, true);
  if (r.node == nullptr || !r.concrete) return t;
  // The node is changed rather than replaced because guardSig matches nodes by address across its
  // two passes.
  t->Name = r.node->Name;
  t->Args.clear();
  t->Elem = nullptr;
  t->Key = nullptr;
  t->Iface = false;
  return t;
}

// A signature that groundSigs has already grounded passes through unchanged, so this can run after
// it.
void groundFn(checker& c, qv::Fn* fn) {
  if (fn->Recv != nullptr && fn->Recv->Type != nullptr) fn->Recv->Type = groundType(c, fn->Recv->Type);
  groundParams(c, fn->Params);
  fn->Result = groundType(c, fn->Result);
  groundStmts(c, fn->Body);
}

void groundStmts(checker& c, const std::vector<qv::Stmt*>& list) {
  for (qv::Stmt* s : list) groundStmt(c, s);
}

// Null parts are left to groundExpr and groundType, which both accept null, so a return without a
// value needs no test here.
void groundStmt(checker& c, qv::Stmt* s) {
  if (s == nullptr) return;
  switch (s->kind) {
    case qv::SK::Let: {
      auto* l = qv::as<qv::Let>(s);
      groundExpr(c, l->X);
      l->Type = groundType(c, l->Type);
      return;
    }
    case qv::SK::Assign: {
      auto* a = qv::as<qv::Assign>(s);
      groundExpr(c, a->Target);
      groundExpr(c, a->X);
      return;
    }
    case qv::SK::ExprStmt: groundExpr(c, qv::as<qv::ExprStmt>(s)->X); return;
    case qv::SK::Return: groundExpr(c, qv::as<qv::Return>(s)->X); return;
    case qv::SK::DeferStmt: groundExpr(c, qv::as<qv::DeferStmt>(s)->Call); return;
    case qv::SK::ThreadStmt: groundExpr(c, qv::as<qv::ThreadStmt>(s)->Call); return;
    case qv::SK::IfStmt: {
      auto* i = qv::as<qv::IfStmt>(s);
      groundExpr(c, i->Cond);
      groundStmts(c, i->Then);
      groundStmts(c, i->Else);
      return;
    }
    case qv::SK::ForStmt: {
      auto* f = qv::as<qv::ForStmt>(s);
      groundExpr(c, f->Cond);
      groundStmts(c, f->Body);
      return;
    }
    case qv::SK::ForIn: {
      auto* f = qv::as<qv::ForIn>(s);
      groundExpr(c, f->Seq);
      groundStmts(c, f->Body);
      return;
    }
    case qv::SK::ArenaStmt: groundStmts(c, qv::as<qv::ArenaStmt>(s)->Body); return;
    case qv::SK::SelectStmt:
      for (qv::SelectArm* arm : qv::as<qv::SelectStmt>(s)->Arms) {
        if (arm == nullptr) continue;
        groundExpr(c, arm->Chan);
        groundExpr(c, arm->Val);
        groundStmts(c, arm->Body);
      }
      return;
  }
}

// Expression nodes keep their kind and place; only the types they carry are rewritten. The kinds
// grouped at the end are left untouched.
void groundExpr(checker& c, qv::Expr* x) {
  if (x == nullptr) return;
  switch (x->kind) {
    case qv::EK::Call: {
      auto* k = qv::as<qv::Call>(x);
      groundTypes(c, k->TArgs);
      groundExprs(c, k->Args);
      return;
    }
    case qv::EK::MethCall: {
      auto* m = qv::as<qv::MethCall>(x);
      groundExpr(c, m->X);
      groundExprs(c, m->Args);
      return;
    }
    case qv::EK::Index: {
      auto* i = qv::as<qv::Index>(x);
      groundExpr(c, i->X);
      groundExpr(c, i->I);
      return;
    }
    case qv::EK::SliceExpr: {
      auto* s = qv::as<qv::SliceExpr>(x);
      groundExpr(c, s->X);
      groundExpr(c, s->Lo);
      groundExpr(c, s->Hi);
      return;
    }
    case qv::EK::Select: groundExpr(c, qv::as<qv::Select>(x)->X); return;
    case qv::EK::Unary: groundExpr(c, qv::as<qv::Unary>(x)->X); return;
    case qv::EK::Binary: {
      auto* b = qv::as<qv::Binary>(x);
      groundExpr(c, b->L);
      groundExpr(c, b->R);
      return;
    }
    case qv::EK::OrReturn: groundExpr(c, qv::as<qv::OrReturn>(x)->X); return;
    case qv::EK::Deref: groundExpr(c, qv::as<qv::Deref>(x)->X); return;
    case qv::EK::Freezed: groundExpr(c, qv::as<qv::Freezed>(x)->X); return;
    case qv::EK::SliceLit: {
      auto* l = qv::as<qv::SliceLit>(x);
      l->Elem = groundType(c, l->Elem);
      groundExprs(c, l->Elts);
      return;
    }
    case qv::EK::MapLit: {
      auto* m = qv::as<qv::MapLit>(x);
      m->Key = groundType(c, m->Key);
      m->Val = groundType(c, m->Val);
      for (qv::MapElem& e : m->Elts) {
        groundExpr(c, e.K);
        groundExpr(c, e.V);
      }
      return;
    }
    case qv::EK::Convert: {
      auto* v = qv::as<qv::Convert>(x);
      v->Type = groundType(c, v->Type);
      groundExpr(c, v->X);
      return;
    }
    case qv::EK::ChanOpen: {
      auto* o = qv::as<qv::ChanOpen>(x);
      o->Elem = groundType(c, o->Elem);
      o->Type = groundType(c, o->Type);
      groundExpr(c, o->N);
      return;
    }
    case qv::EK::Zero: {
      auto* z = qv::as<qv::Zero>(x);
      z->Type = groundType(c, z->Type);
      return;
    }
    case qv::EK::TypeUse: {
      auto* u = qv::as<qv::TypeUse>(x);
      u->Type = groundType(c, u->Type);
      return;
    }
    case qv::EK::TypeApp: groundTypes(c, qv::as<qv::TypeApp>(x)->Args); return;
    case qv::EK::Name:
    case qv::EK::NilLit:
    case qv::EK::IntLit:
    case qv::EK::BoolLit:
    case qv::EK::StrLit:
    case qv::EK::Addr:
    case qv::EK::Box: return;
  }
}

void groundStructs(checker& c) {
  const std::string saved = c.curPath;
  c.grounding = true;
  // Each pass takes in the instances made by the one before. If 3 structs become 4, a second pass
  // grounds the new one's fields; when that adds none, 4 equals 4 and the loop ends.
  for (;;) {
    const std::size_t before = c.pkg.structs.size();
    // Names are collected first because groundType can insert into the table, which would disturb
    // a walk over it.
    std::vector<std::string> names;
    for (const auto& [name, s] : c.pkg.structs) {
      if (s->Params.empty()) names.push_back(name);
    }
    for (const std::string& name : names) {
      qv::Struct* s = c.pkg.structs.at(name);
      if (const qv::File* f = declaringFile(c, name)) c.curPath = f->Path;
      for (std::size_t i = 0; i < s->Fields.size(); ++i) {
        qv::Type* t = s->Fields[i].Type;
        s->Fields[i].Type = groundType(c, t);
      }
    }
    if (c.pkg.structs.size() == before) break;
  }
  // Guards are marked after the last pass, so that the new instances are covered too.
  own::markGuards(c.pkg.structs);
  c.grounding = false;
  c.curPath = saved;
}

// The copies are discarded, so what remains is the instances made and the errors reported; the
// template's fields keep their written form.
void satisfyTemplates(checker& c) {
  const std::string saved = c.curPath;
  std::vector<std::string> names;
  for (const auto& [name, s] : c.pkg.structs) {
    if (!s->Params.empty()) names.push_back(name);
  }
  for (const std::string& name : names) {
    const qv::Struct* s = c.pkg.structs.at(name);
    if (const qv::File* f = declaringFile(c, name)) c.curPath = f->Path;
    // The struct's own parameters stand in c.paramBounds while its fields are folded. The previous
    // value is moved aside and put back before the next struct.
    auto bounds = std::move(c.paramBounds);
    paramTable table;
    for (const qv::TypeParam& p : s->Params) table[p.Name] = p.Bound;
    c.paramBounds = std::move(table);
    for (std::size_t i = 0; i < s->Fields.size(); ++i) foldConcrete(c, copyType(c.arena, s->Fields[i].Type));
    c.paramBounds = std::move(bounds);
  }
  c.curPath = saved;
}

void foldConcrete(checker& c, qv::Type* t) {
  if (t == nullptr) return;
  // Both answers must be taken before the recursion, which may turn the children into instances. A
  // slice element that is a generic use may count as a guard only once folded: false before, true
  // after, hence a report.
  const bool keyWas = guardCopied(t->Key, c.pkg.structs);
  const bool elemWas = guardCopied(t->Elem, c.pkg.structs);
  foldConcrete(c, t->Key);
  foldConcrete(c, t->Elem);
  for (qv::Type* a : t->Args) foldConcrete(c, a);
  foldedGuard(c, t->Key, keyWas);
  foldedGuard(c, t->Elem, elemWas);
  if (t->Args.empty() || argsHaveParam(c, t->Args)) return;
  // An argument that still has arguments could not be folded, so the outer use is left alone too.
  for (const qv::Type* a : t->Args) {
    if (typeHasArgs(a)) return;
  }
  auto it = c.pkg.structs.find(t->Name);
  if (it == c.pkg.structs.end() || it->second->Params.empty()) return;
  // A wrong argument count is passed over without a report: two parameters against one argument
  // leaves the node as it is.
  if (it->second->Params.size() != t->Args.size()) return;
  const std::vector<qv::Type*> args = t->Args.vec();
  instResult<qv::Struct> r = instStruct(c, t->Pos, t->Name, args);
  if (r.node == nullptr || !r.concrete) return;
  t->Name = r.node->Name;
  t->Args.clear();
  t->Elem = nullptr;
  t->Key = nullptr;
  t->Iface = false;
}

void groundIfaces(checker& c, const std::vector<qv::File*>& files) {
  for (qv::File* f : files) {
    const std::string saved = c.curPath;
    c.curPath = f->Path;
    for (qv::Iface* it : f->Ifaces) {
      auto canon = c.pkg.ifaces.find(it->Name);
      // When two interfaces share a name, only the one held in the table is grounded and checked.
      if (canon == c.pkg.ifaces.end() || canon->second != it) continue;
      for (qv::Sig& m : it->Methods) {
        for (qv::Param& p : m.Params) {
          p.Type = groundType(c, p.Type);
          // A type that keeps arguments after grounding was not reduced to plain instances, so it
          // skips the ordinary check.
          if (typeHasArgs(p.Type)) continue;
          if (auto e = checkType(c.curPath, p.Type, true, c.pkg.structs, c.pkg.ifaces)) c.report(*e);
        }
        if (m.Result == nullptr) continue;
        m.Result = groundType(c, m.Result);
        if (typeHasArgs(m.Result)) continue;
        // Here an arena is refused, whereas the parameters above may have one.
        if (auto e = checkType(c.curPath, m.Result, false, c.pkg.structs, c.pkg.ifaces)) c.report(*e);
      }
    }
    c.curPath = saved;
  }
}

void groundSigs(checker& c, const std::vector<qv::File*>& files) {
  for (qv::File* f : files) {
    // Instances appended meanwhile ground their own signatures.
    const std::size_t n = f->Decls.size();
    // Indexing up to the initial size keeps the walk valid if Decls grows, since growth can move a
    // vector's elements and invalidate iterators.
    for (std::size_t i = 0; i < n; ++i) {
      qv::Fn* fn = f->Decls[i];
      if (fn->Template || fn->Extern || fn->Done || !canonical(c.pkg, fn)) continue;
      const std::string saved = c.curPath;
      if (auto p = c.pkg.fnPath.find(fn); p != c.pkg.fnPath.end()) c.curPath = *p->second;
      if (fn->Recv != nullptr && fn->Recv->Type != nullptr) fn->Recv->Type = groundType(c, fn->Recv->Type);
      groundParams(c, fn->Params);
      fn->Result = groundType(c, fn->Result);
      c.curPath = saved;
    }
  }
}

}  // namespace check
