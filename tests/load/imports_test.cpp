// Loading packages with their imports: load order, the import context,
// package prefixes and the failures placed at imports.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "load/fs.h"
#include "load/loader.h"
#include "qv/parse.h"
#include "tempdir.h"

namespace {

using testing_util::ScopedLang;
using testing_util::TempDir;

// A package with this text can be loaded at the top but is refused when another package imports
// it, so the cases below choose between it and kLib by the role of the directory.
const char kMain[] = "func main() int {\n  return 0\n}\n";
// Without a main the package may be imported, and F, starting with a capital, shows up in the
// import context of its importer.
const char kLib[] = "func F(a int) int {\n  return a\n}\n";

// Keeps the order of the files, so a comparison with an expected list checks the load order as
// well as the contents.
std::vector<std::string> paths(const std::vector<qv::File*>& files) {
  std::vector<std::string> out;
  for (const qv::File* f : files) out.push_back(f->Path);
  return out;
}

// The imports form a diamond: p reaches s once through q and once through r. s must be listed a
// single time, before q, because q's loading cannot end until s is done.
TEST(Imports, SharedImportLoadedOnceInLoadOrder) {
  TempDir t;
  // Written before a.qv although a.qv is expected first, so the order of creation cannot pass for
  // the name order.
  t.write("p/b.qv", "import \"../r\" r\n");
  t.write("p/a.qv", std::string("import \"../q\" q\n") + kMain);
  // Side files may stay empty here: they are picked by name and the loader only lists them. r gets
  // none, so the expected list goes straight from p to s and q.
  t.write("p/main.c", "");
  t.write("q/q.qv", std::string("import \"../s\" s\n") + kLib);
  t.write("q/q.cc", "");
  t.write("r/r.qv", std::string("import \"../s\" s\n") + kLib);
  // s declares one of each kind, a struct, an interface, a function and an extern function, so
  // that the prefix can be checked on each of them.
  t.write("s/s.qv", "struct T {\n  a int\n}\ninterface I {\n  M() int\n}\n" +
                        std::string(kLib) + "extern func Ext(a int) int\n");
  t.write("s/s.CPP", "");
  const load::Loaded l = load::load(t.at("p"));
  // The streamed text is evaluated only when the assertion fails, which is when err is set, so the
  // call through err does not touch a null pointer on success.
  ASSERT_EQ(l.err, nullptr) << l.err->Text();
  // The package's own files, then S before Q (which imports it), then R:
  // each directory once, in the order its loading ended.
  EXPECT_EQ(paths(l.files), (std::vector<std::string>{t.at("p/a.qv"), t.at("p/b.qv"),
                                                      t.at("s/s.qv"), t.at("q/q.qv"),
                                                      t.at("r/r.qv")}));
  EXPECT_EQ(l.sidecars,
            (std::vector<std::string>{t.at("p/main.c"), t.at("s/s.CPP"), t.at("q/q.cc")}));
  // Declarations of imported packages carry their prefix, extern functions
  // and the loaded package's own declarations none.
  const std::string sp = load::pkgPrefix(t.at("s"));
  // Index 2 is s.qv and index 3, used further down, is q.qv by the order expected above. A change
  // in load order has to be followed here too.
  const qv::File* s = l.files[2];
  // Structs and interfaces have lists of their own, so Decls holds just F and Ext, in source
  // order. The assertion stops the test before the indexing if that changes.
  ASSERT_EQ(s->Decls.size(), 2u);
  EXPECT_EQ(s->Structs[0]->Pkg, sp);
  EXPECT_EQ(s->Ifaces[0]->Pkg, sp);
  EXPECT_EQ(s->Decls[0]->Pkg, sp);
  EXPECT_EQ(s->Decls[1]->Pkg, "");
  EXPECT_EQ(l.files[0]->Decls[0]->Pkg, "");
  EXPECT_EQ(l.files[3]->Decls[0]->Pkg, load::pkgPrefix(t.at("q")));
}

// Calls collectImports directly, without load, to look at the context it builds for the importing
// package: import names, callable functions and prefixes, each keyed by the name given in the
// import and not by the directory.
TEST(Imports, ContextOfTheImportedPackages) {
  TempDir t;
  // Of these declarations only F and Ext are expected in the context's functions. The struct, the
  // method M, the lower-case function and the one starting with an underscore must stay out.
  t.write("lib/b.qv",
          "func F(a int) int {\n  return a\n}\n"
          "extern func Ext(a int) int\n"
          "struct T {\n  a int\n}\n"
          "func (me T) M() int {\n  return 1\n}\n"
          "func lower() int {\n  return 1\n}\n"
          "func _under() int {\n  return 1\n}\n");
  // A second file of the same package: its G must land in the same table as F and Ext. Its two
  // parameters, unlike F's one, let the test see that the table leads to the right declaration.
  t.write("lib/a.qv", "func G(a int, b int) int {\n  return a\n}\n");
  t.write("more/.hidden.qv", kLib);  // hidden sources count in an imported package
  // The importing files exist only as text handed to the parser. Their directory is what the
  // relative import paths are resolved against, ../lib from p giving lib beside it.
  const std::string dir = t.mkdir("p");
  qv::Arena arena;
  qv::ParseResult a = qv::Parse(arena, dir + "/a.qv", "import \"../lib\" lib\nimport \"../more\" m\n");
  ASSERT_EQ(a.err, nullptr) << a.err->Text();
  load::Imports imp = load::collectImports(arena, {a.file}, dir);
  ASSERT_EQ(imp.err, nullptr) << imp.err->Text();
  ASSERT_TRUE(imp.ctx.has_value());
  // The directory more is imported as m, so the key is m, and the directory's own name appears
  // nowhere in the context.
  EXPECT_EQ(imp.ctx->Names, (check::strMap<bool>{{"lib", true}, {"m", true}}));
  std::vector<std::string> libFuncs;
  for (const auto& [name, fn] : imp.ctx->Funcs.at("lib")) libFuncs.push_back(name);
  EXPECT_EQ(libFuncs, (std::vector<std::string>{"Ext", "F", "G"}));
  EXPECT_EQ(imp.ctx->Funcs.at("lib").at("G")->Params.size(), 2u);
  EXPECT_EQ(imp.ctx->Funcs.at("m").size(), 1u);
  EXPECT_EQ(imp.ctx->Prefix, (check::strMap<std::string>{
                                 {"lib", load::pkgPrefix(t.at("lib"))},
                                 {"m", load::pkgPrefix(t.at("more"))}}));
  // Only files of imported packages are returned. The importing a.qv is not among them, so a
  // caller has to add its own files itself.
  EXPECT_EQ(paths(imp.files), (std::vector<std::string>{t.at("lib/a.qv"), t.at("lib/b.qv"),
                                                        t.at("more/.hidden.qv")}));

  // A file without imports gives no context at all, which differs from a context with empty
  // tables: has_value() is how a caller tells the two apart.
  qv::ParseResult none = qv::Parse(arena, dir + "/b.qv", kMain);
  ASSERT_EQ(none.err, nullptr);
  load::Imports nothing = load::collectImports(arena, {none.file}, dir);
  EXPECT_EQ(nothing.err, nullptr);
  EXPECT_FALSE(nothing.ctx.has_value());
  EXPECT_TRUE(nothing.files.empty());
}

// One failing tree. The expected messages are functions because they contain absolute paths, and
// the temporary directory is known only once the case runs.
struct FailCase {
  const char* name;
  std::map<std::string, std::string> files;  // relative path -> text; "" names a FIFO when the path ends in "|"
  // The expected error, given a function that makes a relative path absolute.
  std::function<std::string(std::function<std::string(const std::string&)>)> fr, en;
};

// Each tree is built and loaded once per language, and the whole text is compared, so the
// position, the import name and the wording are all fixed.
TEST(Imports, FailuresAtTheImport) {
  // One line long, so this import stands at 1:1 of a file that starts with it. Cases that put
  // newlines in front move the expected line: two of them give 3:1.
  const std::string imp = "import \"../lib\" lib\n";
  // Of the three cycles, the first is noticed late: p loads q, q imports p, and p's import of q
  // then meets q still loading, so the error is at p/a.qv. With a main in p, the refusal of p as
  // an import comes earlier, at q/q.qv. Between lib and q the cycle closes at q's import of lib,
  // under its local name back.
  const FailCase cases[] = {
      {"two imports of one name across two files",
       {{"p/a.qv", imp + kMain}, {"p/b.qv", "\n\nimport \"../other\" lib\n"},
        {"lib/l.qv", kLib}, {"other/o.qv", kLib}},
       [](auto at) { return at("p/b.qv") + ":3:1: lib : deux imports du même nom"; },
       [](auto at) { return at("p/b.qv") + ":3:1: lib: two imports of the same name"; }},
      {"same directory twice under one name",
       {{"p/a.qv", imp + kMain}, {"p/b.qv", imp}, {"lib/l.qv", kLib}},
       [](auto at) { return at("p/b.qv") + ":1:1: lib : deux imports du même nom"; },
       [](auto at) { return at("p/b.qv") + ":1:1: lib: two imports of the same name"; }},
      {"missing import directory",
       {{"p/a.qv", "import \"../nope\" lib\n" + std::string(kMain)}},
       [](auto at) { return at("p/a.qv") + ":1:1: import lib : ../nope introuvable"; },
       [](auto at) { return at("p/a.qv") + ":1:1: import lib: ../nope not found"; }},
      {"imported directory without sources",
       {{"p/a.qv", imp + kMain}, {"lib/notes.txt", ""}, {"lib/x.qv|", ""}, {"lib/d.qv/y.qv", kLib}},
       [](auto at) { return at("p/a.qv") + ":1:1: import lib : pas de .qv dans ../lib"; },
       [](auto at) { return at("p/a.qv") + ":1:1: import lib: no .qv in ../lib"; }},
      {"syntax error in an imported package: its full text",
       {{"p/a.qv", imp + kMain}, {"lib/l.qv", kLib}, {"lib/m.qv", "\n  @\n"}},
       [](auto at) {
         // Two positions in one message: first the import in p/a.qv, then the inner error with its
         // own path. The @ follows one newline and two spaces, hence 2:3.
         return at("p/a.qv") + ":1:1: import lib : " + at("lib/m.qv") + ":2:3: caractère inattendu '@'";
       },
       [](auto at) {
         return at("p/a.qv") + ":1:1: import lib: " + at("lib/m.qv") + ":2:3: unexpected character '@'";
       }},
      {"imported package with a main",
       {{"p/a.qv", "\n" + imp + kMain}, {"lib/l.qv", kMain}},
       [](auto at) { return at("p/a.qv") + ":2:1: import lib : le paquet a un main"; },
       [](auto at) { return at("p/a.qv") + ":2:1: import lib: the package has a main"; }},
      {"cycle back to the loaded package, which has no main",
       {{"p/a.qv", "import \"../q\" q\n" + std::string(kLib)},
        {"q/q.qv", "import \"../p\" p\n" + std::string(kLib)}},
       [](auto at) { return at("p/a.qv") + ":1:1: q : cycle d'imports"; },
       [](auto at) { return at("p/a.qv") + ":1:1: q: import cycle"; }},
      {"cycle back to the loaded package, which has a main",
       {{"p/a.qv", "import \"../q\" q\n" + std::string(kMain)},
        {"q/q.qv", "import \"../p\" p\n" + std::string(kLib)}},
       [](auto at) { return at("q/q.qv") + ":1:1: import p : le paquet a un main"; },
       [](auto at) { return at("q/q.qv") + ":1:1: import p: the package has a main"; }},
      {"cycle between two imported packages",
       {{"p/a.qv", imp + kMain}, {"lib/l.qv", "import \"../q\" q\n" + std::string(kLib)},
        {"q/q.qv", "import \"../lib\" back\n" + std::string(kLib)}},
       [](auto at) { return at("q/q.qv") + ":1:1: back : cycle d'imports"; },
       [](auto at) { return at("q/q.qv") + ":1:1: back: import cycle"; }},
      {"failure further down stays at the import that reached it",
       {{"p/a.qv", imp + kMain}, {"lib/l.qv", "\nimport \"../gone\" g\n" + std::string(kLib)}},
       [](auto at) { return at("lib/l.qv") + ":2:1: import g : ../gone introuvable"; },
       [](auto at) { return at("lib/l.qv") + ":2:1: import g: ../gone not found"; }},
      {"all functions extern",
       {{"p/a.qv", "extern func f(a int) int\nextern func g() int\n"}},
       [](auto at) { return at("p") + ": pas de fonction"; },
       [](auto at) { return at("p") + ": no function"; }},
      {"syntax error in one file, the other valid: nothing imported",
       {{"p/a.qv", "import \"../nope\" lib\n" + std::string(kMain)}, {"p/b.qv", "func\n"}},
       [](auto at) { return at("p/b.qv") + ":1:5: attendu un nom, trouvé saut de ligne"; },
       [](auto at) { return at("p/b.qv") + ":1:5: expected a name, found newline"; }},
  };
  for (const FailCase& c : cases) {
    for (const char* lang : {"fr", "en"}) {
      // A new directory for each language as well as each case, so no file of an earlier tree can
      // be found by a later load.
      TempDir t;
      for (const auto& [rel, text] : c.files) {
        // The bar is only a mark in the table and is cut off before the name is used: "lib/x.qv|"
        // makes a FIFO called lib/x.qv.
        if (rel.ends_with("|"))
          t.fifo(rel.substr(0, rel.size() - 1));
        else
          t.write(rel, text);
      }
      // Holds t by reference, so it may be used only within this iteration.
      const auto at = [&t](const std::string& rel) { return t.at(rel); };
      // Set before the load and kept until Text() has been read, so the wording is in this
      // language whether it is chosen at the failure or when the text is asked for.
      ScopedLang l(lang);
      const load::Loaded got = load::load(t.at("p"));
      ASSERT_NE(got.err, nullptr) << c.name;
      EXPECT_EQ(got.err->Text(), std::string(lang) == "fr" ? c.fr(at) : c.en(at))
          << c.name << " (" << lang << ")";
      // A failed load hands over no files, not even those that parsed: in the last case p/a.qv is
      // valid and still does not appear.
      EXPECT_TRUE(got.files.empty());
    }
  }
}

}  // namespace
