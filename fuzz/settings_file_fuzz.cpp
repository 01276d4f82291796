// The settings file reader on any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/private_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::GetProfileIntFromText(text, u"Language", u"SetByConnect", 0);
  // The same names in lower case put the lookup's treatment of letter case to use, and a value is
  // converted only when one was found.
  if (const auto value = platform::FindProfileString(text, u"language", u"setbyconnect")) {
    platform::ProfileIntFromValue(*value);
  }
  return 0;
}
