// The camera's other controls kept in profiles: stored as children of the
// record, replaced per control, kept for controls a camera no longer has,
// deleted with their profile, and invisible to a reader that knows only the
// record's 37 attributes.
#include "profiles/extra_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "platform/text.h"
#include "profiles/profile_store.h"
#include "tests/profiles/profile_test_support.h"

namespace profiles::test {
namespace {

// The hand-written record further down repeats this id as plain text, so the two must be changed
// together or its settings are no longer found.
constexpr char16_t kCam[] = u"\\\\?\\usb#vid_046d&pid_0825&mi_00#A1";
constexpr char16_t kOther[] = u"\\\\?\\usb#vid_1bcf&pid_2b8a&mi_00#B2";

const ExtraSetting kPowerLine{0x00980918, "Power Line Frequency", 2};
const ExtraSetting kDynamicFramerate{0x009a0903, "Exposure, Dynamic Framerate", 1};
const ExtraSetting kLedMode{0x0a046d05, "LED1 Mode", 3};

// Each helper call makes a new ProfileStore over the same environment, so no store object carries
// state from a save to the load that checks it.
class ExtraSettingsTest : public ::testing::Test {
 protected:
  ProfileStore Store() { return ProfileStore(m_env.Services()); }
  bool Save(const CameraProfile& profile, const ExtraSettings& extras) {
    return Store().SaveProfile(profile, extras);
  }
  // The load must succeed even when nothing is stored under the profile's name; the list then
  // stays empty, which the first test relies on for "Home".
  ExtraSettings Extras(const CameraProfile& profile) {
    ExtraSettings extras;
    EXPECT_TRUE(Store().LoadProfileExtras(profile, extras));
    return extras;
  }
  ProfileList Load() {
    ProfileList list;
    EXPECT_TRUE(Store().LoadAllProfiles(list));
    return list;
  }
  std::string FileText() {
    return platform::Utf16ToUtf8(DecodeUtf16LeFile(m_env.ReadProfileFile().value_or("")));
  }

  DiskEnvironment m_env;
};

TEST_F(ExtraSettingsTest, ASavedProfileKeepsItsOtherControlsAndEachCameraItsOwn) {
  const CameraProfile office = MakeProfile(kCam, u"Office", 1);
  const CameraProfile other = MakeProfile(kOther, u"Office", 2);
  ASSERT_TRUE(Save(office, {kPowerLine, kDynamicFramerate}));
  ASSERT_TRUE(Save(other, {kLedMode}));
  EXPECT_EQ(Extras(office), (ExtraSettings{kPowerLine, kDynamicFramerate}));
  EXPECT_EQ(Extras(other), (ExtraSettings{kLedMode}));
  // The last argument differs from the saved 1, so the record is found by camera and name alone;
  // its values play no part.
  EXPECT_EQ(Extras(MakeProfile(kCam, u"OFFICE", 0)), (ExtraSettings{kPowerLine, kDynamicFramerate}))
      << "found as the record is, letter case ignored";
  EXPECT_TRUE(Extras(MakeProfile(kCam, u"Home", 0)).empty());
  const ProfileList list = Load();
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(Describe(list[0]), Describe(office));
  EXPECT_EQ(Describe(list[1]), Describe(other));
}

// A camera's list carries each record's own settings at its place: those of
// another camera's records between them and a record without any included.
TEST_F(ExtraSettingsTest, ACamerasListCarriesEachRecordsOtherControls) {
  ASSERT_TRUE(Save(MakeProfile(kCam, u"Office", 1), {kPowerLine, kDynamicFramerate}));
  ASSERT_TRUE(Save(MakeProfile(kOther, u"Office", 2), {kLedMode}));
  ASSERT_TRUE(Save(MakeProfile(kCam, u"Plain", 3), {}));
  ASSERT_TRUE(Save(MakeProfile(kCam, u"Home", 4), {kLedMode}));
  std::vector<ExtraSettings> extras;
  // The two results run side by side: extras[i] belongs to list[i], and a record without other
  // controls still takes an empty entry.
  const ProfileList list = ListCameraProfiles(m_env.Services(), kCam, extras);
  ASSERT_EQ(list.size(), 3U);
  EXPECT_EQ(Describe(list[0]), Describe(MakeProfile(kCam, u"Office", 1)));
  EXPECT_EQ(Describe(list[2]), Describe(MakeProfile(kCam, u"Home", 4)));
  // In the file the four records stand as Office, kOther's, Plain, Home. With kOther's taken out,
  // Plain moves to place 1 and Home to 2; places counted over the whole file would put kLedMode at
  // 1.
  EXPECT_EQ(extras, (std::vector<ExtraSettings>{{kPowerLine, kDynamicFramerate}, {}, {kLedMode}}));
}

TEST_F(ExtraSettingsTest, ASaveReplacesEachControlAndKeepsThoseTheCameraNoLongerHas) {
  const CameraProfile office = MakeProfile(kCam, u"Office", 1);
  ASSERT_TRUE(Save(office, {kPowerLine, kLedMode}));
  // Same id and name with another value, so this is the stored control again and has to replace
  // it.
  ExtraSetting fiftyHertz = kPowerLine;
  fiftyHertz.value = 1;
  // The same id under another name is another control: both are kept.
  ExtraSetting renamed = kLedMode;
  renamed.name = "LED Mode";
  renamed.value = 0;
  ASSERT_TRUE(Save(MakeProfile(kCam, u"Office", 5), {fiftyHertz, kDynamicFramerate, renamed}));
  // Stored were power line and LED1 Mode. The power line control changes from 2 to 1 at its place,
  // LED1 Mode stays though the save did not name it, and the two new ones follow in the order
  // given.
  EXPECT_EQ(Extras(office), (ExtraSettings{fiftyHertz, kLedMode, kDynamicFramerate, renamed}));
  // A save that knows nothing of other controls keeps them all.
  ASSERT_TRUE(Store().SaveProfile(MakeProfile(kCam, u"Office", 6)));
  EXPECT_EQ(Extras(office), (ExtraSettings{fiftyHertz, kLedMode, kDynamicFramerate, renamed}));
  // The record's own attributes do follow the last save, from 5 to 6, while its children stay as
  // they were.
  EXPECT_EQ(Describe(Load().at(0)), Describe(MakeProfile(kCam, u"Office", 6)));
}

TEST_F(ExtraSettingsTest, DeletingAProfileDeletesItsOtherControls) {
  const CameraProfile office = MakeProfile(kCam, u"Office", 1);
  ASSERT_TRUE(Save(office, {kPowerLine}));
  ASSERT_TRUE(Save(MakeProfile(kCam, u"Home", 2), {kLedMode}));
  ASSERT_TRUE(Store().DeleteProfile(office));
  // The raw text is searched because an element left behind without its record would not show up
  // in a load.
  EXPECT_EQ(FileText().find("Power Line Frequency"), std::string::npos);
  // Saving an empty list removes nothing, since a save keeps stored controls. If the delete had
  // left any behind, the check that follows would therefore find them.
  ASSERT_TRUE(Save(office, {}));
  EXPECT_TRUE(Extras(office).empty()) << "a new profile of the same name starts without them";
  EXPECT_EQ(Extras(MakeProfile(kCam, u"Home", 0)), (ExtraSettings{kLedMode}));
}

TEST_F(ExtraSettingsTest, SettingsThatCannotBeReadArePassedOverAndStayInTheFile) {
  const std::string record = RecordElement("\\\\?\\usb#vid_046d&pid_0825&mi_00#A1", "Office", 3);
  // Two of these twelve children count. The first power line entry wins over its repeat with value
  // 0, and the last one shows that an id may be written in decimal and a value may be negative.
  // The others fail on the id, the name or the value, or are another element altogether.
  const std::string children =
      "<Control Id=\"0x00980918\" Name=\"Power Line Frequency\" Value=\"2\"/>"
      "<Control Id=\"0x00980918\" Name=\"Power Line Frequency\" Value=\"0\"/>"  // a second one
      "<Control Id=\"banana\" Name=\"Bad Id\" Value=\"1\"/>"
      "<Control Id=\"0\" Name=\"Zero Id\" Value=\"1\"/>"
      "<Control Id=\"0x80980918\" Name=\"Enumeration Bit\" Value=\"1\"/>"
      "<Control Id=\"0x00980919\" Name=\"\" Value=\"1\"/>"
      "<Control Id=\"0x0098091a\" Name=\"A Name Longer Than Any Driver's Name\" Value=\"1\"/>"
      "<Control Id=\"0x0098091b\" Name=\"Not A Number\" Value=\"12abc\"/>"
      "<Control Id=\"0x0098091c\" Name=\"Too Large\" Value=\"2147483648\"/>"
      "<Control Id=\"0x0098091d\" Name=\"No Value\"/>"
      "<Future Kind=\"unknown\"/>"
      "<Control Id=\"10100000\" Name=\"Decimal Id\" Value=\"-5\"/>";
  // RecordElement ends in "/>"; open it to hold children.
  const std::string opened = record.substr(0, record.size() - 2) + ">" + children + "</WebCamSettingProfile>";
  // The text is converted to UTF-16LE so that the bytes agree with the encoding its XML
  // declaration names.
  m_env.WriteProfileFile(Utf16LeFile(platform::Utf8ToUtf16(
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><FakeRootNode>" + opened + "</FakeRootNode>")));
  const CameraProfile office = MakeProfile(kCam, u"Office", 3);
  EXPECT_EQ(Extras(office),
            (ExtraSettings{{0x00980918, "Power Line Frequency", 2}, {10100000, "Decimal Id", -5}}));
  // Bad children must not cost the record itself: it is still listed, with its attributes
  // unharmed.
  ASSERT_EQ(Load().size(), 1U);
  EXPECT_EQ(Describe(Load()[0]), Describe(office));

  // This save rewrites a record that holds children the reader passed over. They must come through
  // it unchanged in the file, or saving would destroy data that only another program understands.
  ASSERT_TRUE(Save(office, {kPowerLine, kDynamicFramerate}));
  const std::string text = FileText();
  for (const char* kept : {"Bad Id", "Zero Id", "Not A Number", "No Value", "Future", "Decimal Id"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept << " is kept";
  }
}

TEST_F(ExtraSettingsTest, ARecordHoldsAtMostTheBoundAndOnlyValidSettings) {
  ExtraSettings many;
  // Ids start at 1 because 0 is refused, and run ten past the bound.
  for (std::uint32_t i = 1; i <= MaxExtraSettings + 10; ++i) {
    many.push_back({i, "Control " + std::to_string(i), static_cast<std::int32_t>(i)});
  }
  // The two invalid settings go to the front. If they used up places before being refused, the
  // last id stored would be MaxExtraSettings - 2 instead of MaxExtraSettings.
  many.insert(many.begin(), ExtraSetting{0, "Zero", 1});
  many.insert(many.begin(), ExtraSetting{5, std::string(ExtraSettingNameBytes + 1, 'n'), 1});
  const CameraProfile office = MakeProfile(kCam, u"Office", 1);
  ASSERT_TRUE(Save(office, many));
  const ExtraSettings stored = Extras(office);
  ASSERT_EQ(stored.size(), MaxExtraSettings);
  EXPECT_EQ(stored.front().id, 1U);
  // Surplus settings are dropped from the end of the list: the ten highest ids are the ones
  // missing.
  EXPECT_EQ(stored.back().id, MaxExtraSettings);
}

// The record element's start tags in file order: the tag and its
// attributes exactly as written.
std::vector<std::string> RecordStartTags(const std::string& text) {
  std::vector<std::string> tags;
  // A match ends at the first ">", so the pattern relies on no attribute value holding that mark
  // unescaped.
  const std::regex tag("<WebCamSettingProfile [^>]*?/?>");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it) {
    std::string found = it->str();
    // A record without children ends in "/>" and one with children in ">". Both endings and the
    // blanks before them are cut, so that the same attributes compare equal whichever form was
    // written.
    if (found.size() > 2 && found.compare(found.size() - 2, 2, "/>") == 0) {
      found.erase(found.size() - 2);
    } else {
      found.pop_back();
    }
    while (!found.empty() && found.back() == ' ') found.pop_back();
    tags.push_back(found);
  }
  return tags;
}

TEST_F(ExtraSettingsTest, AReaderOfTheRecordsAloneReadsTheFileAsOneWithoutThem) {
  const std::vector<CameraProfile> profiles = {
      MakeProfile(kCam, u"Office", 1), MakeProfile(kCam, u"Home", 2), MakeProfile(kOther, u"Lab", 3)};
  // The saving order is also the order in the file, which the comparisons by index below depend
  // on.
  for (const CameraProfile& profile : profiles) ASSERT_TRUE(Store().SaveProfile(profile));
  const std::string without = m_env.ReadProfileFile().value_or("");
  ASSERT_TRUE(Save(profiles[0], {kPowerLine, kDynamicFramerate}));
  ASSERT_TRUE(Save(profiles[2], {kLedMode}));
  const std::string with = m_env.ReadProfileFile().value_or("");
  // Guards the test itself: had the extra settings not reached the file, the comparisons that
  // follow would prove nothing.
  ASSERT_NE(with, without);

  // Each record carries the same attributes with the same values in the
  // same order; only child elements were added.
  const std::vector<std::string> tagsWithout = RecordStartTags(platform::Utf16ToUtf8(DecodeUtf16LeFile(without)));
  const std::vector<std::string> tagsWith = RecordStartTags(platform::Utf16ToUtf8(DecodeUtf16LeFile(with)));
  ASSERT_EQ(tagsWith.size(), 3U);
  EXPECT_EQ(tagsWith, tagsWithout);
  // The leading space and the closing =" pick out attribute names only; a double quote cannot
  // stand unescaped inside a double-quoted value, so no value is counted.
  const std::regex attribute(" [A-Za-z]+=\"");
  const std::string& first = tagsWith[0];
  EXPECT_EQ(std::distance(std::sregex_iterator(first.begin(), first.end(), attribute), std::sregex_iterator()),
            37);

  // The records as the reader of the previous release reads them: the
  // record reader is the same code, which never looks inside a record.
  ProfileList read;
  ProfileStore reader(m_env.Services());
  ASSERT_TRUE(reader.ReadProfilesFromBytes(with.data(), with.size(), read));
  ASSERT_EQ(read.size(), profiles.size());
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    // Comparing whole records byte for byte also covers the units after the end of each text,
    // which must be zero on both sides.
    EXPECT_EQ(std::memcmp(&read[i], &profiles[i], sizeof(CameraProfile)), 0) << Describe(read[i]);
  }
  std::vector<ExtraSettings> extras;
  ProfileList again;
  // The same bytes read with a fourth argument give the children as well, one entry per record,
  // empty for the second.
  ASSERT_TRUE(ProfileStore(m_env.Services()).ReadProfilesFromBytes(with.data(), with.size(), again, extras));
  EXPECT_EQ(extras, (std::vector<ExtraSettings>{{kPowerLine, kDynamicFramerate}, {}, {kLedMode}}));
}

}  // namespace
}  // namespace profiles::test
