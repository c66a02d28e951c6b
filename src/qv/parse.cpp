/*
 * Turns the tokens of one source text into a File of imports, structs, interfaces and functions by
 * recursive descent, and holds the type readers that expression code also calls. Parse lexes
 * first, then runs parseFile with a cursor that moves over the tokens. A syntax error is kept in
 * the parser's err and thrown as bailout, which Parse turns into a result without a File. Readings
 * that may be tried twice record their failure by token position and nesting depth, so that a
 * second try fails at once.
 */
#include "qv/parse.h"

#include <new>

#include "qv/lex.h"
#include "qv/parse_impl.h"

namespace qv {

// ---- Token cursor ------------------------------------------------------

const Token& parser::ahead(int n) const {
  // Counts from the cursor without moving it, Newline tokens left out: on `a`, Newline, `b`, n = 0
  // gives `a` and n = 1 gives `b`. The end-of-file token answers for any larger n, so callers need
  // no bounds check.
  int seen = -1;
  for (std::size_t i = pos_; i < toks_.size(); ++i) {
    const Token& t = toks_[i];
    if (t.kind == Kind::Newline) continue;
    if (++seen == n || t.kind == Kind::EOF_) return t;
  }
  return toks_.back();
}

void parser::expect(Kind k) {
  if (!at(k)) failf("attendu %s, trouvé %s", KindString(k), cur().String());
  next();
}

Token parser::expectIdent() {
  if (!at(Kind::Ident)) failf("attendu un nom, trouvé %s", cur().String());
  Token t = cur();
  next();
  return t;
}

// Throws the stored error again when the same text already failed at this position. failedAt_ is a
// flag per token that spares most map lookups. The depth must match too, since the nesting limit
// can make the same text fail at one depth and pass at another.
void parser::replayFailure() {
  if (pos_ >= failedAt_.size() || !failedAt_[pos_]) return;
  const auto it = failures_.find(pos_);
  if (it == failures_.end() || it->second.depth != depth_) return;
  if (!err) err = it->second.err;
  throw bailout{};
}

parser::failureMemo::~failureMemo() {
  // Runs on every exit of the guarded method, but records only while an exception newer than the
  // guard is unwinding; a normal return stores nothing.
  if (std::uncaught_exceptions() <= unwinding_ || !p_.err) return;
  try {
    p_.failures_[at_] = failure{depth_, p_.err};
    if (p_.failedAt_.size() <= at_) p_.failedAt_.resize(p_.toks_.size());
    p_.failedAt_[at_] = true;
  } catch (const std::bad_alloc&) {
    // Only a shortcut is lost.
  }
}

// ---- Files and declarations ---------------------------------------------

File* parser::parseFile() {
  File* f = arena_.make<File>();
  skipNL();
  while (!at(Kind::EOF_)) {
    switch (cur().kind) {
      case Kind::Import:
        f->Imports.push_back(importDecl());
        break;
      case Kind::Struct:
        f->Structs.push_back(structDecl());
        break;
      case Kind::Interface:
        f->Ifaces.push_back(ifaceDecl());
        break;
      default:
        // Any other token goes to decl, which reads a function or fails, so the loop cannot stall.
        f->Decls.push_back(decl());
        break;
    }
    skipNL();
  }
  // The lists keep no room they will never use.
  f->Imports.shrink_to_fit();
  f->Structs.shrink_to_fit();
  f->Ifaces.shrink_to_fit();
  f->Decls.shrink_to_fit();
  return f;
}

Import parser::importDecl() {
  Import im;
  im.Pos = cur().pos();
  next();
  if (!at(Kind::String)) failf("import attend un chemin");
  im.Path = text(cur().Lit);
  next();
  skipNL();
  im.Name = text(expectIdent().Lit);
  return im;
}

Struct* parser::structDecl() {
  Struct* s = arena_.make<Struct>();
  s->Pos = cur().pos();
  next();
  if (at(Kind::LBrack)) failf("générique : pas dans cette version");
  s->Name = text(expectIdent().Lit);
  if (at(Kind::LBrack)) s->Params = typeParams();
  if (accept(Kind::Garde)) {
    s->Guard = true;
    s->Arena = true;
  }
  skipNL();
  expect(Kind::LBrace);
  while (true) {
    skipNL();
    if (at(Kind::RBrace) || at(Kind::EOF_)) break;
    fieldGroup(s->Fields);
    skipNL();
    // The comma between groups is optional: a newline, or nothing at all, also separates them.
    accept(Kind::Comma);
  }
  expect(Kind::RBrace);
  return s;
}

Iface* parser::ifaceDecl() {
  Iface* in = arena_.make<Iface>();
  in->Pos = cur().pos();
  next();
  if (at(Kind::LBrack)) failf("générique : pas dans cette version");
  in->Name = text(expectIdent().Lit);
  if (at(Kind::LBrack)) failf("générique : pas dans cette version");
  skipNL();
  expect(Kind::LBrace);
  while (true) {
    skipNL();
    if (at(Kind::RBrace) || at(Kind::EOF_)) break;
    Sig m;
    const Token name = expectIdent();
    m.Name = text(name.Lit);
    m.Pos = name.pos();
    sigParts sp = signature();
    m.Params = std::move(sp.params);
    m.Result = sp.result;
    m.Err = sp.err;
    in->Methods.push_back(std::move(m));
    skipNL();
    accept(Kind::Comma);
  }
  expect(Kind::RBrace);
  // Checked after the closing brace, with the error placed at the interface keyword rather than at
  // the cursor.
  if (in->Methods.empty()) failAt(in->Pos, "interface vide");
  return in;
}

Fn* parser::decl() {
  Fn* fn = arena_.make<Fn>();
  if (accept(Kind::Extern)) {
    fn->Extern = true;
    skipNL();
  }
  if (isKeyword(cur().kind) && !at(Kind::Func)) failf("%s : pas dans cette version", cur().String());
  expect(Kind::Func);
  if (at(Kind::LBrack)) failf("générique : pas dans cette version");
  if (at(Kind::LParen)) {
    fn->Recv = receiver();
    skipNL();
  }
  const Token name = expectIdent();
  fn->Name = text(name.Lit);
  fn->Pos = name.pos();
  if (at(Kind::LBrack)) {
    // Type parameters are accepted only on a function that has a body and no receiver.
    if (fn->Extern || fn->Recv != nullptr) failf("générique : pas dans cette version");
    fn->TParams = typeParams();
  }
  sigParts sp = signature();
  fn->Params = std::move(sp.params);
  fn->Result = sp.result;
  fn->Err = sp.err;
  fn->Pair = sp.pair;
  skipNL();
  if (!fn->Extern) {
    fn->Body = block(false);
  } else if (at(Kind::LBrace)) {
    failf("extern n'a pas de corps");
  }
  return fn;
}

Param* parser::receiver() {
  expect(Kind::LParen);
  skipNL();
  const Token name = expectIdent();
  if (name.Lit != "me") failAt(name.pos(), "le receveur s'appelle me");
  if (at(Kind::Colon)) failf("le type suit le nom");
  Param* r = arena_.make<Param>();
  r->Name = "me";
  r->Pos = name.pos();
  r->Type = typ();
  skipNL();
  expect(Kind::RParen);
  return r;
}

// Accepts three result forms after the parameters: none, `T`, or `(T, error)`. The last sets err
// and keeps the position of its parenthesis in pair.
parser::sigParts parser::signature() {
  sigParts sp;
  expect(Kind::LParen);
  skipNL();
  if (!at(Kind::RParen)) {
    do {
      skipNL();
      paramGroup(sp.params);
      skipNL();
    } while (accept(Kind::Comma));
  }
  skipNL();
  expect(Kind::RParen);
  // Newlines are not skipped here: one right after the parenthesis means that there is no result.
  switch (cur().kind) {
    case Kind::Newline:
    case Kind::LBrace:
    case Kind::RBrace:
    case Kind::EOF_:
      return sp;
    case Kind::LParen: {
      sp.pair = cur().pos();
      next();
      skipNL();
      sp.result = typ();
      skipNL();
      if (!at(Kind::Comma)) failf("plusieurs résultats : pas dans cette version");
      next();
      skipNL();
      const Type* second = typ();
      if (second->Name != "error" || second->Ptr || second->Elem != nullptr ||
          second->Key != nullptr) {
        failf("plusieurs résultats : pas dans cette version");
      }
      skipNL();
      expect(Kind::RParen);
      sp.err = true;
      return sp;
    }
    default:
      sp.result = typ();
      return sp;
  }
}

parser::nameGroup parser::nameTypeList() {
  nameGroup g;
  g.names.push_back(expectIdent());
  // A comma continues the names only when a name follows it. In `a, b int, c string` the first
  // call yields a and b with type int and stops at the second comma, which the caller takes.
  while (at(Kind::Comma) && ahead(1).kind == Kind::Ident) {
    next();
    skipNL();
    g.names.push_back(expectIdent());
    skipNL();
  }
  if (at(Kind::Colon)) failf("le type suit le nom");
  g.type = typ();
  return g;
}

void parser::paramGroup(std::vector<Param>& out) {
  nameGroup g = nameTypeList();
  // The names of one group point at one shared Type node, so changing it through one parameter
  // changes the others.
  for (const Token& n : g.names) out.push_back(Param{text(n.Lit), g.type, n.pos()});
}

void parser::fieldGroup(std::vector<Field>& out) {
  nameGroup g = nameTypeList();
  for (const Token& n : g.names) out.push_back(Field{text(n.Lit), g.type, n.pos()});
}

std::vector<TypeParam> parser::typeParams() {
  std::vector<TypeParam> out;
  expect(Kind::LBrack);
  do {
    skipNL();
    const Token name = expectIdent();
    TypeParam tp{text(name.Lit), {}, name.pos()};
    if (at(Kind::Ident)) {
      tp.Bound = text(cur().Lit);
      next();
    }
    out.push_back(std::move(tp));
    skipNL();
  } while (accept(Kind::Comma));
  skipNL();
  expect(Kind::RBrack);
  return out;
}

// ---- Types -------------------------------------------------------------

List<Type*> parser::typeArgs() {
  // The same bracket may come up again in another reading of the text; a known failure is thrown
  // here before any token is looked at.
  replayFailure();
  failureMemo memo(*this);
  gather<Type> out(*this);
  expect(Kind::LBrack);
  do {
    skipNL();
    out.add(typ());
    skipNL();
  } while (accept(Kind::Comma));
  skipNL();
  expect(Kind::RBrack);
  return out.list(arena_);
}

Type* parser::typ() {
  // Counts one nesting level while this call runs, so `[][]T` takes three, and the recursion stays
  // within kMaxNesting.
  level lv(*this, cur());
  const Pos p = cur().pos();
  bool ptr = false;
  if (accept(Kind::Star)) {
    ptr = true;
    if (at(Kind::Star)) failf("pointeur : pas dans cette version");
  }
  switch (cur().kind) {
    case Kind::LBrack: {
      if (ptr) failf("pointeur : pas dans cette version");
      next();
      expect(Kind::RBrack);
      Type* t = arena_.make<Type>();
      t->Pos = p;
      t->Elem = typ();
      return t;
    }
    case Kind::Map:
      if (ptr) failf("pointeur : pas dans cette version");
      return mapType(p);
    case Kind::Arena: {
      if (ptr) failf("pointeur : pas dans cette version");
      next();
      Type* t = arena_.make<Type>();
      t->Name = "arena";
      t->Pos = p;
      return t;
    }
    case Kind::Chan:
    case Kind::Entree:
    case Kind::Sortie:
      return keyedType(ptr, p);
    default: {
      const Token name = expectIdent();
      Type* t = arena_.make<Type>();
      t->Name = text(name.Lit);
      t->Ptr = ptr;
      t->Pos = p;
      if (at(Kind::LBrack)) t->Args = typeArgs();
      return t;
    }
  }
}

// Requires the cursor on the keyword, whose text becomes the type's name. The argument count is
// checked here, so callers may use Args[0].
Type* parser::keyedType(bool ptr, Pos p) {
  const Text kw = text(cur().Lit);
  next();
  if (!at(Kind::LBrack)) failf("%s attend 1 type", kw);
  List<Type*> args = typeArgs();
  if (args.size() != 1) failf("%s attend 1 type", kw);
  Type* t = arena_.make<Type>();
  t->Name = kw;
  t->Ptr = ptr;
  t->Args = args;
  t->Pos = p;
  return t;
}

// ---- Entry -------------------------------------------------------------

ParseResult Parse(Arena& arena, std::string_view path, std::string_view src) {
  // lx must live for the whole parse, since the parser reads its tokens.
  LexResult lx = Lex(path, src);
  if (lx.err) return {nullptr, lx.err};
  parser p(arena, path, lx.tokens);
  File* f = nullptr;
  try {
    f = p.parseFile();
  } catch (const bailout&) {
    return {nullptr, p.err};
  }
  f->Path = std::string(path);
  return {f, nullptr};
}

Parsed Parse(std::string_view path, std::string_view src) {
  Parsed out;
  // The arena sits in its own heap block, so moving the Parsed leaves the nodes where they are and
  // file valid.
  out.arena = std::make_unique<Arena>();
  ParseResult r = Parse(*out.arena, path, src);
  out.file = r.file;
  out.err = r.err;
  return out;
}

}  // namespace qv
