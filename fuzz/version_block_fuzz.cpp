// The version block queries on any bytes, as a program file may hold them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "platform/text.h"
#include "platform/version_block.h"

namespace {

void QueryAll(std::span<const std::uint8_t> block) {
  const auto translations = platform::QueryVersionTranslations(block);
  // Only the first translation is asked for; a block that lists none still goes through the fixed
  // queries below.
  if (!translations.empty()) {
    char path[64];
    // snprintf cuts the path to the 64 bytes of the buffer, terminator included. Language 0x0409
    // with code page 0x04b0 gives the table 040904b0, the one the fixed paths name.
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\FileVersion",
                  translations[0].language, translations[0].codePage);
    platform::QueryVersionString(block, platform::Utf8ToUtf16(path));
  }
  platform::QueryVersionString(block, u"\\StringFileInfo\\040904b0\\ProductName");
  platform::QueryVersionString(block, u"\\StringFileInfo\\040904b0\\ProductVersion");
  platform::QueryVersionString(block, u"\\");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QueryAll({data, size});
  return 0;
}
