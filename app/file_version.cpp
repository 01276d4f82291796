/*
 * Reads a program file's version block, builds the string-table key from the first listed
 * translation, and copies the FileVersion text found there or in the fallback table.
 */
#include "app/file_version.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"

namespace app {

int GetFileVersionString(const platform::VersionService& versions, const char16_t* path,
                         char16_t* buffer) {
  if (path == nullptr || path[0] == u'\0' || buffer == nullptr) return 0;
  // Each return of 0 comes before the copy, so the caller's buffer is then unchanged.
  const std::optional<std::vector<std::uint8_t>> block = versions.ReadVersionBlock(path);
  if (!block.has_value() || block->empty()) return 0;

  const std::vector<platform::VersionTranslation> translations =
      platform::QueryVersionTranslations(*block);
  if (translations.empty()) return 0;

  // Language 0x0407 with code page 0x04b0 gives "\StringFileInfo\040704b0\FileVersion": 36
  // characters and a terminator, which fit in 48.
  char key[48];
  std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\FileVersion",
                static_cast<unsigned>(translations.front().language),
                static_cast<unsigned>(translations.front().codePage));
  std::optional<std::u16string> version = platform::QueryVersionString(*block, platform::Utf8ToUtf16(key));
  // Many files list another translation first but carry only the US English table.
  if (!version.has_value())
    version = platform::QueryVersionString(*block, u"\\StringFileInfo\\040904b0\\FileVersion");
  if (!version.has_value()) return 0;

  platform::CopyText(buffer, FileVersionChars, *version);
  return 1;
}

}  // namespace app
