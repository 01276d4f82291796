/*
 * Works out the folder where the program keeps its per-user data and creates it.
 * GetProductDataFolder starts from the application data folder and appends the company, product
 * and version names, the last two read from the program's version block. When there is no
 * application data folder, the program's own folder is used as it is. Paths and names pass through
 * fixed buffers that end in zeros, and an empty buffer means that there is no result.
 */
#include "profiles/product_folder.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/text.h"

namespace profiles {
namespace {

constexpr char16_t kCompanyFolderName[] = u"Corvane";

void Clear(std::span<char16_t> buffer) { std::fill(buffer.begin(), buffer.end(), u'\0'); }

// Whole text or nothing: a cut path would name another folder.
bool CopyWhole(std::span<char16_t> buffer, std::u16string_view text) {
  // Cleared first, so a text that does not fit leaves an empty buffer rather than an old path.
  // `text` must therefore not point into `buffer`. One unit stays free for the final zero: a
  // buffer of 10 takes at most 9.
  Clear(buffer);
  if (text.size() >= buffer.size()) return false;
  std::copy(text.begin(), text.end(), buffer.begin());
  return true;
}

std::u16string_view Text(std::span<const char16_t> buffer) {
  return platform::BufferText(buffer.data(), buffer.size());
}

bool IsAsciiAlphaNumericOrSpace(char16_t c) {
  return c == u' ' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Reads one string of the program's version block, in the first language listed there. Any missing
// service, file name, block or translation gives no value.
std::optional<std::u16string> QueryProgramString(const platform::Platform& platform, std::u16string_view key) {
  if (platform.process == nullptr || platform.version == nullptr) return std::nullopt;
  const std::u16string program = platform.process->ModuleFileName();
  if (program.empty()) return std::nullopt;
  const std::optional<std::vector<std::uint8_t>> block = platform.version->ReadVersionBlock(program);
  if (!block) return std::nullopt;
  const std::vector<platform::VersionTranslation> translations = platform::QueryVersionTranslations(*block);
  if (translations.empty()) return std::nullopt;

  static constexpr char16_t kHex[] = u"0123456789abcdef";
  std::u16string subBlock = u"\\StringFileInfo\\";
  for (const std::uint16_t part : {translations.front().language, translations.front().codePage}) {
    // Writes each number as four hex digits, highest first: language 0x0409 and code page 0x04b0
    // give "040904b0".
    for (int shift = 12; shift >= 0; shift -= 4) subBlock.push_back(kHex[(part >> shift) & 0xF]);
  }
  subBlock.push_back(u'\\');
  subBlock.append(key);
  return platform::QueryVersionString(*block, subBlock);
}

// A missing entry leaves the buffer empty, which GetProductDataFolder takes as the sign to use a
// fixed name instead.
void CopyEntry(FolderNameBuffer buffer, const std::optional<std::u16string>& entry) {
  Clear(buffer);
  if (entry) platform::CopyText(buffer.data(), buffer.size(), *entry);
}

}  // namespace

bool GetProductDataFolder(const platform::Platform& platform, PathBuffer buffer) {
  const int status = GetSpecialFolder(platform, buffer, AppDataFolderId, CreateIfMissing);
  // The program's folder gets no company, product or version levels and is not created here.
  if (status == SpecialFolderProgram) return !Text(buffer).empty();

  char16_t company[MaxFolderNameUnits] = {};
  char16_t product[MaxFolderNameUnits] = {};
  char16_t version[MaxFolderNameUnits] = {};
  GetCompanyFolderName(company);
  GetProductName(platform, product);
  GetProductVersion(platform, version);
  // Must follow GetProductVersion, whose text may still have more parts or other separators than
  // the folder name should have.
  NormalizeVersionText(version);

  std::u16string_view productPart = Text(product);
  std::u16string_view versionPart = Text(version);
  if (productPart.empty()) productPart = UnknownProductName;
  if (versionPart.empty()) versionPart = UnknownVersionName;

  // A copy, because CopyWhole clears `buffer` before it fills it.
  std::u16string folder(Text(buffer));
  // Empty here means that the application data path did not fit the buffer.
  if (folder.empty()) return false;
  for (const std::u16string_view part : {Text(company), productPart, versionPart}) {
    if (folder.back() != PathSeparator) folder.push_back(PathSeparator);
    folder.append(part);
  }
  if (!CopyWhole(buffer, folder)) return false;
  // The result is not checked: true tells the caller that the path is known, not that the folder
  // exists.
  if (platform.folders != nullptr) CreateFolderPath(*platform.folders, folder);
  return true;
}

// The return value tells which kind of folder was chosen, not whether it fitted; callers must also
// look for an empty buffer.
int GetSpecialFolder(const platform::Platform& platform, PathBuffer buffer, int folder, bool create) {
  Clear(buffer);
  if (folder == AppDataFolderId && platform.folders != nullptr) {
    const std::u16string appData = platform.folders->AppDataFolder();
    if (!appData.empty()) {
      if (CopyWhole(buffer, appData) && create) CreateFolderPath(*platform.folders, appData);
      return SpecialFolderOrdinary;
    }
  }
  GetModuleFolder(platform, buffer);
  return SpecialFolderProgram;
}

// Leaves the buffer empty when the program's path is unknown, has no folder part or is too long.
void GetModuleFolder(const platform::Platform& platform, PathBuffer buffer) {
  Clear(buffer);
  if (platform.process == nullptr) return;
  const std::filesystem::path program(platform::Utf16ToUtf8(platform.process->ModuleFileName()));
  const std::string folder = program.parent_path().string();
  if (folder.empty()) return;
  CopyWhole(buffer, platform::Utf8ToUtf16(folder));
}

void GetCompanyFolderName(FolderNameBuffer buffer) {
  Clear(buffer);
  platform::CopyText(buffer.data(), buffer.size(), kCompanyFolderName);
}

bool GetProductName(const platform::Platform& platform, FolderNameBuffer buffer) {
  CopyEntry(buffer, QueryProgramString(platform, u"ProductName"));
  return true;
}

bool GetProductVersion(const platform::Platform& platform, FolderNameBuffer buffer) {
  CopyEntry(buffer, QueryProgramString(platform, u"ProductVersion"));
  const std::u16string_view text = Text(buffer);
  // A comma anywhere makes the comma the separator, so points within the parts are then not
  // counted.
  const char16_t separator = text.find(u',') != std::u16string_view::npos ? u',' : u'.';
  int separators = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Cuts at the separator that ends the last wanted part. If VersionPartCount were 2, "1.2.3"
    // would become "1.2".
    if (text[i] == separator && ++separators == VersionPartCount) {
      std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(i), buffer.end(), u'\0');
      break;
    }
  }
  return true;
}

// Keeps at most one separator, written as a point, and cuts the text at the second: "1,2,3"
// becomes "1.2". Path separators count as such characters too, so the version always stays a
// single folder level.
void NormalizeVersionText(std::span<char16_t> text) {
  bool separatorSeen = false;
  for (std::size_t i = 0; i < text.size() && text[i] != u'\0'; ++i) {
    if (IsAsciiAlphaNumericOrSpace(text[i])) continue;
    if (separatorSeen) {
      std::fill(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), u'\0');
      return;
    }
    text[i] = u'.';
    separatorSeen = true;
  }
}

// Creates the missing levels from the top down, since a folder needs its parent first. Returns 0
// on success, -1 for a path that is not absolute and -2 when a level cannot be created.
int CreateFolderPath(platform::FolderService& folders, std::u16string_view path) {
  if (path.empty() || path.front() != PathSeparator) return -1;
  for (std::size_t i = 1; i < path.size(); ++i) {
    // Goes on to the last character of each name: "/a/b" gives the levels "/a" and "/a/b".
    if (i + 1 < path.size() && path[i + 1] != PathSeparator) continue;
    // Skips doubled separators and one at the end, which name no further level.
    if (path[i] == PathSeparator) continue;
    const std::u16string level(path.substr(0, i + 1));
    // Another process may create the level between the test and the
    // creation (two first starts at once); only a level that is still
    // missing is a failure.
    if (!folders.PathExists(level) && !folders.CreateFolder(level) && !folders.PathExists(level)) return -2;
  }
  return 0;
}

// Adds PathSeparator unless the text already ends in it. An empty text stays empty, as a lone
// separator would name the root folder.
bool AppendBackslash(std::span<char16_t> buffer) {
  const std::u16string_view text = Text(buffer);
  if (text.empty() || text.back() == PathSeparator) return true;
  // Both the separator and the final zero need room: a buffer of 10 takes a text of at most 8. On
  // false the text is unchanged.
  if (text.size() + 1 >= buffer.size()) return false;
  buffer[text.size()] = PathSeparator;
  buffer[text.size() + 1] = u'\0';
  return true;
}

}  // namespace profiles
