// Token kinds, their printed forms, the keyword table and Token::String.
#include <gtest/gtest.h>

#include <string>

#include "lang_env.h"
#include "qv/token.h"

namespace {

using qv::Kind;
using testenv::LocaleGuard;

// `kind` is a plain int so that the table can also hold values with no enumerator, such as -1 and
// 1 << 30. `fr` and `en` are the texts expected from KindString in each language.
struct KindCase {
  int kind;
  const char *fr, *en;
};

// Every kind in value order, then values outside the table.
const KindCase kKinds[] = {
    {0, "fin de fichier", "end of file"},
    {1, "saut de ligne", "newline"},
    {2, "nom", "name"},
    {3, "entier", "integer"},
    {4, "chaîne", "string"},
    {5, ":=", ":="},
    {6, ":", ":"},
    {7, "=", "="},
    {8, "==", "=="},
    {9, "!", "!"},
    {10, "!=", "!="},
    {11, "+", "+"},
    {12, "-", "-"},
    {13, "*", "*"},
    {14, "/", "/"},
    {15, "%", "%"},
    {16, "+=", "+="},
    {17, "-=", "-="},
    {18, "*=", "*="},
    {19, "/=", "/="},
    {20, "%=", "%="},
    {21, "<", "<"},
    {22, "<=", "<="},
    {23, ">", ">"},
    {24, ">=", ">="},
    {25, "&&", "&&"},
    {26, "||", "||"},
    {27, ".", "."},
    {28, ",", ","},
    {29, "(", "("},
    {30, ")", ")"},
    {31, "{", "{"},
    {32, "}", "}"},
    {33, "[", "["},
    {34, "]", "]"},
    {35, "func", "func"},
    {36, "struct", "struct"},
    {37, "interface", "interface"},
    {38, "arena", "arena"},
    {39, "defer", "defer"},
    {40, "if", "if"},
    {41, "else", "else"},
    {42, "for", "for"},
    {43, "map", "map"},
    {44, "return", "return"},
    {45, "or", "or"},
    {46, "nil", "nil"},
    {47, "true", "true"},
    {48, "false", "false"},
    {49, "extern", "extern"},
    {50, "freeze", "freeze"},
    {51, "shared", "shared"},
    {52, "thread", "thread"},
    {53, "chan", "chan"},
    {54, "select", "select"},
    {55, "case", "case"},
    {56, "entree", "entree"},
    {57, "sortie", "sortie"},
    {58, "garde", "garde"},
    {59, "import", "import"},
    {60, "jeton", "token"},
    {61, "jeton", "token"},
    {-1, "jeton", "token"},
    {-1000, "jeton", "token"},
    {1 << 30, "jeton", "token"},
};

// Checks each row in both languages inside one process, so text that stayed French after the
// switch would fail at row 0, where "fin de fichier" must become "end of file".
TEST(Kind, PrintedForms) {
  // The rows are keyed by raw numbers, so a changed count ends the test here at once. Count_
  // itself is 60 and has no form of its own: it prints the fallback, "jeton" or "token".
  ASSERT_EQ(static_cast<int>(Kind::Count_), 60);
  for (const KindCase& c : kKinds) {
    LocaleGuard env;
    const Kind k = static_cast<Kind>(c.kind);
    env.use("fr");
    EXPECT_EQ(qv::KindString(k), c.fr) << c.kind;
    env.use("en");
    EXPECT_EQ(qv::KindString(k), c.en) << c.kind;
  }
}

// Keywords form one unbroken block of values, 35 to 59. The loop starts below zero and runs past
// Count_ so that both ends of the enum are covered too.
TEST(Kind, Keywords) {
  for (int i = -1; i <= 61; ++i) {
    const Kind k = static_cast<Kind>(i);
    const bool keyword = i >= 35 && i <= 59;
    EXPECT_EQ(qv::isKeyword(k), keyword) << i;
    // Each keyword's word finds it back; nothing else is in the table.
    if (keyword) {
      // For 35 this turns the kind into "func" and looks that up to get 35 again. No language is
      // set, since keyword forms are the same in French and English.
      EXPECT_EQ(qv::lookup(qv::KindString(k)), k) << i;
    }
  }
  // Ties enumerators to the numbers used above: the two ends of the keyword block, and an operator
  // that lies before it.
  EXPECT_EQ(Kind::Func, static_cast<Kind>(35));
  EXPECT_EQ(Kind::Import, static_cast<Kind>(59));
  EXPECT_EQ(Kind::OrOr, static_cast<Kind>(26));
}

// Words outside the keyword table come back as Ident. The samples include near misses in case and
// length ("Func", "els", "funcs"), the empty string, and printed forms of other kinds such as
// ":=", which a search through all printed forms would wrongly match.
TEST(Kind, NamesAreNotKeywords) {
  const char* names[] = {"in",   "me",    "error",   "int",  "bool",   "string", "u8",
                         "len",  "make",  "append",  "send", "receive", "Func",  "FUNC",
                         "func_", "funcs", "_",      "",     "fin de fichier", "nom",
                         ":=",   "||",    "iff",     "els",  "importe"};
  for (const char* n : names) EXPECT_EQ(qv::lookup(n), Kind::Ident) << n;
}

struct TokenCase {
  Kind kind;
  const char* lit;
  const char *fr, *en;
};

// A literal that isn't empty is what gets printed, even for a kind outside the table (-1 with
// "z"); an empty one falls back to the kind's form.
const TokenCase kTokens[] = {
    {Kind::EOF_, "", "fin de fichier", "end of file"},
    {Kind::Newline, "", "saut de ligne", "newline"},
    // End of file and newline show their kind even with a literal.
    {Kind::EOF_, "x", "fin de fichier", "end of file"},
    {Kind::Newline, "\n", "saut de ligne", "newline"},
    {Kind::Ident, "abc", "abc", "abc"},
    {Kind::Ident, "", "nom", "name"},
    {Kind::Int, "007", "007", "007"},
    {Kind::Int, "", "entier", "integer"},
    {Kind::String, "abc", "abc", "abc"},
    {Kind::String, "", "chaîne", "string"},
    {Kind::String, "fin de fichier", "fin de fichier", "fin de fichier"},
    {Kind::Func, "func", "func", "func"},
    {Kind::Define, ":=", ":=", ":="},
    {Kind::OrOr, "||", "||", "||"},
    {Kind::OrOr, "", "||", "||"},
    {static_cast<Kind>(60), "", "jeton", "token"},
    {static_cast<Kind>(-1), "z", "z", "z"},
};

TEST(Token, String) {
  for (const TokenCase& c : kTokens) {
    LocaleGuard env;
    const qv::Token t{c.kind, c.lit, 3, 4};
    const qv::Token& ref = t;
    env.use("fr");
    EXPECT_EQ(t.String(), c.fr) << c.lit;
    EXPECT_EQ(ref.String(), c.fr) << c.lit;
    env.use("en");
    EXPECT_EQ(t.String(), c.en) << c.lit;
  }
}

// Line and column differ, so swapping them would fail. A default token sits at 0:0.
TEST(Token, Pos) {
  const qv::Token t{Kind::Ident, "a", 3, 7};
  EXPECT_EQ(t.pos(), (qv::Pos{3, 7}));
  EXPECT_EQ(qv::Token{}.pos(), (qv::Pos{0, 0}));
}

}  // namespace
