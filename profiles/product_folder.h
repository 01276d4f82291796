// The per-user folder of the product, below the user's application-data
// folder: company, product name, two-part version.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace profiles {

// Buffers in UTF-16 units, terminating zero included.
inline constexpr std::size_t MaxPathUnits = 260;
inline constexpr std::size_t MaxFolderNameUnits = 100;
using PathBuffer = std::span<char16_t, MaxPathUnits>;
using FolderNameBuffer = std::span<char16_t, MaxFolderNameUnits>;

inline constexpr char16_t PathSeparator = u'/';
// Version parts kept in the folder name.
inline constexpr int VersionPartCount = 2;
// Folder numbers of GetSpecialFolder.
inline constexpr int AppDataFolderId = 26;
// Results of GetSpecialFolder.
inline constexpr int SpecialFolderOrdinary = 0;
inline constexpr int SpecialFolderProgram = 2;

// Stand-ins for a program file without a version block or entry, so that
// such a build still gets a folder of its own instead of writing into the
// company folder.
inline constexpr char16_t UnknownProductName[] = u"Unknown Product";
inline constexpr char16_t UnknownVersionName[] = u"0.0";

// Fills `buffer` with the product folder and creates what is missing of it.
// False only when the folder cannot be expressed within the buffer; the
// buffer is then empty. A folder that cannot be created still gives true:
// the file operations in it fail later.
bool GetProductDataFolder(const platform::Platform& platform, PathBuffer buffer);

// The application-data folder (created with `create` when missing):
// SpecialFolderOrdinary. When the user has none, or for another folder
// number, the program's own folder: SpecialFolderProgram.
// The `create` argument of GetSpecialFolder.
inline constexpr bool CreateIfMissing = true;
int GetSpecialFolder(const platform::Platform& platform, PathBuffer buffer, int folder, bool create);

// The program file's folder without a final separator ("/" for a program in
// the root); empty when unknown or too long.
void GetModuleFolder(const platform::Platform& platform, PathBuffer buffer);

void GetCompanyFolderName(FolderNameBuffer buffer);

// The ProductName and ProductVersion entries of the program file's version
// block, read under its first translation; empty when missing. Entries
// longer than the buffer are cut. The version keeps VersionPartCount parts.
bool GetProductName(const platform::Platform& platform, FolderNameBuffer buffer);
bool GetProductVersion(const platform::Platform& platform, FolderNameBuffer buffer);

// In place: spaces, letters and digits stay, any other unit becomes a
// point; the text ends at the second such separator ("1, 0" -> "1. 0").
void NormalizeVersionText(std::span<char16_t> text);

// Creates each missing level of an absolute path in turn, never the root.
// 0 on success, -1 for an empty or relative path, -2 when a level cannot be
// created.
int CreateFolderPath(platform::FolderService& folders, std::u16string_view path);

// Gives a non-empty text not ending in the separator one; an empty text
// stays empty. False, with the text unchanged, when there is no room.
bool AppendBackslash(std::span<char16_t> buffer);

}  // namespace profiles
