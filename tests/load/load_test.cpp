// Loading a package directory: the failures that need no import.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "load/loader.h"
#include "tempdir.h"

namespace {

using testing_util::ScopedLang;
using testing_util::TempDir;

// setup builds the tree and returns the path to load, which need not be a directory. The expected
// texts take the same TempDir because its path is known only at run time.
struct LoadCase {
  const char* name;
  std::function<std::string(const TempDir&)> setup;  // gives the directory to load
  std::function<std::string(const TempDir&)> fr, en;
};

TEST(Load, DirectoryLevelFailures) {
  // The first cases follow the order of the checks: the path must exist, then be a directory, then
  // hold a source. Texts from the platform are the same in both languages.
  const LoadCase cases[] = {
      {"missing directory", [](const TempDir& t) { return t.at("nope"); },
       [](const TempDir& t) { return "stat " + t.at("nope") + ": no such file or directory"; },
       [](const TempDir& t) { return "stat " + t.at("nope") + ": no such file or directory"; }},
      {"not a directory", [](const TempDir& t) { return t.write("f.qv", ""); },
       [](const TempDir& t) { return t.at("f.qv") + ": attendu un répertoire"; },
       [](const TempDir& t) { return t.at("f.qv") + ": expected a directory"; }},
      {"no source",
       [](const TempDir& t) {
         // Three entries that are no sources for three reasons: another extension, a leading dot,
         // and a directory with a matching name. A directory that is not empty can still have no
         // source.
         t.write("p/notes.txt", "");
         t.write("p/.hidden.qv", "");
         t.mkdir("p/sub.qv");
         return t.at("p");
       },
       [](const TempDir& t) { return t.at("p") + ": pas de .qv"; },
       [](const TempDir& t) { return t.at("p") + ": no .qv"; }},
      // A FIFO named like a source is no source: the load goes on without
      // reading it, so it never waits for a writer.
      {"only a FIFO",
       [](const TempDir& t) {
         t.fifo("p/x.qv");
         return t.at("p");
       },
       [](const TempDir& t) { return t.at("p") + ": pas de .qv"; },
       [](const TempDir& t) { return t.at("p") + ": no .qv"; }},
      {"dangling link",
       [](const TempDir& t) {
         // A valid file next to the link, so the error can only come from the link and is not "no
         // .qv".
         t.write("p/a.qv", "");
         // The target comes first, then the name of the link. The expected message names the link,
         // p/b.qv, and not the missing target.
         t.symlink(t.at("gone.qv"), "p/b.qv");
         return t.at("p");
       },
       [](const TempDir& t) { return "open " + t.at("p/b.qv") + ": no such file or directory"; },
       [](const TempDir& t) { return "open " + t.at("p/b.qv") + ": no such file or directory"; }},
      // Every file's first error, in file order; the valid file between
      // them changes nothing.
      {"syntax errors in two files",
       [](const TempDir& t) {
         // Written in reverse, so the order of the two messages has to come from the listing. Two
         // newlines and two spaces put the @ at 3:3.
         t.write("p/c.qv", "\n\n  @\n");
         t.write("p/b.qv", "");
         t.write("p/a.qv", "\t\n");
         return t.at("p");
       },
       [](const TempDir& t) {
         return t.at("p/a.qv") + ":1:1: tabulation refusée\n" + t.at("p/c.qv") +
                ":3:3: caractère inattendu '@'";
       },
       [](const TempDir& t) {
         return t.at("p/a.qv") + ":1:1: tab refused\n" + t.at("p/c.qv") +
                ":3:3: unexpected character '@'";
       }},
  };
  for (const LoadCase& c : cases) {
    for (const char* lang : {"fr", "en"}) {
      TempDir t;
      const std::string dir = c.setup(t);
      // Must outlive the comparisons below, including the one with load::Check, since they read
      // texts in this language.
      ScopedLang l(lang);
      load::Loaded got = load::load(dir);
      ASSERT_NE(got.err, nullptr) << c.name;
      EXPECT_EQ(got.err->Text(), std::string(lang) == "fr" ? c.fr(t) : c.en(t))
          << c.name << " (" << lang << ")";
      // No partial result: files that parsed are withheld along with the side files.
      EXPECT_TRUE(got.files.empty()) << c.name;
      EXPECT_TRUE(got.sidecars.empty()) << c.name;
      // Check has to fail with the very same text on the same, unchanged directory, so the two
      // entry points cannot drift apart.
      EXPECT_EQ(load::Check(dir)->Text(), got.err->Text()) << c.name;
    }
  }
}

}  // namespace
