/*
 * Exercises two lookups against files on disk, FindProfile for one name and ListCameraProfiles for
 * a whole camera. Records get there through the fixture, which saves them with fresh stores, or as
 * hand-made text where saving could not produce the content. The lookups use the same
 * environment's services, so they see what is on disk, and they compare without regard to letter
 * case.
 */
#include "profiles/profile_list.h"

#include <gtest/gtest.h>

#include "profiles/profile_store.h"
#include "tests/profiles/profile_test_support.h"

namespace profiles::test {
namespace {

constexpr char16_t kCam[] = u"\\\\?\\usb#vid_046d&pid_0825&mi_00#A1";
constexpr char16_t kCamUpper[] = u"\\\\?\\USB#VID_046D&PID_0825&MI_00#A1";
constexpr char16_t kOther[] = u"\\\\?\\usb#vid_1bcf&pid_2b8a&mi_00#B2";

class ProfileListTest : public ::testing::Test {
 protected:
  // An ASSERT that fails here leaves only this helper; the test that called it goes on with the
  // records stored so far.
  void Store(const std::vector<CameraProfile>& records) {
    for (const CameraProfile& record : records) ASSERT_TRUE(ProfileStore(m_env.Services()).SaveProfile(record));
  }
  DiskEnvironment m_env;
};

TEST_F(ProfileListTest, NoFileGivesNothing) {
  EXPECT_TRUE(ListCameraProfiles(m_env.Services(), kCam).empty());
  // Filled beforehand so that a failed lookup can be seen to leave the caller's record alone.
  CameraProfile out = MakeProfile(u"untouched", u"x", 7);
  EXPECT_FALSE(FindProfile(m_env.Services(), kCam, u"Office", out));
  EXPECT_EQ(Describe(out), Describe(MakeProfile(u"untouched", u"x", 7)));
}

TEST_F(ProfileListTest, AnEmptyNameIsNotLookedUpAtAll) {
  CameraProfile out;
  EXPECT_FALSE(FindProfile(m_env.Services(), kCam, u"", out));
  // A look-up reads and writes the file back; this one must not have.
  EXPECT_FALSE(Exists(m_env.ConfigHome()));
}

TEST_F(ProfileListTest, NamesAndCamerasMatchInAnyLetterCase) {
  Store({MakeProfile(kCam, u"Office", 1), MakeProfile(kOther, u"Office", 2), MakeProfile(u"cam3", u"Ärger", 3)});
  CameraProfile out;
  ASSERT_TRUE(FindProfile(m_env.Services(), kCamUpper, u"office", out));
  EXPECT_EQ(Describe(out), Describe(MakeProfile(kCam, u"Office", 1)));
  ASSERT_TRUE(FindProfile(m_env.Services(), u"CAM3", u"äRGER", out));
  EXPECT_EQ(Describe(out), Describe(MakeProfile(u"cam3", u"Ärger", 3)));
  // Names match whole: neither a prefix nor an extra trailing space is accepted.
  EXPECT_FALSE(FindProfile(m_env.Services(), kCam, u"Offic", out));
  EXPECT_FALSE(FindProfile(m_env.Services(), kCam, u"Office ", out));
}

TEST_F(ProfileListTest, OfRecordsDifferingInCaseFindGivesTheLastAndListGivesAll) {
  // The store would replace the first; a hand-edited file can hold both.
  m_env.WriteProfileFile("<FakeRootNode>" + RecordElement("cam", "Office", 1) + RecordElement("x", "Office", 2) +
                         RecordElement("CAM", "OFFICE", 3) + "</FakeRootNode>");
  CameraProfile out;
  ASSERT_TRUE(FindProfile(m_env.Services(), u"Cam", u"office", out));
  EXPECT_EQ(Describe(out), Describe(MakeProfile(u"CAM", u"OFFICE", 3)));
  EXPECT_EQ(DescribeAll(ListCameraProfiles(m_env.Services(), u"cam")),
            DescribeAll({MakeProfile(u"cam", u"Office", 1), MakeProfile(u"CAM", u"OFFICE", 3)}));
}

TEST_F(ProfileListTest, OtherCamerasAreNeverReturned) {
  // Both cameras have a B, so a lookup by name alone would show, while A belongs only to the other
  // camera.
  Store({MakeProfile(kOther, u"A", 1), MakeProfile(kCam, u"B", 2), MakeProfile(kOther, u"B", 3),
         MakeProfile(kCam, u"C", 4)});
  EXPECT_EQ(DescribeAll(ListCameraProfiles(m_env.Services(), kCam)),
            DescribeAll({MakeProfile(kCam, u"B", 2), MakeProfile(kCam, u"C", 4)}));
  CameraProfile out;
  EXPECT_FALSE(FindProfile(m_env.Services(), kCam, u"A", out));
  EXPECT_TRUE(ListCameraProfiles(m_env.Services(), u"").empty());
}

// An identifier longer than the record's field is stored cut; looking it up
// with the whole identifier must still find the camera's profiles.
TEST_F(ProfileListTest, ACameraWithAnOverlongIdentifierFindsItsProfilesAgain) {
  // The pair straddles the field's 49-unit limit, so 48 units are stored. The lookup has to cut
  // the whole identifier in the same way before comparing, or the two would never be equal.
  const std::u16string longId = std::u16string(48, u'i') + u"\U0001F4F7" + u"-serial-beyond-the-field";
  Store({MakeProfile(longId, u"Office", 1)});
  EXPECT_EQ(ListCameraProfiles(m_env.Services(), longId).size(), 1u);
  CameraProfile out;
  EXPECT_TRUE(FindProfile(m_env.Services(), longId, u"office", out));

  // Saving again under the whole identifier replaces rather than appends.
  Store({MakeProfile(longId, u"OFFICE", 2)});
  EXPECT_EQ(DescribeAll(ListCameraProfiles(m_env.Services(), longId)), DescribeAll({MakeProfile(longId, u"OFFICE", 2)}));
}

}  // namespace
}  // namespace profiles::test
