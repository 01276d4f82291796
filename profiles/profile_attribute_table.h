// The 37 attributes of a profile record element, in the order they are
// written, and the conversions between a CameraProfile and its cells.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "profiles/camera_profile.h"
#include "profiles/xml/value_cell.h"

namespace profiles {

// Cells follow the field order of CameraProfile: the two texts, the three
// toggles, the sixteen values, the sixteen auto flags.
inline constexpr std::size_t ProfileCellCount = 5 + 2 * ProfilePropertyCount;
inline constexpr std::size_t CellDevVidPid = 0;
inline constexpr std::size_t CellProfileName = 1;
inline constexpr std::size_t CellMirrorFilp = 2;
inline constexpr std::size_t CellLedOn = 3;
inline constexpr std::size_t CellVidOff = 4;
constexpr std::size_t CellValue(std::size_t row) { return 5 + row; }
constexpr std::size_t CellAutoFlag(std::size_t row) { return 5 + ProfilePropertyCount + row; }

struct ProfileAttribute {
  const char16_t* name;
  std::size_t cell;
};

// The file groups the nine picture properties, their auto flags, then the
// seven camera controls and theirs; the record keeps values and flags each
// in one array, hence the mapping.
inline constexpr std::array<ProfileAttribute, ProfileCellCount> ProfileAttributeTable = {{
    {u"DevVidPid", CellDevVidPid},
    {u"ProfileName", CellProfileName},
    {u"MirrorFilp", CellMirrorFilp},
    {u"LedOn", CellLedOn},
    {u"VidOff", CellVidOff},
    {u"Brightness", CellValue(0)},
    {u"Contrast", CellValue(1)},
    {u"Hue", CellValue(2)},
    {u"Saturation", CellValue(3)},
    {u"Sharpness", CellValue(4)},
    {u"Gamma", CellValue(5)},
    {u"WhiteBalance", CellValue(6)},
    {u"Backlight", CellValue(7)},
    {u"Gain", CellValue(8)},
    {u"AutoBrightness", CellAutoFlag(0)},
    {u"AutoContrast", CellAutoFlag(1)},
    {u"AutoHue", CellAutoFlag(2)},
    {u"AutoSaturation", CellAutoFlag(3)},
    {u"AutoSharpness", CellAutoFlag(4)},
    {u"AutoGamma", CellAutoFlag(5)},
    {u"AutoWhiteBalance", CellAutoFlag(6)},
    {u"AutoBacklight", CellAutoFlag(7)},
    {u"AutoGain", CellAutoFlag(8)},
    {u"Zoom", CellValue(9)},
    {u"Focus", CellValue(10)},
    {u"Exposure", CellValue(11)},
    {u"Pan", CellValue(12)},
    {u"Tilt", CellValue(13)},
    {u"Roll", CellValue(14)},
    {u"Iris", CellValue(15)},
    {u"AutoZoom", CellAutoFlag(9)},
    {u"AutoFocus", CellAutoFlag(10)},
    {u"AutoExposure", CellAutoFlag(11)},
    {u"AutoPan", CellAutoFlag(12)},
    {u"AutoTilt", CellAutoFlag(13)},
    {u"AutoRoll", CellAutoFlag(14)},
    {u"AutoIris", CellAutoFlag(15)},
}};

// Leading white space, an optional sign, then decimal digits up to the first
// other character; no digits give 0. Values beyond 32 bits are clamped to
// the nearest limit.
std::int32_t DecimalTextToInt(std::u16string_view text);

// Cells for writing: the two texts as text, every other field as an integer.
void FillProfileCells(const CameraProfile& profile, std::span<xml::ValueCell, ProfileCellCount> cells);

// A zero-filled record with the cells' contents: texts cut to their fields,
// integers converted; empty cells stay zero.
CameraProfile ReadProfileCells(std::span<const xml::ValueCell, ProfileCellCount> cells);

}  // namespace profiles
