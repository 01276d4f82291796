// The user's interface language as a classic 16-bit language identifier.
#pragma once

#include <cstdint>

namespace platform {

class LanguageService {
 public:
  virtual ~LanguageService() = default;
  // Primary language in the low 10 bits, sublanguage above (0x0C07 German (Austria)).
  virtual std::uint16_t UserDefaultUiLanguage() const = 0;
};

}  // namespace platform
