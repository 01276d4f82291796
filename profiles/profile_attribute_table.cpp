/*
 * Converts a CameraProfile to its row of cells for writing and back for reading. Both directions
 * address cells through the same index constants, so a field handled in one must be handled in the
 * other. Writing sets numbers as integers, while reading also accepts a number held as text and
 * parses it with DecimalTextToInt.
 */
#include "profiles/profile_attribute_table.h"

#include <limits>

namespace profiles {
namespace {

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

std::int32_t CellInteger(const xml::ValueCell& cell) {
  if (const std::int32_t* value = cell.Integer()) return *value;
  if (const std::u16string* text = cell.Text()) return DecimalTextToInt(*text);
  return 0;
}

// The view points into the cell's own string, so it must be used before the cell is cleared or set
// again.
std::u16string_view CellText(const xml::ValueCell& cell) {
  const std::u16string* text = cell.Text();
  return text != nullptr ? std::u16string_view(*text) : std::u16string_view();
}

}  // namespace

std::int32_t DecimalTextToInt(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  // At most one sign is taken, so "+-5" has no digit next and gives 0.
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  // Accumulate the magnitude in 64 bits and stop once it is past every
  // 32-bit value, so any number of digits is safe.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - u'0');
    // Clamping at each digit keeps the next step at or below 2147483648 * 10 + 9, far inside 64
    // bits.
    if (magnitude > kLimit) magnitude = kLimit;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  // The limit is one above the largest positive value so that "-2147483648" stays exact; without
  // the minus sign the same digits come down to 2147483647 here.
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

void FillProfileCells(const CameraProfile& profile, std::span<xml::ValueCell, ProfileCellCount> cells) {
  cells[CellDevVidPid].SetText(std::u16string(DevVidPidText(profile)));
  cells[CellProfileName].SetText(std::u16string(ProfileNameText(profile)));
  cells[CellMirrorFilp].SetInteger(profile.MirrorFilp);
  cells[CellLedOn].SetInteger(profile.LedOn);
  cells[CellVidOff].SetInteger(profile.VidOff);
  for (std::size_t row = 0; row < ProfilePropertyCount; ++row) {
    // With sixteen properties, row 2 puts its value in cell 7 and its flag in cell 23.
    cells[CellValue(row)].SetInteger(profile.values[row]);
    cells[CellAutoFlag(row)].SetInteger(profile.autoFlags[row]);
  }
}

CameraProfile ReadProfileCells(std::span<const xml::ValueCell, ProfileCellCount> cells) {
  CameraProfile profile;
  SetDevVidPid(profile, CellText(cells[CellDevVidPid]));
  SetProfileName(profile, CellText(cells[CellProfileName]));
  profile.MirrorFilp = CellInteger(cells[CellMirrorFilp]);
  profile.LedOn = CellInteger(cells[CellLedOn]);
  profile.VidOff = CellInteger(cells[CellVidOff]);
  for (std::size_t row = 0; row < ProfilePropertyCount; ++row) {
    profile.values[row] = CellInteger(cells[CellValue(row)]);
    profile.autoFlags[row] = CellInteger(cells[CellAutoFlag(row)]);
  }
  return profile;
}

}  // namespace profiles
