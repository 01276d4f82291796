// A user interface language chosen by the test; English (United States)
// unless told otherwise.
#pragma once

#include <cstdint>

#include "platform/language.h"

namespace platform::fake {

class FakeLanguageService final : public LanguageService {
 public:
  std::uint16_t UserDefaultUiLanguage() const override { return m_language; }
  void SetLanguage(std::uint16_t language) { m_language = language; }

 private:
  std::uint16_t m_language = 0x0409;
};

}  // namespace platform::fake
