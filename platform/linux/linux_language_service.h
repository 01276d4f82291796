// The user's interface language from the locale variables, as the classic
// 16-bit language identifier the program's language table is keyed on.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/language.h"
#include "platform/linux/environment.h"

namespace platform {

// "de_AT.UTF-8" gives 0x0C07. A language without a territory, or with one
// the table does not know, takes the language's main identifier; "C",
// "POSIX", an empty or unknown language give English (United States).
std::uint16_t LanguageIdFromLocale(std::string_view locale);

class LinuxLanguageService final : public LanguageService {
 public:
  explicit LinuxLanguageService(EnvironmentLookup environment = ProcessEnvironment());
  // The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty.
  std::uint16_t UserDefaultUiLanguage() const override;

 private:
  EnvironmentLookup m_environment;
};

}  // namespace platform
