// The catalogue's shape, and the error values Plain, Join and Wrap.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "lang_env.h"
#include "msg/msg.h"

namespace {

using testenv::LocaleGuard;

// The placeholders of a text, in order ("sd" for "%s ... %d").
std::string verbs(std::string_view t) {
  std::string out;
  // Testing i + 1 rather than size() - 1 keeps an empty text from wrapping the unsigned bound, and
  // leaves a lone % at the end uncounted.
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] != '%') continue;
    if (t[i + 1] == 's' || t[i + 1] == 'd') out += t[i + 1];
    // Steps over the character after the %, so the second % of "%%s" is not taken for the start of
    // a "%s".
    ++i;
  }
  return out;
}

TEST(Catalogue, Shape) {
  // 192 shared rows plus the parser's nesting limit.
  ASSERT_EQ(msg::catalogueSize(), 193u);
  std::set<std::string_view> keys;
  for (std::size_t i = 0; i < msg::catalogueSize(); ++i) {
    const auto [fr, en] = msg::catalogueRow(i);
    EXPECT_FALSE(fr.empty()) << i;
    EXPECT_FALSE(en.empty()) << i;
    // insert() reports false for a text already in the set. The French text is the lookup key, so
    // a repeat would leave two rows competing for one key.
    EXPECT_TRUE(keys.insert(fr).second) << "repeated key " << fr;
    // Arguments are filled in by position, so a translation has to keep the verbs in the same
    // order: "sd" against "ds" fails.
    EXPECT_EQ(verbs(fr), verbs(en)) << i << ": " << fr;
    // verbs() skips "%%", so the comparison above would not notice one.
    EXPECT_EQ(fr.find("%%"), std::string_view::npos) << i;
  }
}

// Every row is found by its key, in both languages.
TEST(Catalogue, EveryRowTranslates) {
  LocaleGuard env;
  for (std::size_t i = 0; i < msg::catalogueSize(); ++i) {
    const auto [fr, en] = msg::catalogueRow(i);
    env.use("en");
    EXPECT_EQ(msg::Tr(fr), en) << i;
    env.use("fr");
    EXPECT_EQ(msg::Tr(fr), fr) << i;
  }
}

TEST(Catalogue, Rows) {
  // Ties chosen indices to their exact texts, so a row inserted or moved ahead of them shows up.
  // Index 192 is the last of the 193 rows.
  const struct {
    std::size_t i;
    const char *fr, *en;
  } rows[] = {
      {1, "%s: pas d'argument", "%s: no argument"},
      {20, "%s : deux imports du même nom", "%s: two imports of the same name"},
      {24, "fin de fichier", "end of file"},
      {25, "saut de ligne", "newline"},
      {26, "nom", "name"},
      {27, "entier", "integer"},
      {28, "chaîne", "string"},
      {29, "jeton", "token"},
      {30, "UTF-8 invalide", "invalid UTF-8"},
      {41, "échappement", "bad escape"},
      {85, "extern attend int, string ou []u8", "extern expects int, string, or []u8"},
      {152, "%s : argument %d : %s, attendu %s", "%s: argument %d: %s, expected %s"},
      {188, "len", "len"},
      {191, "le résumé des appels ne converge pas en %d itérations",
       "call-summary analysis did not converge within %d iterations"},
      {192, "imbrication trop profonde", "nesting too deep"},
  };
  for (const auto& r : rows) {
    const auto [fr, en] = msg::catalogueRow(r.i);
    EXPECT_EQ(fr, r.fr) << r.i;
    EXPECT_EQ(en, r.en) << r.i;
  }
}

// Row 0: the toolchain's usage text, six lines each ending in a line feed.
TEST(Catalogue, UsageRow) {
  const auto [fr, en] = msg::catalogueRow(0);
  for (std::string_view t : {fr, en}) {
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 6) << t;
    EXPECT_TRUE(t.ends_with('\n')) << t;
  }
  EXPECT_NE(fr.find("[répertoire]"), std::string_view::npos);
  // Catches an English text placed in the French column.
  EXPECT_EQ(fr.find("[directory]"), std::string_view::npos);
  EXPECT_NE(en.find("[directory]"), std::string_view::npos);
}

TEST(Failure, PlainJoinWrap) {
  const msg::Err a = msg::Plain("a");
  const msg::Err b = msg::Plain("b");
  EXPECT_EQ(a->Text(), "a");
  EXPECT_TRUE(a->Causes().empty());

  EXPECT_EQ(msg::Join({}), nullptr);
  EXPECT_EQ(msg::Join({nullptr, nullptr}), nullptr);
  // The null entries leave no trace: four inputs give two causes and a single line feed between
  // the texts.
  const msg::Err j = msg::Join({nullptr, a, nullptr, b});
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->Text(), "a\nb");
  ASSERT_EQ(j->Causes().size(), 2u);
  EXPECT_EQ(j->Causes()[0], a);
  EXPECT_EQ(j->Causes()[1], b);
  EXPECT_EQ(msg::Join({a})->Text(), "a");

  // Wrap adds no separator of its own; the " : " belongs to the prefix.
  const msg::Err w = msg::Wrap("import x : ", j);
  EXPECT_EQ(w->Text(), "import x : a\nb");
  // The joined error stays one cause and is not flattened into a and b.
  ASSERT_EQ(w->Causes().size(), 1u);
  EXPECT_EQ(w->Causes()[0], j);
  // Unlike Join with nothing but nulls, Wrap of a null cause still yields an error.
  const msg::Err bare = msg::Wrap("seul", nullptr);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->Text(), "seul");
  EXPECT_TRUE(bare->Causes().empty());
}

}  // namespace
