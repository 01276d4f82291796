/*
 * Checks how text enters a fixed-size profile record, how it is compared there, and how decimal
 * text becomes a 32-bit number. The setters fill a record and the text functions read it back, so
 * cutting, padding and reading are tried together. The number parser runs over a table of inputs
 * and results.
 */
#include "profiles/camera_profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "platform/text.h"
#include "profiles/profile_attribute_table.h"

namespace profiles {
namespace {

TEST(CameraProfileTest, TextFieldsAreCutSurrogateSafeAndZeroAfterTheirEnd) {
  CameraProfile profile;
  SetProfileName(profile, std::u16string(ProfileNameUnits + 10, u'x'));
  EXPECT_EQ(ProfileNameText(profile).size(), ProfileNameUnits - 1);

  // A pair across the last unit goes whole or not at all.
  SetDevVidPid(profile, std::u16string(DevVidPidUnits - 2, u'a') + u"\U0001F4F7");
  // The 'a' text leaves room for one unit before the terminating zero, and the pair needs two, so
  // it is dropped whole.
  EXPECT_EQ(DevVidPidText(profile), std::u16string(DevVidPidUnits - 2, u'a'));

  // A shorter text leaves no trace of the longer one, so records compare
  // byte for byte.
  SetProfileName(profile, u"Home");
  CameraProfile expected;
  SetDevVidPid(expected, DevVidPidText(profile));
  // Only four letters are copied, without the setter, so the byte compare holds only if a new
  // record is zero-filled and the setter cleared the rest of the long name.
  std::memcpy(expected.ProfileName, u"Home", 4 * sizeof(char16_t));
  EXPECT_EQ(std::memcmp(&profile, &expected, sizeof profile), 0);
}

TEST(CameraProfileTest, ComparisonsUseTheRecordFormOfTheCallersText) {
  CameraProfile profile;
  const std::u16string longId = std::u16string(60, u'q');
  SetDevVidPid(profile, longId);
  EXPECT_TRUE(BelongsToCamera(profile, longId));
  EXPECT_TRUE(BelongsToCamera(profile, std::u16string(60, u'Q')));
  // The record keeps more than 48 units of the long id, so this shorter text is another camera and
  // not a match by prefix.
  EXPECT_FALSE(BelongsToCamera(profile, std::u16string(48, u'q')));

  SetProfileName(profile, u"Straße");
  EXPECT_TRUE(HasProfileName(profile, u"STRASSE")) << "full case folding, not ASCII only";
  EXPECT_FALSE(HasProfileName(profile, u""));
}

// Leading blanks are skipped, one sign is taken, and reading stops at the first unit that is no
// digit: "3.9" gives 3, "- 5" gives 0. Values past 32 bits stop at the nearer limit.
TEST(DecimalTextToIntTest, Cases) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const struct {
    std::u16string text;
    std::int32_t value;
  } cases[] = {
      {u"255", 255},         {u"-10", -10},         {u"0", 0},
      {u"12abc", 12},        {u"abc", 0},           {u"", 0},
      {u" \t\r\n+7", 7},     {u"- 5", 0},           {u"--5", 0},
      {u"0012", 12},         {u"3.9", 3},           {u"1 2", 1},
      {u"2147483647", kMax}, {u"2147483648", kMax}, {u"99999999999999999999999", kMax},
      {u"-2147483648", kMin}, {u"-2147483649", kMin}, {u"-99999999999999999999999", kMin},
      {u"\u00A012", 0},      {u"\uFF11", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecimalTextToInt(c.text), c.value) << platform::Utf16ToUtf8(c.text);
  }
}

}  // namespace
}  // namespace profiles
