/*
 * Turns a French key into a message in the language in force, and builds the error values that
 * carry such messages. A call to FmtArgs goes through Tr, which asks french(), then either hands
 * the key back or looks it up in an English table built from the rows on first need, and the
 * result has its placeholders filled. The language comes from one process-wide atomic setting or,
 * when that is unset, from the environment. Failures hold text that is already formatted, so a
 * later change of language leaves them as they are; Join and Wrap combine them into trees that
 * callers walk through Causes().
 */
#include "msg/msg.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace msg {
namespace {

// Both columns view string literals, so the table is built at compile time and its views stay
// valid for the whole process. The French text is also the lookup key: rewording it here means
// rewording it at every call that uses it, or the English lookup misses.
struct Row {
  std::string_view fr;
  // Arguments are filled by position, so this text must have its placeholders in the same order as
  // the French one. With "%s : argument %d : %s, attendu %s", a swapped pair would put the
  // expected type where the found one belongs.
  std::string_view en;
};

// The catalogue, in table order. Row 0 is the usage text of the toolchain's
// command; several rows serve only the rest of the toolchain.
constexpr Row kRows[] = {
    {"usage : qel build [répertoire]\n"
     "        qel check [répertoire]\n"
     "        qel run [répertoire]\n"
     "        qel test [répertoire]\n"
     "        qel lsp\n"
     "        qel version\n",
     "usage: qel build [directory]\n"
     "       qel check [directory]\n"
     "       qel run [directory]\n"
     "       qel test [directory]\n"
     "       qel lsp\n"
     "       qel version\n"},  // 0
    {"%s: pas d'argument", "%s: no argument"},  // 1
    {"%s: attendu un répertoire", "%s: expected a directory"},  // 2
    {"%s: pas de .qv", "%s: no .qv"},  // 3
    {"%s: pas de fonction", "%s: no function"},  // 4
    {"%s introuvable", "%s not found"},  // 5
    {"c++ introuvable", "c++ not found"},  // 6
    {"fltk-config introuvable", "fltk-config not found"},  // 7
    {"%s à lier, le paquet n'a pas de main", "%s to link, the package has no main"},  // 8
    {"il manque main", "main is missing"},  // 9
    {"il manque le .qb", "the .qb is missing"},  // 10
    {"document absent", "document missing"},  // 11
    {"main.qv: il manque main", "main.qv: main is missing"},  // 12
    {"fragment trop long", "fragment too long"},  // 13
    {"import : seul le paquet fixe lib est visible", "import: only the fixed package lib is visible"},  // 14
    {"%s : cycle d'imports", "%s: import cycle"},  // 15
    {"import %s : %s introuvable", "import %s: %s not found"},  // 16
    {"import %s : %s", "import %s: %s"},  // 17
    {"import %s : pas de .qv dans %s", "import %s: no .qv in %s"},  // 18
    {"import %s : le paquet a un main", "import %s: the package has a main"},  // 19
    {"%s : deux imports du même nom", "%s: two imports of the same name"},  // 20
    {"méthode", "method"},  // 21
    {"origine", "origin"},  // 22
    {"trop de compilations", "too many compilations"},  // 23
    {"fin de fichier", "end of file"},  // 24
    {"saut de ligne", "newline"},  // 25
    {"nom", "name"},  // 26
    {"entier", "integer"},  // 27
    {"chaîne", "string"},  // 28
    {"jeton", "token"},  // 29
    {"UTF-8 invalide", "invalid UTF-8"},  // 30
    {"tabulation refusée", "tab refused"},  // 31
    {"commentaire //", "a // comment"},  // 32
    {"indentation impaire", "odd indentation"},  // 33
    {"on écrit func", "write func"},  // 34
    {"le résultat suit les paramètres", "the result follows the parameters"},  // 35
    {"on écrit &&", "write &&"},  // 36
    {"on écrit ||", "write ||"},  // 37
    {"caractère inattendu %s", "unexpected character %s"},  // 38
    {"entier mal formé", "malformed integer"},  // 39
    {"chaîne non terminée", "unterminated string"},  // 40
    {"échappement", "bad escape"},  // 41
    {"import attend un chemin", "import expects a path"},  // 42
    {"générique : pas dans cette version", "generic: not in this version"},  // 43
    {"%s : pas dans cette version", "%s: not in this version"},  // 44
    {"extern n'a pas de corps", "extern has no body"},  // 45
    {"le receveur s'appelle me", "the receiver is named me"},  // 46
    {"le type suit le nom", "the type follows the name"},  // 47
    {"plusieurs résultats : pas dans cette version", "multiple results: not in this version"},  // 48
    {"pointeur : pas dans cette version", "pointer: not in this version"},  // 49
    {"%s attend 1 type", "%s expects 1 type"},  // 50
    {"%s attend %d types", "%s expects %d types"},  // 51
    {"%s attend 0 type", "%s expects 0 types"},  // 52
    {"else sans if", "else without if"},  // 53
    {"case hors select", "case outside select"},  // 54
    {"freeze attend un :=", "freeze expects a :="},  // 55
    {"attendu un saut de ligne, trouvé %s", "expected a newline, found %s"},  // 56
    {"in lie l'indice et l'élément", "in binds the index and the element"},  // 57
    {"attendu in, trouvé %s", "expected in, found %s"},  // 58
    {"thread attend un appel", "thread expects a call"},  // 59
    {"select attend un bras", "select expects an arm"},  // 60
    {"le bras attend un canal", "the arm expects a channel"},  // 61
    {"chan : %d arguments, attendu 1", "chan: %d arguments, expected 1"},  // 62
    {"pas dans cette version", "not in this version"},  // 63
    {"freeze attend une valeur", "freeze expects a value"},  // 64
    {"defer attend un appel", "defer expects a call"},  // 65
    {"l'affectation est une instruction", "assignment is a statement"},  // 66
    {"comparaison : pas dans cette version", "comparison: not in this version"},  // 67
    {"expression attendue, trouvé %s", "expected an expression, found %s"},  // 68
    {"appel : pas dans cette version", "call: not in this version"},  // 69
    {"fenêtre à trois bornes : pas dans cette version", "three-bound window: not in this version"},  // 70
    {"attendu un nom, trouvé %s", "expected a name, found %s"},  // 71
    {"attendu %s, trouvé %s", "expected %s, found %s"},  // 72
    {"pas de spécialisation", "no specialization"},  // 73
    {"le receveur s'écrit (me T) avant le nom", "the receiver is written (me T) before the name"},  // 74
    {"%s : surcharge de nom", "%s: name hides another"},  // 75
    {"%s est un type", "%s is a type"},  // 76
    {"%s est déjà déclaré", "%s is already declared"},  // 77
    {"interface vide", "empty interface"},  // 78
    {"struct vide", "empty struct"},  // 79
    {"main n'est pas extern", "main is not extern"},  // 80
    {"main n'a pas de receveur", "main has no receiver"},  // 81
    {"main n'a pas de paramètres", "main has no parameters"},  // 82
    {"main rend int", "main returns int"},  // 83
    {"extern n'a pas de receveur", "extern has no receiver"},  // 84
    {"extern attend int, string ou []u8", "extern expects int, string, or []u8"},  // 85
    {"le receveur est un struct", "the receiver is a struct"},  // 86
    {"arène : pas un résultat", "arena: not a result"},  // 87
    {"type manquant", "missing type"},  // 88
    {"le canal reste un nom", "the channel stays a name"},  // 89
    {"la garde ne se copie pas", "the guard does not copy"},  // 90
    {"clé : pas dans cette version", "key: not in this version"},  // 91
    {"chan attend 1 type", "chan expects 1 type"},  // 92
    {"arène : pas un champ", "arena: not a field"},  // 93
    {"type %s inconnu", "unknown type %s"},  // 94
    {"%s : struct récursif", "%s: recursive struct"},  // 95
    {"il manque return", "missing return"},  // 96
    {"code non exécuté", "unreachable code"},  // 97
    {"or return attendu", "or return expected"},  // 98
    {"erreur ignorée", "ignored error"},  // 99
    {"return avec une valeur", "return with a value"},  // 100
    {"return sans valeur", "return without a value"},  // 101
    {"return : %s, attendu %s", "return: %s, expected %s"},  // 102
    {"or return ne rend pas de valeur", "or return yields no value"},  // 103
    {"alias", "alias"},  // 104
    {"freeze", "freeze"},  // 105
    {"for attend un booléen", "for expects a boolean"},  // 106
    {"le canal n'a pas d'indice", "the channel has no index"},  // 107
    {"in attend une tranche", "in expects a slice"},  // 108
    {"or return : la fonction ne rend pas error", "or return: the function does not return error"},  // 109
    {"if attend un booléen", "if expects a boolean"},  // 110
    {"chaîne immuable", "string is immutable"},  // 111
    {"affectation impossible", "cannot assign"},  // 112
    {"affectation : %s, attendu %s", "assignment: %s, expected %s"},  // 113
    {"l'interface ne sort pas de l'appel", "the interface does not escape the call"},  // 114
    {"la map ne sort pas de l'appel", "the map does not escape the call"},  // 115
    {"la tranche ne sort pas de l'appel", "the slice does not escape the call"},  // 116
    {"pas d'adresse", "no address"},  // 117
    {"%s n'a pas %s", "%s has no %s"},  // 118
    {"entier trop grand", "integer too large"},  // 119
    {"pas une méthode", "not a method"},  // 120
    {"! attend un booléen", "! expects a boolean"},  // 121
    {"attendu int", "expected int"},  // 122
    {"expression inconnue", "unknown expression"},  // 123
    {"attendu bool", "expected bool"},  // 124
    {"comparaison : %s et %s", "comparison: %s and %s"},  // 125
    {"attendu un pointeur", "expected a pointer"},  // 126
    {"garde déplacée", "moved guard"},  // 127
    {"élément : %s, attendu %s", "element: %s, expected %s"},  // 128
    {"clé : %s, attendu %s", "key: %s, expected %s"},  // 129
    {"indice sur %s", "index on %s"},  // 130
    {"fenêtre attend une tranche ou une chaîne", "a window expects a slice or a string"},  // 131
    {"%s est une fonction", "%s is a function"},  // 132
    {"%s est une méthode", "%s is a method"},  // 133
    {"%s inconnu", "unknown %s"},  // 134
    {"%s n'a pas de champ %s", "%s has no field %s"},  // 135
    {"champ %s inconnu", "unknown field %s"},  // 136
    {"len attend une tranche, une chaîne ou une map", "len expects a slice, a string, or a map"},  // 137
    {"%s n'est pas une fonction", "%s is not a function"},  // 138
    {"les méthodes ne s'accordent pas", "the methods do not agree"},  // 139
    {"%s ne rend rien", "%s returns nothing"},  // 140
    {"chan : 0 arguments, attendu 1", "chan: 0 arguments, expected 1"},  // 141
    {"chan : attendu int", "chan: expected int"},  // 142
    {"send : %d arguments, attendu 1", "send: %d arguments, expected 1"},  // 143
    {"send : %s, attendu %s", "send: %s, expected %s"},  // 144
    {"receive : %d arguments, attendu 0", "receive: %d arguments, expected 0"},  // 145
    {"%s n'est pas une méthode de %s", "%s is not a method of %s"},  // 146
    {"arène partagée", "shared arena"},  // 147
    {"l'arène ne sort pas", "the arena does not escape"},  // 148
    {"le pointeur ne sort pas", "the pointer does not escape"},  // 149
    {"le pointeur ne sort pas de l'appel", "the pointer does not escape the call"},  // 150
    {"%s : %d arguments, attendu %d", "%s: %d arguments, expected %d"},  // 151
    {"%s : argument %d : %s, attendu %s", "%s: argument %d: %s, expected %s"},  // 152
    {"%s : minuscule, pas visible hors du paquet", "%s: lowercase, not visible outside the package"},  // 153
    {"paquet %s inconnu", "unknown package %s"},  // 154
    {"%s : fonction inconnue dans %s", "%s: unknown function in %s"},  // 155
    {"%s n'est pas une interface", "%s is not an interface"},  // 156
    {"type %s : pas dans cette version", "type %s: not in this version"},  // 157
    {"l'interface ne sort pas", "the interface does not escape"},  // 158
    {"la map ne sort pas", "the map does not escape"},  // 159
    {"la tranche ne sort pas", "the slice does not escape"},  // 160
    {"pointeur mutable", "mutable pointer"},  // 161
    {"%s : %d paramètres, attendu %d", "%s: %d parameters, expected %d"},  // 162
    {"%s : paramètre %d", "%s: parameter %d"},  // 163
    {"%s : résultat", "%s: result"},  // 164
    {"%s : résultat %s, attendu %s", "%s: result %s, expected %s"},  // 165
    {"or return attend une erreur", "or return expects an error"},  // 166
    {"error : %d arguments, attendu 1", "error: %d arguments, expected 1"},  // 167
    {"error attend une chaîne", "error expects a string"},  // 168
    {"conversion : pas dans cette version", "conversion: not in this version"},  // 169
    {"[]u8 attend une chaîne", "[]u8 expects a string"},  // 170
    {"%s n'est pas une méthode de arena", "%s is not a method of arena"},  // 171
    {"make : %d arguments, attendu 2", "make: %d arguments, expected 2"},  // 172
    {"make attend une tranche", "make expects a slice"},  // 173
    {"make : attendu int", "make: expected int"},  // 174
    {"append : %d arguments, attendu 2", "append: %d arguments, expected 2"},  // 175
    {"append attend une tranche", "append expects a slice"},  // 176
    {"append : %s, attendu %s", "append: %s, expected %s"},  // 177
    {"pointeur nul", "null pointer"},  // 178
    {"division par zéro", "division by zero"},  // 179
    {"arène épuisée", "arena exhausted"},  // 180
    {"taille négative", "negative size"},  // 181
    {"borne hors tranche", "bound out of range"},  // 182
    {"indice hors table", "index out of range"},  // 183
    {"clé absente", "key absent"},  // 184
    {"opérateur", "operator"},  // 185
    {"arène", "arena"},  // 186
    {"canal", "channel"},  // 187
    {"len", "len"},  // 188
    {"variable de boucle", "loop variable"},  // 189
    {"reçu dans le bras", "received in the arm"},  // 190
    {"le résumé des appels ne converge pas en %d itérations", "call-summary analysis did not converge within %d iterations"},  // 191
    {"imbrication trop profonde", "nesting too deep"},  // 192
};

// Index from French key to English text. The static local is initialized once, even when several
// threads ask first at the same time, and is only read afterwards, so lookups need no lock.
const std::unordered_map<std::string_view, std::string_view>& english() {
  static const auto* table = [] {
    // Allocated and never freed, so that a message can still be translated while other static
    // objects are being destroyed at exit.
    auto* m = new std::unordered_map<std::string_view, std::string_view>();
    m->reserve(std::size(kRows));
    // emplace keeps the entry already there, so if two rows had the same French key the earlier
    // one would give the English text.
    for (const Row& r : kRows) m->emplace(r.fr, r.en);
    return m;
  }();
  return *table;
}

// Relaxed order is enough for this value: no other data is published through it, and a reader
// needs only some whole value, old or new.
std::atomic<int> gSetting{0};  // 0 none, 1 "fr", 2 "en"

// The language the environment asks for, by the usual locale precedence. The first variable that
// is set and not empty decides alone, even when it names neither language: LC_ALL=C with
// LANG=fr_FR.UTF-8 gives "en", because LANG is never reached.
std::string_view fromEnv() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    // An empty variable counts as unset and lets the next one speak; passing it to langOf would
    // settle on "en" at once.
    if (v == nullptr || *v == 0) continue;
    return langOf(v);
  }
  return "en";
}

// A leaf failure: it keeps the base class's empty Causes(), so a depth-first search stops here.
class PlainFailure final : public Failure {
 public:
  explicit PlainFailure(std::string t) : text_(std::move(t)) {}
  std::string Text() const override { return text_; }

 private:
  std::string text_;
};

// Several failures side by side. Text() dereferences each entry without a test, which relies on
// Join having removed the nulls before construction.
class JoinFailure final : public Failure {
 public:
  explicit JoinFailure(std::vector<Err> e) : errs_(std::move(e)) {}
  std::string Text() const override {
    std::string out;
    for (std::size_t i = 0; i < errs_.size(); ++i) {
      // The newline goes between entries and not after the last. An entry that is itself a join
      // adds its own lines, so a nested join reads as one flat list while Causes() keeps the
      // nesting.
      if (i > 0) out += '\n';
      out += errs_[i]->Text();
    }
    return out;
  }
  // The span views the vector held here, so it is valid only as long as this failure; a caller
  // must keep its Err while walking the causes.
  std::span<const Err> Causes() const override { return errs_; }

 private:
  std::vector<Err> errs_;
};

// One failure under a prefix. The inner failure must not be null, which Wrap checks before it
// builds this. The text is put together at each call, while the inner failure stays reachable for
// callers that search for it.
class WrapFailure final : public Failure {
 public:
  WrapFailure(std::string p, Err in) : prefix_(std::move(p)), inner_{std::move(in)} {}
  std::string Text() const override { return prefix_ + inner_[0]->Text(); }
  std::span<const Err> Causes() const override { return inner_; }

 private:
  std::string prefix_;
  // An array of one, so that Causes() can return a span over it as JoinFailure does over its
  // vector.
  Err inner_[1];
};

}  // namespace

// The kind set by the constructor picks the one member that holds the value; the others keep their
// defaults. Signed and unsigned are apart because a single signed field would print
// 18446744073709551615 as -1.
void Arg::appendTo(std::string& out) const {
  switch (kind_) {
    case kSigned:
      out += std::to_string(int_);
      return;
    case kUnsigned:
      out += std::to_string(uint_);
      return;
    case kText:
      // Appended by length, so the view needs no terminating zero and may be a slice of a longer
      // text.
      out.append(text_.data(), text_.size());
      return;
  }
}

std::size_t catalogueSize() { return std::size(kRows); }

// No range test is made: i must be below catalogueSize(). The views returned stay valid for the
// whole process.
std::pair<std::string_view, std::string_view> catalogueRow(std::size_t i) {
  return {kRows[i].fr, kRows[i].en};
}

// Cuts the encoding, then the territory, and compares what is left without regard to case:
// "fr_CA.UTF-8" becomes "fr_CA", then "fr". What is left must be exactly two letters, so "french"
// gives "en", as do "C" and an empty value. The result is a literal and never a view of the
// argument.
std::string_view langOf(std::string_view value) {
  if (auto dot = value.find('.'); dot != std::string_view::npos) value = value.substr(0, dot);
  if (auto us = value.find('_'); us != std::string_view::npos) value = value.substr(0, us);
  if (value.size() == 2 && (value[0] == 'f' || value[0] == 'F') &&
      (value[1] == 'r' || value[1] == 'R'))
    return "fr";
  return "en";
}

std::string_view current() {
  switch (gSetting.load(std::memory_order_relaxed)) {
    case 1:
      return "fr";
    case 2:
      return "en";
    default:
      // With no explicit setting the environment is read at each call, so nothing has to be reset
      // when it changes.
      return fromEnv();
  }
}

bool french() { return current() == "fr"; }

// Matches exactly, unlike langOf: "FR" or "fr_FR" is neither name, so it stores 0 and hands the
// choice back to the environment.
void setLanguage(std::string_view lang) {
  gSetting.store(lang == "fr" ? 1 : lang == "en" ? 2 : 0, std::memory_order_relaxed);
}

std::string Tr(std::string_view key) {
  // The bare placeholder reads the same in both languages and has no row; without this test it
  // would come out as UNTRANSLATED(%s) in English.
  if (key == "%s") return std::string(key);
  // French needs no lookup, so a key absent from the catalogue goes unnoticed here and shows up
  // only in English.
  if (french()) return std::string(key);
  const auto& en = english();
  auto it = en.find(key);
  // A missing key gives a visible marker instead of a failure. Its placeholders survive inside the
  // marker, so FmtArgs still fills them: "abc %s" with "x" reads "UNTRANSLATED(abc x)".
  if (it == en.end()) return "UNTRANSLATED(" + std::string(key) + ")";
  return std::string(it->second);
}

// Makes one pass over the translated text. In English, "%s : argument %d : %s, attendu %s" with
// "f", 2, "int" and "string" gives "f: argument 2: int, expected string". Arguments left over once
// the placeholders are filled are ignored.
std::string FmtArgs(std::string_view key, std::span<const Arg> args) {
  const std::string format = Tr(key);
  std::string out;
  out.reserve(format.size() + 16);
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    // A percent sign at the very end is copied as text; the test also keeps the read of the next
    // character within the string.
    if (c != '%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    const char verb = format[i + 1];
    // A doubled percent sign prints one and takes no argument, so "%%d" gives "%d".
    if (verb == '%') {
      out += '%';
      ++i;
      continue;
    }
    // For any other letter only the percent sign is copied here; the letter follows on the next
    // turn as ordinary text.
    if (verb != 's' && verb != 'd') {
      out += c;
      continue;
    }
    ++i;
    if (next < args.size()) {
      // Either verb takes the next argument and prints it by its own kind, so an integer under %s
      // still prints as a number. The text goes straight to the output and is not scanned again,
      // so a percent sign inside an argument is harmless.
      args[next++].appendTo(out);
      continue;
    }
    // Too few arguments leave a mark in the message: "%s: %s" with only "a" gives "a:
    // %!s(MISSING)".
    out += "%!";
    out += verb;
    out += "(MISSING)";
  }
  return out;
}

Err Plain(std::string text) { return std::make_shared<PlainFailure>(std::move(text)); }

// Lets a caller collect results without testing each one: {null, a, null, b} gives a failure
// reading a, newline, b, and a list of nulls gives null, meaning success. A single failure left is
// still put inside a join, so it is found through Causes().
Err Join(std::vector<Err> errs) {
  std::erase(errs, nullptr);
  if (errs.empty()) return nullptr;
  return std::make_shared<JoinFailure>(std::move(errs));
}

// The prefix is used as it stands, so it must bring its own separator, such as a colon and a
// space. A null inner does not mean success here: the result is then a failure with the prefix
// alone, so callers test for an error before wrapping.
Err Wrap(std::string prefix, Err inner) {
  if (!inner) return Plain(std::move(prefix));
  return std::make_shared<WrapFailure>(std::move(prefix), std::move(inner));
}

}  // namespace msg
