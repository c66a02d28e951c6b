// The lexer: tokens with their positions, and the first error of a text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "lang_env.h"
#include "qv/lex.h"

namespace {

using namespace std::string_literals;
using testenv::LocaleGuard;

constexpr std::string_view kNames[] = {
#define TOKEN(name, text) #name,
#include "qv/tokens.def"
};

// "Kind(lit)@line:col" per token, blank-separated; no "(lit)" when empty.
std::string dump(const std::vector<qv::Token>& toks) {
  std::string out;
  for (const qv::Token& t : toks) {
    if (!out.empty()) out += ' ';
    out += kNames[static_cast<int>(t.kind)];
    if (!t.Lit.empty()) {
      out += '(';
      out += t.Lit;
      out += ')';
    }
    out += '@' + std::to_string(t.Line) + ':' + std::to_string(t.Col);
  }
  return out;
}

struct Lexed {
  std::string tokens;  // dump of the tokens
  qv::ErrorPtr err;
  std::size_t count = 0;
};

// Lexes a copy of src in a buffer of exactly its size, so that a read past
// the end shows under AddressSanitizer.
Lexed lex(const std::string& src, std::string_view path = "p.qv") {
  auto buf = std::make_unique<char[]>(src.size() + (src.empty() ? 1 : 0));
  std::copy(src.begin(), src.end(), buf.get());
  const qv::LexResult r = qv::Lex(path, std::string_view(buf.get(), src.size()));
  return {dump(r.tokens), r.err, r.tokens.size()};
}

struct TokCase {
  std::string src, want;
};

const TokCase kTokens[] = {
    // Empty texts and the byte-order mark.
    {"", "EOF_@1:1"},
    {"\xEF\xBB\xBF", "EOF_@1:1"},
    {"\xEF\xBB\xBF" "ab", "Ident(ab)@1:1 EOF_@1:3"},
    {"\xEF\xBB\xBF" "  a", "Ident(a)@1:3 EOF_@1:4"},
    {"ab", "Ident(ab)@1:1 EOF_@1:3"},
    {"ab\n", "Ident(ab)@1:1 Newline@1:3 EOF_@2:1"},
    // Line breaks: LF, CR LF (one token, at the CR), lone CR.
    {"a\r\nb", "Ident(a)@1:1 Newline@1:2 Ident(b)@2:1 EOF_@2:2"},
    {"a\rb", "Ident(a)@1:1 Newline@1:2 Ident(b)@2:1 EOF_@2:2"},
    {"\r\r\n\n\n\r", "Newline@1:1 Newline@2:1 Newline@3:1 Newline@4:1 Newline@5:1 EOF_@6:1"},
    {"a\r", "Ident(a)@1:1 Newline@1:2 EOF_@2:1"},
    {"a\r\n", "Ident(a)@1:1 Newline@1:2 EOF_@2:1"},
    {"\n\r", "Newline@1:1 Newline@2:1 EOF_@3:1"},
    // Operators and punctuation.
    {"( ) { } [ ] , .",
     "LParen(()@1:1 RParen())@1:3 LBrace({)@1:5 RBrace(})@1:7 LBrack([)@1:9 RBrack(])@1:11 "
     "Comma(,)@1:13 Dot(.)@1:15 EOF_@1:16"},
    {"! != = == < <= > >=",
     "Not(!)@1:1 Ne(!=)@1:3 Assign(=)@1:6 Eq(==)@1:8 Lt(<)@1:11 Le(<=)@1:13 Gt(>)@1:16 "
     "Ge(>=)@1:18 EOF_@1:20"},
    {"+ += - -= * *= / /= % %=",
     "Plus(+)@1:1 PlusAssign(+=)@1:3 Minus(-)@1:6 MinusAssign(-=)@1:8 Star(*)@1:11 "
     "StarAssign(*=)@1:13 Slash(/)@1:16 SlashAssign(/=)@1:18 Percent(%)@1:21 "
     "PercentAssign(%=)@1:23 EOF_@1:25"},
    {": := && ||", "Colon(:)@1:1 Define(:=)@1:3 AndAnd(&&)@1:6 OrOr(||)@1:9 EOF_@1:11"},
    {"a:=b[0]", "Ident(a)@1:1 Define(:=)@1:2 Ident(b)@1:4 LBrack([)@1:5 Int(0)@1:6 RBrack(])@1:7 EOF_@1:8"},
    {"!!===", "Not(!)@1:1 Ne(!=)@1:2 Eq(==)@1:4 EOF_@1:6"},
    {":==", "Define(:=)@1:1 Assign(=)@1:3 EOF_@1:4"},
    {"<==>", "Le(<=)@1:1 Assign(=)@1:3 Gt(>)@1:4 EOF_@1:5"},
    {"&&&&||||", "AndAnd(&&)@1:1 AndAnd(&&)@1:3 OrOr(||)@1:5 OrOr(||)@1:7 EOF_@1:9"},
    {"-=>", "MinusAssign(-=)@1:1 Gt(>)@1:3 EOF_@1:4"},
    {"--", "Minus(-)@1:1 Minus(-)@1:2 EOF_@1:3"},
    // The refused pairs are fine with a blank between.
    {"- >", "Minus(-)@1:1 Gt(>)@1:3 EOF_@1:4"},
    {": :", "Colon(:)@1:1 Colon(:)@1:3 EOF_@1:4"},
    {"/ /", "Slash(/)@1:1 Slash(/)@1:3 EOF_@1:4"},
    {"/ *", "Slash(/)@1:1 Star(*)@1:3 EOF_@1:4"},
    // One-character tokens that may end the text.
    {"a /", "Ident(a)@1:1 Slash(/)@1:3 EOF_@1:4"},
    {"a :", "Ident(a)@1:1 Colon(:)@1:3 EOF_@1:4"},
    {"a -", "Ident(a)@1:1 Minus(-)@1:3 EOF_@1:4"},
    {"a !", "Ident(a)@1:1 Not(!)@1:3 EOF_@1:4"},
    {"a =", "Ident(a)@1:1 Assign(=)@1:3 EOF_@1:4"},
    {"a <", "Ident(a)@1:1 Lt(<)@1:3 EOF_@1:4"},
    {"a %", "Ident(a)@1:1 Percent(%)@1:3 EOF_@1:4"},
    // Keywords, and words that stay names.
    {"func struct interface arena defer if else for map return or nil true false",
     "Func(func)@1:1 Struct(struct)@1:6 Interface(interface)@1:13 Arena(arena)@1:23 "
     "Defer(defer)@1:29 If(if)@1:35 Else(else)@1:38 For(for)@1:43 Map(map)@1:47 "
     "Return(return)@1:51 Or(or)@1:58 Nil(nil)@1:61 True(true)@1:65 False(false)@1:70 EOF_@1:75"},
    {"extern freeze shared thread chan select case entree sortie garde import",
     "Extern(extern)@1:1 Freeze(freeze)@1:8 Shared(shared)@1:15 Thread(thread)@1:22 "
     "Chan(chan)@1:29 Select(select)@1:34 Case(case)@1:41 Entree(entree)@1:46 "
     "Sortie(sortie)@1:53 Garde(garde)@1:60 Import(import)@1:66 EOF_@1:72"},
    {"in me error int bool string u8 len make append send receive",
     "Ident(in)@1:1 Ident(me)@1:4 Ident(error)@1:7 Ident(int)@1:13 Ident(bool)@1:17 "
     "Ident(string)@1:22 Ident(u8)@1:29 Ident(len)@1:32 Ident(make)@1:36 Ident(append)@1:41 "
     "Ident(send)@1:48 Ident(receive)@1:53 EOF_@1:60"},
    {"_ _x9 X_Y funcs Func if2",
     "Ident(_)@1:1 Ident(_x9)@1:3 Ident(X_Y)@1:7 Ident(funcs)@1:11 Ident(Func)@1:17 "
     "Ident(if2)@1:22 EOF_@1:25"},
    {"a.b(c)", "Ident(a)@1:1 Dot(.)@1:2 Ident(b)@1:3 LParen(()@1:4 Ident(c)@1:5 RParen())@1:6 EOF_@1:7"},
    // Integers: digits as written, no fractions.
    {"007", "Int(007)@1:1 EOF_@1:4"},
    {"0", "Int(0)@1:1 EOF_@1:2"},
    {"1.5", "Int(1)@1:1 Dot(.)@1:2 Int(5)@1:3 EOF_@1:4"},
    {"99999999999999999999", "Int(99999999999999999999)@1:1 EOF_@1:21"},
    {"1-2)", "Int(1)@1:1 Minus(-)@1:2 Int(2)@1:3 RParen())@1:4 EOF_@1:5"},
    {"-7", "Minus(-)@1:1 Int(7)@1:2 EOF_@1:3"},
    {"x[12]", "Ident(x)@1:1 LBrack([)@1:2 Int(12)@1:3 RBrack(])@1:5 EOF_@1:6"},
    // Strings: raw contents, tab and CR kept, positions in characters.
    {"\"abc\"", "String(abc)@1:1 EOF_@1:6"},
    {"\"\"", "String@1:1 EOF_@1:3"},
    {"\"a\tb\" x", "String(a\tb)@1:1 Ident(x)@1:7 EOF_@1:8"},
    {"\"a\rb\" x", "String(a\rb)@1:1 Ident(x)@1:7 EOF_@1:8"},
    {"\"é\" x", "String(é)@1:1 Ident(x)@1:5 EOF_@1:6"},
    {"\"日本語\" x", "String(日本語)@1:1 Ident(x)@1:7 EOF_@1:8"},
    {"\"😀\" x", "String(😀)@1:1 Ident(x)@1:5 EOF_@1:6"},
    {"\"// # /* ' ; -> :: & |\"", "String(// # /* ' ; -> :: & |)@1:1 EOF_@1:24"},
    {"\"a\" \"b\"", "String(a)@1:1 String(b)@1:5 EOF_@1:8"},
    {"\"\xEF\xBB\xBF\"", "String(\xEF\xBB\xBF)@1:1 EOF_@1:4"},
    {"\"\xEF\xBF\xBD\" x", "String(\xEF\xBF\xBD)@1:1 Ident(x)@1:5 EOF_@1:6"},
    // Invalid bytes in a string become U+FFFD, one per byte, one column each.
    {"\"a\xFF" "b\" x", "String(a\xEF\xBF\xBD" "b)@1:1 Ident(x)@1:7 EOF_@1:8"},
    {"\"\xC0\xAF\"", "String(\xEF\xBF\xBD\xEF\xBF\xBD)@1:1 EOF_@1:5"},
    {"\"\xED\xA0\x80\"", "String(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD)@1:1 EOF_@1:6"},
    {"\"é\xE2\x82\"", "String(é\xEF\xBF\xBD\xEF\xBF\xBD)@1:1 EOF_@1:6"},
    // Comments: to the line break or the end; anything valid inside.
    {"a // x\tyz é\nb", "Ident(a)@1:1 Newline@1:12 Ident(b)@2:1 EOF_@2:2"},
    {"// end", "EOF_@1:7"},
    {"a //", "Ident(a)@1:1 EOF_@1:5"},
    {"//", "EOF_@1:3"},
    {"//x\r\ny", "Newline@1:4 Ident(y)@2:1 EOF_@2:2"},
    {"//x\ry", "Newline@1:4 Ident(y)@2:1 EOF_@2:2"},
    {"x // # /* -> :: & | ; \" \\ ` @ \x01", "Ident(x)@1:1 EOF_@1:32"},
    {"a/=b//c", "Ident(a)@1:1 SlashAssign(/=)@1:2 Ident(b)@1:4 EOF_@1:8"},
    // Indentation: even counts of spaces at the start of any line.
    {"  a", "Ident(a)@1:3 EOF_@1:4"},
    {"    a", "Ident(a)@1:5 EOF_@1:6"},
    {"a\n  b\n    c", "Ident(a)@1:1 Newline@1:2 Ident(b)@2:3 Newline@2:4 Ident(c)@3:5 EOF_@3:6"},
    {"  \n", "Newline@1:3 EOF_@2:1"},
    {"a\n  ", "Ident(a)@1:1 Newline@1:2 EOF_@2:3"},
    {"  // c\n", "Newline@1:7 EOF_@2:1"},
    {"a   b     c", "Ident(a)@1:1 Ident(b)@1:5 Ident(c)@1:11 EOF_@1:12"},
    {"a\r  b", "Ident(a)@1:1 Newline@1:2 Ident(b)@2:3 EOF_@2:4"},
    {"a\r\n  b", "Ident(a)@1:1 Newline@1:2 Ident(b)@2:3 EOF_@2:4"},
    // A small program.
    {"struct P {\n  x int\n}\n\nfunc (me P) f(n int) int {\n  return me.x + n // sum\n}\n",
     "Struct(struct)@1:1 Ident(P)@1:8 LBrace({)@1:10 Newline@1:11 Ident(x)@2:3 Ident(int)@2:5 "
     "Newline@2:8 RBrace(})@3:1 Newline@3:2 Newline@4:1 Func(func)@5:1 LParen(()@5:6 "
     "Ident(me)@5:7 Ident(P)@5:10 RParen())@5:11 Ident(f)@5:13 LParen(()@5:14 Ident(n)@5:15 "
     "Ident(int)@5:17 RParen())@5:20 Ident(int)@5:22 LBrace({)@5:26 Newline@5:27 "
     "Return(return)@6:3 Ident(me)@6:10 Dot(.)@6:12 Ident(x)@6:13 Plus(+)@6:15 Ident(n)@6:17 "
     "Newline@6:25 RBrace(})@7:1 Newline@7:2 EOF_@8:1"},
};

TEST(Lex, Tokens) {
  for (const TokCase& c : kTokens) {
    const Lexed r = lex(c.src);
    EXPECT_EQ(r.err, nullptr) << c.src << "\n" << r.err->Text();
    EXPECT_EQ(r.tokens, c.want) << c.src;
  }
}

struct ErrCase {
  std::string src;
  int line, col;
  std::string fr, en;
};

const std::string kUnexpectedFr = "caractère inattendu ";
const std::string kUnexpectedEn = "unexpected character ";

ErrCase unexpected(std::string src, int line, int col, std::string shown) {
  return {std::move(src), line, col, kUnexpectedFr + "'" + shown + "'",
          kUnexpectedEn + "'" + shown + "'"};
}

const std::vector<ErrCase>& errCases() {
  static const std::vector<ErrCase> cases = {
      // Tabs, outside strings and comments.
      {"\t", 1, 1, "tabulation refusée", "tab refused"},
      {"a\tb", 1, 2, "tabulation refusée", "tab refused"},
      {"a\n\tb", 2, 1, "tabulation refusée", "tab refused"},
      {"  \ta", 1, 3, "tabulation refusée", "tab refused"},
      {"\"é\"\t", 1, 4, "tabulation refusée", "tab refused"},
      // Other comment forms.
      {"# x", 1, 1, "commentaire //", "a // comment"},
      {"a # x", 1, 3, "commentaire //", "a // comment"},
      {"a /* x */", 1, 3, "commentaire //", "a // comment"},
      {"/*", 1, 1, "commentaire //", "a // comment"},
      // Odd indentation, at column 1, on every kind of line.
      {" a", 1, 1, "indentation impaire", "odd indentation"},
      {"   a", 1, 1, "indentation impaire", "odd indentation"},
      {"a\n   b", 2, 1, "indentation impaire", "odd indentation"},
      {"a\n ", 2, 1, "indentation impaire", "odd indentation"},
      {"a\n   \nb", 2, 1, "indentation impaire", "odd indentation"},
      {"a\n     // c", 2, 1, "indentation impaire", "odd indentation"},
      {"a\r b", 2, 1, "indentation impaire", "odd indentation"},
      {"a\r\n b", 2, 1, "indentation impaire", "odd indentation"},
      {"\xEF\xBB\xBF a", 1, 1, "indentation impaire", "odd indentation"},
      {" \"abc\"", 1, 1, "indentation impaire", "odd indentation"},
      // The first error wins.
      {"a\n   b\nc\nd\n\te", 2, 1, "indentation impaire", "odd indentation"},
      {"a # b\n\t", 1, 3, "commentaire //", "a // comment"},
      // Refused pairs and lone characters, at their first character.
      {"a::b", 1, 2, "on écrit func", "write func"},
      {"::", 1, 1, "on écrit func", "write func"},
      {":::=", 1, 1, "on écrit func", "write func"},
      {"f() -> int", 1, 5, "le résultat suit les paramètres", "the result follows the parameters"},
      {"f()->", 1, 4, "le résultat suit les paramètres", "the result follows the parameters"},
      {"a & b", 1, 3, "on écrit &&", "write &&"},
      {"a &= b", 1, 3, "on écrit &&", "write &&"},
      {"a &", 1, 3, "on écrit &&", "write &&"},
      {"&", 1, 1, "on écrit &&", "write &&"},
      {"a | b", 1, 3, "on écrit ||", "write ||"},
      {"a |", 1, 3, "on écrit ||", "write ||"},
      {"|", 1, 1, "on écrit ||", "write ||"},
      {"|||", 1, 3, "on écrit ||", "write ||"},
      // Characters outside the language, shown as they are.
      unexpected(";", 1, 1, ";"),
      unexpected("a'", 1, 2, "'"),
      unexpected("$", 1, 1, "$"),
      unexpected("^", 1, 1, "^"),
      unexpected("~", 1, 1, "~"),
      unexpected("?", 1, 1, "?"),
      unexpected("\\", 1, 1, "\\"),
      unexpected("`", 1, 1, "`"),
      unexpected("@", 1, 1, "@"),
      unexpected("x\x01", 1, 2, "\x01"),
      unexpected("\x1b[0m", 1, 1, "\x1b"),
      unexpected("\x7f", 1, 1, "\x7f"),
      unexpected("a\0b"s, 1, 2, "\0"s),
      unexpected("\f", 1, 1, "\f"),
      unexpected("\v", 1, 1, "\v"),
      unexpected("\xC2\xA0", 1, 1, "\xC2\xA0"),
      unexpected("\xEF\xBF\xBD", 1, 1, "\xEF\xBF\xBD"),
      unexpected("😀", 1, 1, "😀"),
      // A byte-order mark after the start is a character like any other.
      unexpected("x \xEF\xBB\xBF", 1, 3, "\xEF\xBB\xBF"),
      unexpected("\xEF\xBB\xBF\xEF\xBB\xBF", 1, 1, "\xEF\xBB\xBF"),
      // Names are ASCII: a non-ASCII letter ends one and is refused.
      unexpected("aé", 1, 2, "é"),
      unexpected("éa", 1, 1, "é"),
      unexpected("caf\xC3\xA9", 1, 4, "é"),
      unexpected("\"é\" é", 1, 5, "é"),
      unexpected("\"ééé\"ü", 1, 6, "ü"),
      unexpected("// é\nx \"日本\" ß", 2, 8, "ß"),
      unexpected("12é", 1, 3, "é"),
      // Integers.
      {"12ab", 1, 1, "entier mal formé", "malformed integer"},
      {"x 0x1F", 1, 3, "entier mal formé", "malformed integer"},
      {"1_000", 1, 1, "entier mal formé", "malformed integer"},
      {"007a", 1, 1, "entier mal formé", "malformed integer"},
      {"a 9Z", 1, 3, "entier mal formé", "malformed integer"},
      // Strings.
      {"\"abc", 1, 1, "chaîne non terminée", "unterminated string"},
      {"x \"abc\ny\"", 1, 3, "chaîne non terminée", "unterminated string"},
      {"a \"", 1, 3, "chaîne non terminée", "unterminated string"},
      {"\"a\rb", 1, 1, "chaîne non terminée", "unterminated string"},
      {"\"a\rb\ny\"", 1, 1, "chaîne non terminée", "unterminated string"},
      {"\"a\r\n\"", 1, 1, "chaîne non terminée", "unterminated string"},
      {"é \"ab", 1, 1, kUnexpectedFr + "'é'", kUnexpectedEn + "'é'"},
      {"\"é\" \"ab", 1, 5, "chaîne non terminée", "unterminated string"},
      {"\"\xFF", 1, 1, "chaîne non terminée", "unterminated string"},
      {"\"a\\n\"", 1, 1, "échappement", "bad escape"},
      {"x \"\\\"", 1, 3, "échappement", "bad escape"},
      {"\"\\", 1, 1, "échappement", "bad escape"},
      // Invalid UTF-8, at the first invalid byte.
      {"\xFF", 1, 1, "UTF-8 invalide", "invalid UTF-8"},
      {"\x80", 1, 1, "UTF-8 invalide", "invalid UTF-8"},
      {"ab\xFF", 1, 3, "UTF-8 invalide", "invalid UTF-8"},
      {"ab \xC0\xAF", 1, 4, "UTF-8 invalide", "invalid UTF-8"},      // overlong, 2 bytes
      {"\xC1\xBF", 1, 1, "UTF-8 invalide", "invalid UTF-8"},         // overlong, 2 bytes
      {"\xE0\x80\xAF", 1, 1, "UTF-8 invalide", "invalid UTF-8"},     // overlong, 3 bytes
      {"\xF0\x80\x80\xAF", 1, 1, "UTF-8 invalide", "invalid UTF-8"}, // overlong, 4 bytes
      {"\xED\xA0\x80", 1, 1, "UTF-8 invalide", "invalid UTF-8"},     // surrogate half
      {"\xED\xBF\xBF", 1, 1, "UTF-8 invalide", "invalid UTF-8"},     // surrogate half
      {"\xF4\x90\x80\x80", 1, 1, "UTF-8 invalide", "invalid UTF-8"}, // above U+10FFFF
      {"\xF5\x80\x80\x80", 1, 1, "UTF-8 invalide", "invalid UTF-8"},
      {"\xF8\x88\x80\x80\x80", 1, 1, "UTF-8 invalide", "invalid UTF-8"},
      {"\xE2\x28\xA1", 1, 1, "UTF-8 invalide", "invalid UTF-8"},     // bad continuation
      {"ab\xE2\x82", 1, 3, "UTF-8 invalide", "invalid UTF-8"},      // truncated at the end
      {"a\xF0\x9F\x98", 1, 2, "UTF-8 invalide", "invalid UTF-8"},
      {"a\xC3", 1, 2, "UTF-8 invalide", "invalid UTF-8"},
      {"\n  \xE2", 2, 3, "UTF-8 invalide", "invalid UTF-8"},
      // In a comment, an invalid byte ends the comment and is refused.
      {"// ok\xFF", 1, 6, "UTF-8 invalide", "invalid UTF-8"},
      {"// é\xFF ok", 1, 5, "UTF-8 invalide", "invalid UTF-8"},
      {"a // x\xC3", 1, 7, "UTF-8 invalide", "invalid UTF-8"},
      {"a\n// \xED\xA0\x80\n", 2, 4, "UTF-8 invalide", "invalid UTF-8"},
  };
  return cases;
}

TEST(Lex, FirstError) {
  for (const ErrCase& c : errCases()) {
    for (const char* lang : {"fr", "en"}) {
      LocaleGuard env;
      env.use(lang);
      const Lexed r = lex(c.src, "dir/p.qv");
      const std::string& want = std::string(lang) == "fr" ? c.fr : c.en;
      ASSERT_NE(r.err, nullptr) << c.src << " gave " << r.tokens;
      EXPECT_EQ(r.count, 0u) << c.src;
      EXPECT_EQ(r.err->Path, "dir/p.qv");
      EXPECT_EQ(r.err->Line, c.line) << c.src;
      EXPECT_EQ(r.err->Col, c.col) << c.src;
      EXPECT_EQ(r.err->Msg, want) << c.src;
      EXPECT_EQ(r.err->Text(), "dir/p.qv:" + std::to_string(c.line) + ":" +
                                   std::to_string(c.col) + ": " + want)
          << c.src;
    }
  }
}

// String literals that were rewritten (invalid bytes) live in the result, and
// stay valid when the result moves.
TEST(Lex, RewrittenStringsOutliveMoves) {
  std::string src;
  for (int i = 0; i < 200; ++i) src += "\"s" + std::to_string(i) + "\xFF\"\n";
  std::vector<qv::LexResult> kept;
  kept.push_back(qv::Lex("p.qv", src));
  kept.reserve(8);  // moves the result
  qv::LexResult moved = std::move(kept[0]);
  ASSERT_EQ(moved.err, nullptr);
  ASSERT_EQ(moved.tokens.size(), 401u);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(moved.tokens[2 * i].Lit, "s" + std::to_string(i) + "\xEF\xBF\xBD");
  }
}

static_assert(!std::is_copy_constructible_v<qv::LexResult>);
static_assert(std::is_nothrow_move_constructible_v<qv::LexResult>);

// The decoder shared with the protocol's column conversion.
TEST(Lex, DecodeRune) {
  const struct {
    std::string s;
    std::size_t off;
    int32_t cp;
    int width;
  } cases[] = {
      {"a", 0, 'a', 1},
      {"\0"s, 0, 0, 1},
      {"é", 0, 0xE9, 2},
      {"日", 0, 0x65E5, 3},
      {"😀", 0, 0x1F600, 4},
      {"\xEF\xBF\xBD", 0, 0xFFFD, 3},
      {"\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4},
      {"\xEE\x80\x80", 0, 0xE000, 3},
      {"\xED\x9F\xBF", 0, 0xD7FF, 3},
      {"\xC0\x80", 0, -1, 1},
      {"\xED\xA0\x80", 0, -1, 1},
      {"\xF4\x90\x80\x80", 0, -1, 1},
      {"\xBF", 0, -1, 1},
      {"\xE6\x97", 0, -1, 1},
      {"a\xF0\x9F\x98", 1, -1, 1},
      {"ab", 1, 'b', 1},
      {"ab", 2, -1, 0},
      {"", 0, -1, 0},
  };
  for (const auto& c : cases) {
    auto buf = std::make_unique<char[]>(c.s.size() + 1);
    std::copy(c.s.begin(), c.s.end(), buf.get());
    const qv::Rune r = qv::decodeRune(std::string_view(buf.get(), c.s.size()), c.off);
    EXPECT_EQ(r.cp, c.cp) << c.s << " @" << c.off;
    EXPECT_EQ(r.width, c.width) << c.s << " @" << c.off;
  }
}

// Literals of other tokens view the source itself: no copy per token.
TEST(Lex, LiteralsViewTheSource) {
  const std::string src = "abc \"xyz\" 42 :=";
  const qv::LexResult r = qv::Lex("p.qv", src);
  ASSERT_EQ(r.err, nullptr);
  ASSERT_EQ(r.tokens.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_GE(r.tokens[i].Lit.data(), src.data());
    EXPECT_LE(r.tokens[i].Lit.data() + r.tokens[i].Lit.size(), src.data() + src.size());
  }
  EXPECT_TRUE(r.owned.empty());
}

// Every prefix of a text that mixes all the lexer's paths lexes without
// reading past its end (the buffer is exact-size, see lex()).
TEST(Lex, EveryPrefixStaysInside) {
  const std::string src =
      "\xEF\xBB\xBF" "func f(a int) int { // é\r\n  x := \"日\xFF\" -= a && b || c\r  "
      "return 007 != 1 /= 2 :: -> & | /* \xF0\x9F\x98\x80 \xE2\x82";
  for (std::size_t n = 0; n <= src.size(); ++n) {
    const Lexed r = lex(src.substr(0, n));
    EXPECT_TRUE(r.err != nullptr || r.count > 0) << n;
  }
}

}  // namespace

// Large texts lexed in turn, each sized from a sample of its start: each
// list must be whole and its own, whether the text before it was larger or
// smaller, and whether the list before it is still alive.
TEST(Lex, LargeTextsInTurnKeepTheirOwnTokens) {
  auto text = [](int lines, char tag) {
    std::string s;
    for (int i = 0; i < lines; ++i) s += "x" + std::string(1, tag) + std::to_string(i) + " := 1\n";
    return s;
  };
  for (const int lines : {400000, 150000, 600000, 150000}) {
    const std::string src = text(lines, 'a');
    const qv::LexResult r = qv::Lex("big.qv", src);
    ASSERT_EQ(r.err, nullptr);
    ASSERT_EQ(r.tokens.size(), static_cast<std::size_t>(lines) * 4 + 1);
    EXPECT_EQ(r.tokens[r.tokens.size() - 3].Lit, "1");
    EXPECT_EQ(r.tokens.back().Line, lines + 1);
  }
  const std::string first = text(300000, 'b'), second = text(300000, 'c');
  qv::LexResult a = qv::Lex("a.qv", first);
  qv::LexResult b = qv::Lex("b.qv", second);
  ASSERT_NE(a.tokens.data(), b.tokens.data());
  EXPECT_EQ(a.tokens[0].Lit, "xb0");
  EXPECT_EQ(b.tokens[0].Lit, "xc0");
  a = qv::Lex("c.qv", second);  // the old list goes back while a new one is in use
  EXPECT_EQ(a.tokens[4].Lit, "xc1");
  EXPECT_EQ(b.tokens[4].Lit, "xc1");
}
