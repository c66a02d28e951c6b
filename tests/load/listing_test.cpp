// Listing a package directory: its sources and its side files, and the
// loader's small helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "load/fs.h"
#include "load/loader.h"
#include "qv/error.h"
#include "tempdir.h"

namespace {

using testing_util::TempDir;

// Each entry that must be left out fails for a different reason: leading dot, other extension,
// letter case, or being a directory or FIFO despite a matching name.
TEST(Sources, NameOrderWithoutHiddenOrOtherFiles) {
  TempDir t;
  // Created before a.qv, so the expected order has to come from sorting.
  t.write("b.qv", "");
  t.write("a.qv", "");
  t.write(".hidden.qv", "");
  t.write("notes.txt", "");
  t.write("A.QV", "");  // the extension's letter case counts
  t.mkdir("sub");
  t.mkdir("dir.qv");
  t.fifo("pipe.qv");
  t.symlink(t.at("a.qv"), "link.qv");
  // The target is never created. The listing must keep the link and report no error, which leaves
  // the failure to whoever reads the file.
  t.symlink(t.at("gone"), "dangling.qv");
  const load::Paths got = load::sources(t.path());
  ASSERT_EQ(got.err, nullptr);
  // A FIFO and a directory are never sources; a link to a regular file is,
  // and so is a dangling link (its read then fails with the platform's text).
  EXPECT_EQ(got.paths, (std::vector<std::string>{t.at("a.qv"), t.at("b.qv"), t.at("dangling.qv"),
                                                 t.at("link.qv")}));
}

// The extra "/./" and the trailing slash must vanish from the results, so one file has one
// spelling however the directory was written.
TEST(Sources, PathsAreJoinedAndCleaned) {
  TempDir t;
  t.write("p/a.qv", "");
  const load::Paths got = load::sources(t.path() + "/./p/");
  ASSERT_EQ(got.err, nullptr);
  EXPECT_EQ(got.paths, std::vector<std::string>{t.at("p/a.qv")});
}

// Unlike the source extension, these extensions match in either letter case. A header, a hidden
// file, a name without a dot and "c.", whose extension is empty, are all left out.
TEST(Sidecars, CAndCppFilesInAnyLetterCase) {
  TempDir t;
  // Created in reverse, from y down to v, while the expected list runs from v up to y.
  for (const char* n : {"y.cc", "x.CPP", "w.cxx", "v.C", "z.h", ".hidden.c", "a.qv", "noext", "c."})
    t.write(n, "");
  // This directory and the FIFO below have matching extensions and can be told apart only by their
  // kind.
  t.mkdir("dir.c");
  t.fifo("pipe.cc");
  const load::Paths got = load::sidecars(t.path());
  ASSERT_EQ(got.err, nullptr);
  EXPECT_EQ(got.paths,
            (std::vector<std::string>{t.at("v.C"), t.at("w.cxx"), t.at("x.CPP"), t.at("y.cc")}));
}

// The text starts with "open", while load::load on a missing directory answers with "stat", since
// it looks at the directory before listing it.
TEST(Listing, MissingDirectoryGivesThePlatformText) {
  TempDir t;
  const std::string d = t.at("nope");
  EXPECT_EQ(load::sources(d).err->Text(), "open " + d + ": no such file or directory");
  EXPECT_EQ(load::sidecars(d).err->Text(), "open " + d + ": no such file or directory");
}

// The prefix is the letter p and then the 32-bit FNV-1a hash of the path in base 36. The empty
// path leaves the offset basis 2166136261, which is ztntfp; "a" hashes to 3826002220, which is
// 1r9wi7g. A 32-bit value needs at most seven such digits, so a prefix has at most eight
// characters.
TEST(PkgPrefix, FnvInBase36) {
  const struct {
    std::string path, want;
  } cases[] = {
      {"abc", "p7aigaz"},
      {"", "pztntfp"},  // the offset basis alone
      {"a", "p1r9wi7g"},
      {"/tmp/lib", "p1m7gy7v"},
  };
  for (const auto& c : cases) EXPECT_EQ(load::pkgPrefix(c.path), c.want) << c.path;
}

// The helper is given the error tree and must return the message of one record without its path
// and position, or the whole text when the tree holds no record.
TEST(FirstErrLine, FirstPositionedRecordDepthFirst) {
  // The column is fixed at 1 because it never shows in the result.
  const auto at = [](std::string path, int line, std::string m) -> msg::Err {
    return std::make_shared<qv::Error>(std::move(path), line, 1, std::move(m));
  };
  const struct {
    const char* name;
    msg::Err err;
    std::string want;
  } cases[] = {
      {"plain", msg::Plain("d: no .qv"), "d: no .qv"},
      {"record", at("a.qv", 3, "boom"), "boom"},
      {"record without line", at("a.qv", 0, "flat"), "flat"},
      {"joined", msg::Join({msg::Plain("x"), at("a.qv", 1, "first"), at("b.qv", 2, "second")}),
       "first"},
      {"nested first", msg::Join({msg::Join({msg::Plain("x"), at("a.qv", 1, "deep")}),
                                  at("b.qv", 2, "shallow")}),
       "deep"},
      {"wrapped", msg::Wrap("ctx: ", msg::Join({at("a.qv", 1, "inner")})), "inner"},
      {"no record", msg::Join({msg::Plain("one"), msg::Plain("two")}), "one\ntwo"},
      {"none", nullptr, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(load::firstErrLine(c.err), c.want) << c.name;
}

// Names count, not directories: lib is a duplicate though both entries lead to ../lib, and util
// would be one though its paths differ.
TEST(DupImportName, SecondImportOfANameAcrossFiles) {
  testing_util::ScopedLang fr("fr");
  const std::vector<load::impRef> refs = {
      {"lib", "../lib", {1, 1}, "/p/a.qv"},
      {"util", "../util", {2, 1}, "/p/a.qv"},
      {"lib", "../lib", {1, 1}, "/p/b.qv"},  // same directory, same name: still two
      {"util", "../other", {4, 1}, "/p/b.qv"},
  };
  // Two names are repeated, and the error is for the repeat that comes first in the list, the
  // third entry, at the position of that second import.
  const msg::Err e = load::dupImportName(refs);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Text(), "/p/b.qv:1:1: lib : deux imports du même nom");
  EXPECT_EQ(load::dupImportName({refs[0], refs[1]}), nullptr);
  // Declared in the same scope as fr, so it is destroyed before it. The duplicate is looked up
  // again under the new language.
  testing_util::ScopedLang en("en");
  EXPECT_EQ(load::dupImportName(refs)->Text(), "/p/b.qv:1:1: lib: two imports of the same name");
}

TEST(Warns, FormattedInFileOrder) {
  qv::File a, b, c;
  a.Path = "p/a.qv";
  a.Warns.emplace_back("p/a.qv", 4, 3, "code non exécuté");
  b.Path = "p/b.qv";
  c.Path = "p/c.qv";
  c.Warns.emplace_back("p/c.qv", 1, 1, "unreachable code");
  c.Warns.emplace_back("p/c.qv", 0, 0, "flat");
  EXPECT_EQ(load::formatWarns({&a, &b, &c}),
            "p/a.qv:4:3: code non exécuté\np/c.qv:1:1: unreachable code\np/c.qv: flat");
  // A file without warnings adds no empty line, and the result has no newline at its end.
  EXPECT_EQ(load::formatWarns({&b}), "");
  EXPECT_EQ(load::formatWarns({}), "");
}

// One function with a body anywhere in the list is enough. Extern functions alone do not count,
// and neither do files without declarations.
TEST(HasCode, AFunctionThatIsNotExtern) {
  qv::Fn ext, body;
  ext.Extern = true;
  qv::File none, onlyExtern, withCode;
  onlyExtern.Decls = {&ext};
  withCode.Decls = {&ext, &body};
  EXPECT_FALSE(load::hasCode({}));
  EXPECT_FALSE(load::hasCode({&none, &onlyExtern}));
  EXPECT_TRUE(load::hasCode({&onlyExtern, &withCode}));
}

// Cleaning works on the text alone. A ".." above the root is dropped, as in "/../a", but a
// relative path keeps those it cannot cancel: "a/../.." becomes "..". An empty path becomes ".".
TEST(Paths, CleanJoinDir) {
  const struct {
    std::string in, clean;
  } cleans[] = {
      {"", "."},         {"a//b/./c/", "a/b/c"}, {"/../a", "/a"},   {"a/../..", ".."},
      {"../a/../b", "../b"}, {"/", "/"},          {"./", "."},       {"a/b/../../c", "c"},
      {"//x", "/x"},     {"../../x/..", "../.."},
  };
  for (const auto& c : cleans) EXPECT_EQ(load::cleanPath(c.in), c.clean) << c.in;
  // Joining also cleans: /p/q/../lib shrinks to /p/lib, the way an import path is resolved against
  // its package. An empty first part adds no slash, so the result stays relative.
  EXPECT_EQ(load::joinPath("/p/q", "../lib"), "/p/lib");
  EXPECT_EQ(load::joinPath(".", "a.qv"), "a.qv");
  EXPECT_EQ(load::joinPath("", "a.qv"), "a.qv");
  // The result is never empty: a bare name lies in "." and a file at the root lies in "/".
  EXPECT_EQ(load::dirPath("/p/q/a.qv"), "/p/q");
  EXPECT_EQ(load::dirPath("a.qv"), ".");
  EXPECT_EQ(load::dirPath("/a.qv"), "/");
}

// The first word tells the stage: "open" for a path that is not there, "read" for one that exists
// but is of the wrong kind. A directory has a message of its own, apart from other special files.
TEST(ReadFile, OnlyRegularFiles) {
  TempDir t;
  const std::string f = t.write("a.qv", "x\n");
  const std::string d = t.mkdir("d.qv");
  const std::string p = t.fifo("p.qv");
  EXPECT_EQ(load::readFile(f).text, "x\n");
  EXPECT_EQ(load::readFile(d).err->Text(), "read " + d + ": is a directory");
  // A FIFO without a writer is refused at once instead of blocking.
  EXPECT_EQ(load::readFile(p).err->Text(), "read " + p + ": not a regular file");
  // A character device opens without trouble, so it must be refused by its kind and not by a
  // failing open.
  EXPECT_EQ(load::readFile("/dev/null").err->Text(), "read /dev/null: not a regular file");
  EXPECT_EQ(load::readFile(t.at("gone")).err->Text(),
            "open " + t.at("gone") + ": no such file or directory");
}

}  // namespace
