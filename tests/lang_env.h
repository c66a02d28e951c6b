// Saves the three locale variables that choose the message language and puts
// them back when the scope ends, so a test may set them freely.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "msg/msg.h"

namespace testenv {

inline constexpr const char* kLocaleVars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

inline void setVar(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

class LocaleGuard {
 public:
  LocaleGuard() {
    for (int i = 0; i < 3; ++i) {
      const char* v = std::getenv(kLocaleVars[i]);
      if (v != nullptr) saved_[i] = v;
    }
    msg::setLanguage("");
  }
  ~LocaleGuard() {
    for (int i = 0; i < 3; ++i) setVar(kLocaleVars[i], saved_[i]);
    msg::setLanguage("");
  }
  LocaleGuard(const LocaleGuard&) = delete;
  LocaleGuard& operator=(const LocaleGuard&) = delete;

  // Sets all three at once; nullopt unsets.
  void set(std::optional<std::string> lcAll, std::optional<std::string> lcMessages,
           std::optional<std::string> lang) {
    setVar("LC_ALL", lcAll);
    setVar("LC_MESSAGES", lcMessages);
    setVar("LANG", lang);
  }
  // French ("fr") or English ("en") through the environment alone.
  void use(const std::string& language) {
    set(std::nullopt, std::nullopt, language == "fr" ? "fr_FR.UTF-8" : "en_US.UTF-8");
  }

 private:
  std::optional<std::string> saved_[3];
};

}  // namespace testenv
