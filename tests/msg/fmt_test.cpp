// Translation (Tr), the typed formatter (Fmt) and error values (Errorf).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lang_env.h"
#include "msg/msg.h"

namespace {

using namespace std::string_literals;
using testenv::LocaleGuard;

// One key with the text expected in each language. The fields are std::string, so a key holding a
// NUL byte keeps its full length.
struct TrCase {
  std::string key, fr, en;
};

// Lookup is exact: a trailing blank or a capital first letter makes the known key "interface vide"
// unknown. The NUL case needs the s suffix, since a plain literal converted to std::string would
// end after the "a".
const TrCase kTrCases[] = {
    {"interface vide", "interface vide", "empty interface"},
    {"fin de fichier", "fin de fichier", "end of file"},
    {"chaîne", "chaîne", "string"},
    {"commentaire //", "commentaire //", "a // comment"},
    {"type %s inconnu", "type %s inconnu", "unknown type %s"},
    {"imbrication trop profonde", "imbrication trop profonde", "nesting too deep"},
    // Unknown keys: the key itself in French, marked in English.
    {"pas une clé", "pas une clé", "UNTRANSLATED(pas une clé)"},
    {"", "", "UNTRANSLATED()"},
    {"interface vide ", "interface vide ", "UNTRANSLATED(interface vide )"},
    {"Interface vide", "Interface vide", "UNTRANSLATED(Interface vide)"},
    {"a\0b"s, "a\0b"s, "UNTRANSLATED(a\0b)"s},
    // "%s" passes finished texts through, in both languages.
    {"%s", "%s", "%s"},
    {"%d", "%d", "UNTRANSLATED(%d)"},
};

TEST(Tr, BothLanguages) {
  for (const TrCase& c : kTrCases) {
    LocaleGuard env;
    env.use("fr");
    EXPECT_EQ(msg::Tr(c.key), c.fr) << c.key;
    env.use("en");
    EXPECT_EQ(msg::Tr(c.key), c.en) << c.key;
  }
}

// A format key, its arguments and the finished text in each language. The arguments view their
// texts, so a string put in args has to outlive the table's use.
struct FmtCase {
  std::string key;
  std::vector<msg::Arg> args;
  std::string fr, en;
};

// Argument texts live in these so the Arg views stay valid.
const std::string kNul = "a\0b"s;
// The escape \x1b ends at '[', which is no hex digit, so the string is eight bytes: 0x01, 0x1b,
// "[31m", CR and LF.
const std::string kControl = "\x01\x1b[31m\r\n"s;

// Built at the first call, once kNul and kControl exist. Arguments go in untranslated: "saut de
// ligne" stays French in the English text although the catalogue has a row for it, so a caller
// translates such a word first. The size_t made from -1 has to print as 18446744073709551615,
// which fails if unsigned values pass through a signed type and which assumes a 64-bit size_t.
const std::vector<FmtCase>& fmtCases() {
  static const std::vector<FmtCase> cases = {
      {"type %s inconnu", {"T"}, "type T inconnu", "unknown type T"},
      {"%s : %d arguments, attendu %d",
       {"f", 3, 1},
       "f : 3 arguments, attendu 1",
       "f: 3 arguments, expected 1"},
      {"%s : argument %d : %s, attendu %s",
       {"g", 2, "int", "[]u8"},
       "g : argument 2 : int, attendu []u8",
       "g: argument 2: int, expected []u8"},
      {"attendu %s, trouvé %s",
       {")", "saut de ligne"},
       "attendu ), trouvé saut de ligne",
       "expected ), found saut de ligne"},
      {"chan : %d arguments, attendu 1",
       {-5},
       "chan : -5 arguments, attendu 1",
       "chan: -5 arguments, expected 1"},
      {"le résumé des appels ne converge pas en %d itérations",
       {64L},
       "le résumé des appels ne converge pas en 64 itérations",
       "call-summary analysis did not converge within 64 iterations"},
      {"%s attend %d types",
       {"M", static_cast<std::size_t>(9000000000ULL)},
       "M attend 9000000000 types",
       "M expects 9000000000 types"},
      {"%s attend %d types",
       {"M", static_cast<std::size_t>(-1)},
       "M attend 18446744073709551615 types",
       "M expects 18446744073709551615 types"},
      {"%s attend %d types",
       {"M", INT64_MIN},
       "M attend -9223372036854775808 types",
       "M expects -9223372036854775808 types"},
      {"%s attend %d types", {"M", 0ULL}, "M attend 0 types", "M expects 0 types"},
      {"interface vide", {}, "interface vide", "empty interface"},
      // A finished text through "%s" comes out unchanged, whatever it holds.
      {"%s", {"fini : 100% %s %d"}, "fini : 100% %s %d", "fini : 100% %s %d"},
      {"%s", {kNul}, kNul, kNul},
      {"%s", {kControl}, kControl, kControl},
      {"%s", {""}, "", ""},
      // Arguments are never formats themselves.
      {"type %s inconnu", {"%s%d%%"}, "type %s%d%% inconnu", "unknown type %s%d%%"},
      {"type %s inconnu", {kNul}, "type a\0b inconnu"s, "unknown type a\0b"s},
      {"%s n'a pas %s", {"%s", "x"}, "%s n'a pas x", "%s has no x"},
      // Missing arguments.
      {"type %s inconnu", {}, "type %!s(MISSING) inconnu", "unknown type %!s(MISSING)"},
      {"%s : %d paramètres, attendu %d",
       {"f"},
       "f : %!d(MISSING) paramètres, attendu %!d(MISSING)",
       "f: %!d(MISSING) parameters, expected %!d(MISSING)"},
      // Extra arguments are dropped.
      {"interface vide", {"x", 1}, "interface vide", "empty interface"},
      // The verb decides nothing about the printing: a text under %d stays a text.
      {"chan : %d arguments, attendu 1",
       {"deux"},
       "chan : deux arguments, attendu 1",
       "chan: deux arguments, expected 1"},
      // A key unknown to English: marked, then formatted.
      {"clé %s inconnue", {"k"}, "clé k inconnue", "UNTRANSLATED(clé k inconnue)"},
      // Only %s, %d and %% are verbs; any other % is copied.
      {"100%% de %s", {"x"}, "100% de x", "UNTRANSLATED(100% de x)"},
      {"%x %q %s %", {"a"}, "%x %q a %", "UNTRANSLATED(%x %q a %)"},
      {"%%s", {"a"}, "%s", "UNTRANSLATED(%s)"},
      {"k\0%s"s, {"v"}, "k\0v"s, "UNTRANSLATED(k\0v)"s},
  };
  return cases;
}

TEST(Fmt, BothLanguages) {
  for (const FmtCase& c : fmtCases()) {
    LocaleGuard env;
    env.use("fr");
    EXPECT_EQ(msg::FmtArgs(c.key, c.args), c.fr) << c.key;
    env.use("en");
    // The same key and arguments now go through the English row: "%s : %d arguments, attendu %d"
    // with "f", 3 and 1 gives "f: 3 arguments, expected 1".
    EXPECT_EQ(msg::FmtArgs(c.key, c.args), c.en) << c.key;
  }
}

// The variadic form builds the same argument list.
TEST(Fmt, Variadic) {
  LocaleGuard env;
  env.use("en");
  const std::string s = "S";
  const std::string_view v = "V";
  EXPECT_EQ(msg::Fmt("%s : argument %d : %s, attendu %s", s, 7u, v, "L"),
            "S: argument 7: V, expected L");
  // The temporary string lives until the end of the full expression, so a view of it is still
  // valid while Fmt runs.
  EXPECT_EQ(msg::Fmt("%s attend %d types", std::string("tmp"), -3LL), "tmp expects -3 types");
  // A call with no arguments is still formatted, so the verb turns into the missing marker instead
  // of being copied.
  EXPECT_EQ(msg::Fmt("type %s inconnu"), "unknown type %!s(MISSING)");
  // The three bytes are a, NUL and b; a length measured up to the NUL would be 1.
  EXPECT_EQ(msg::Fmt("%s", kNul).size(), 3u);
}

TEST(Errorf, TextIsFmt) {
  for (const char* lang : {"fr", "en"}) {
    LocaleGuard env;
    env.use(lang);
    const msg::Err calls[] = {
        msg::Errorf("%s : %d arguments, attendu %d", "f", 2, 1),
        msg::Errorf("type %s inconnu", "%d"),
        msg::Errorf("type %s inconnu"),
        msg::Errorf("clé %s inconnue", "k"),
        msg::Errorf("interface vide"),
        msg::Errorf("%s", kNul),
        msg::Errorf("%s", ""),  // never the no-error value, even when empty
    };
    // Runs parallel to calls: entry i here is the text wanted from entry i there, so the two lists
    // have to grow together, as the loop below takes its bound from calls alone. The last two
    // texts are given outright, which checks the NUL and the empty text without relying on Fmt.
    const std::string want[] = {
        msg::Fmt("%s : %d arguments, attendu %d", "f", 2, 1),
        msg::Fmt("type %s inconnu", "%d"),
        msg::Fmt("type %s inconnu"),
        msg::Fmt("clé %s inconnue", "k"),
        msg::Fmt("interface vide"),
        kNul,
        "",
    };
    for (std::size_t i = 0; i < std::size(calls); ++i) {
      // ASSERT and not EXPECT, because the next line dereferences the pointer.
      ASSERT_NE(calls[i], nullptr) << lang << " " << i;
      EXPECT_EQ(calls[i]->Text(), want[i]) << lang << " " << i;
    }
  }
}

}  // namespace
