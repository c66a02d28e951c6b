// The language in force, chosen from LC_ALL, LC_MESSAGES and LANG.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lang_env.h"
#include "msg/msg.h"

namespace {

using testenv::LocaleGuard;
using std::nullopt;

// The three variables and the language they should give. nullopt stands for a variable that is not
// set, as opposed to one set to the empty string.
struct EnvCase {
  const char* name;
  std::optional<std::string> lcAll, lcMessages, lang;
  const char* want;
};

// The first non-empty variable decides alone, even when it is not French: "de_DE" in LC_ALL gives
// English despite a French LANG. Its value is cut at the dot and the underscore and compared with
// "fr" regardless of case, so "xx_fr.UTF-8" is reduced to "xx" and gives English.
const EnvCase kEnvCases[] = {
    {"none set", nullopt, nullopt, nullopt, "en"},
    {"all empty", "", "", "", "en"},
    {"LC_ALL alone", "fr_FR.UTF-8", nullopt, nullopt, "fr"},
    {"LC_MESSAGES alone", nullopt, "fr_FR.UTF-8", nullopt, "fr"},
    {"LANG alone", nullopt, nullopt, "fr_FR.UTF-8", "fr"},
    {"LANG alone, English", nullopt, nullopt, "en_US.UTF-8", "en"},
    {"empty ones passed over", "", "", "FR.utf8", "fr"},
    {"empty LC_ALL, LC_MESSAGES decides", "", "fr_CA", "en_US", "fr"},
    {"LC_ALL first even if LANG is French", "de_DE", nullopt, "fr_FR", "en"},
    {"LC_ALL over LC_MESSAGES", "fr", "en_GB", nullopt, "fr"},
    {"LC_MESSAGES over LANG", nullopt, "C", "fr_FR", "en"},
    {"bare fr", nullopt, nullopt, "fr", "fr"},
    {"upper case FR.utf8", nullopt, nullopt, "FR.utf8", "fr"},
    {"mixed case fR", nullopt, nullopt, "fR", "fr"},
    {"fr_CA", nullopt, nullopt, "fr_CA", "fr"},
    {"de_DE", nullopt, nullopt, "de_DE", "en"},
    {"modifier is not cut: fr@euro", nullopt, nullopt, "fr@euro", "en"},
    {"fr_FR@euro is cut at the underscore", nullopt, nullopt, "fr_FR@euro", "fr"},
    {"dot cut before underscore", nullopt, nullopt, "fr.x_y", "fr"},
    {"underscore inside the cut part", nullopt, nullopt, "xx_fr.UTF-8", "en"},
    {"french is not fr", nullopt, nullopt, "french", "en"},
    {"C locale", nullopt, nullopt, "C", "en"},
    {"POSIX", nullopt, nullopt, "POSIX", "en"},
    {"leading blank", nullopt, nullopt, " fr", "en"},
};

TEST(Language, FromEnvironment) {
  for (const EnvCase& c : kEnvCases) {
    LocaleGuard env;
    env.set(c.lcAll, c.lcMessages, c.lang);
    EXPECT_EQ(msg::current(), c.want) << c.name;
    EXPECT_EQ(msg::french(), std::string(c.want) == "fr") << c.name;
    EXPECT_EQ(msg::Tr("interface vide"),
              std::string(c.want) == "fr" ? "interface vide" : "empty interface")
        << c.name;
  }
}

// The same rule applied to a bare value, with no environment involved. "fr." and "fr_" have
// nothing after the cut and still count as French, while ".fr" and "_fr" leave nothing before it
// and fall to English.
TEST(Language, LangOf) {
  const struct {
    const char* value;
    const char* want;
  } cases[] = {
      {"fr", "fr"},          {"FR", "fr"},           {"Fr_BE.ISO-8859-1", "fr"},
      {"fr_FR.UTF-8", "fr"}, {"fr.", "fr"},          {"fr_", "fr"},
      {"", "en"},            {"f", "en"},            {"fra", "en"},
      {"fr@euro", "en"},     {"en_US.UTF-8", "en"},  {".fr", "en"},
      {"_fr", "en"},         {"de_DE.UTF-8", "en"},
  };
  for (const auto& c : cases) EXPECT_EQ(msg::langOf(c.value), c.want) << c.value;
}

// Nothing is cached: a change of the environment shows at the next message.
TEST(Language, SwitchBetweenMessages) {
  LocaleGuard env;
  env.use("fr");
  EXPECT_EQ(msg::Fmt("type %s inconnu", "T"), "type T inconnu");
  env.use("en");
  EXPECT_EQ(msg::Fmt("type %s inconnu", "T"), "unknown type T");
  env.set(nullopt, nullopt, "fr_FR.UTF-8");
  EXPECT_EQ(msg::Tr("nom"), "nom");
  // "C" is not empty, so it wins over the French LANG.
  env.set("C", nullopt, "fr_FR.UTF-8");
  EXPECT_EQ(msg::Tr("nom"), "name");
}

// The process-wide setting overrides the environment only when it holds
// exactly "fr" or "en".
TEST(Language, ProcessSetting) {
  LocaleGuard env;
  env.use("en");
  // The environment says English here, so "fr" can come only from the setting.
  msg::setLanguage("fr");
  EXPECT_EQ(msg::current(), "fr");
  // An unsupported value does not keep the earlier "fr"; the environment decides again, as the
  // switch to French below confirms.
  msg::setLanguage("de");
  EXPECT_EQ(msg::current(), "en");
  env.use("fr");
  EXPECT_EQ(msg::current(), "fr");
  msg::setLanguage("en");
  EXPECT_EQ(msg::current(), "en");
  // Besides checking the empty value, this lifts the forced English, which would otherwise carry
  // over to later tests in the same process.
  msg::setLanguage("");
  EXPECT_EQ(msg::current(), "fr");
}

}  // namespace
