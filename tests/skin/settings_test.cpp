// The settings object and the engine-wide settings and options.
#include "skin_test_support.h"

namespace skin::test {
namespace {

// A language code packs two lower-case ASCII letters into 16 bits, the first in the high byte: 'e'
// is 0x65 and 'n' is 0x6E, so English is 0x656E.
constexpr std::int32_t kEnglish = 0x656E;
constexpr std::int32_t kHebrew = 0x6865;

class SettingsTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    settings = Tsi0CreateObj(SettingsObjectClass);
    ASSERT_NE(settings, nullptr);
  }
  void TearDown() override {
    // The object goes back before the base class shuts down the engine and the core it was created
    // under.
    Tsi0Release(settings);
    ToolkitTest::TearDown();
  }
  Object* settings = nullptr;
};

TEST_F(SettingsTest, LanguageIsEnglishUntilSetAndTakesOnlyTwoLetterCodes) {
  // For the language, the value passed in is no fallback: 0x7878 is ignored and English comes
  // back.
  EXPECT_EQ(GetGlobalSetting(settings, {SettingLanguage, 0x7878}), kEnglish);
  EXPECT_EQ(SetGlobalSetting(settings, {SettingLanguage, kHebrew}), 1);
  EXPECT_EQ(GetGlobalSetting(settings, {SettingLanguage, kEnglish}), kHebrew);

  // 0x6820 has a space as its second letter, and 0x16865 is the Hebrew code with one more bit
  // above the low 16, so a check that cut the value to 16 bits would accept it.
  for (const std::int32_t bad : {0, -1, 0x10000, 0x4845 /* "HE" */, 0x6820, 0x16865}) {
    EXPECT_EQ(SetGlobalSetting(settings, {SettingLanguage, bad}), 0) << bad;
  }
  EXPECT_EQ(GetGlobalSetting(settings, {SettingLanguage, kEnglish}), kHebrew);

  // Another settings object sees the same, engine-wide value.
  Object* second = Tsi0CreateObj(SettingsObjectClass);
  EXPECT_EQ(GetGlobalSetting(second, {SettingLanguage, kEnglish}), kHebrew);
  Tsi0Release(second);
}

TEST_F(SettingsTest, LayoutDirectionAndUnknownKindsAnswerTheCallersValueUntilSet) {
  // Two different values show that the caller's own number is echoed, not a stored default.
  EXPECT_EQ(GetGlobalSetting(settings, {SettingLayoutDirection, 1}), 1);
  EXPECT_EQ(GetGlobalSetting(settings, {SettingLayoutDirection, 2}), 2);
  EXPECT_EQ(SetGlobalSetting(settings, {SettingLayoutDirection, 3}), 0);
  EXPECT_EQ(SetGlobalSetting(settings, {SettingLayoutDirection, LayoutRightToLeft}), 1);
  EXPECT_EQ(GetGlobalSetting(settings, {SettingLayoutDirection, 1}), LayoutRightToLeft);

  EXPECT_EQ(SetGlobalSetting(settings, {99, 5}), 0);
  EXPECT_EQ(GetGlobalSetting(settings, {99, 42}), 42);
}

TEST_F(SettingsTest, SettingsStartOverWithTheCore) {
  SetGlobalSetting(settings, {SettingLanguage, kHebrew});
  SetGlobalSetting(settings, {SettingLayoutDirection, LayoutRightToLeft});
  Tsi0UninitEngine();
  Tsi0UninitCore();
  EXPECT_EQ(Tsi0CreateObj(SettingsObjectClass), nullptr);  // no core
  ASSERT_TRUE(Tsi0InitCore());
  ASSERT_TRUE(Tsi0InitEngine(fake.Services()));
  // The object made before the restart still answers, and with fresh values, because the settings
  // belong to the engine and not to the object.
  EXPECT_EQ(GetGlobalSetting(settings, {SettingLanguage, 0}), kEnglish);
  EXPECT_EQ(GetGlobalSetting(settings, {SettingLayoutDirection, 1}), 1);
}

TEST_F(SettingsTest, OnlyClass256IsCreatedAndOnlyTheRightToLeftOptionIsKnown) {
  EXPECT_EQ(Tsi0CreateObj(255), nullptr);
  EXPECT_EQ(Tsi0CreateObj(0), nullptr);
  EXPECT_EQ(Tsi0ConfigEngine(EngineOptionRightToLeft, 1), 1);
  EXPECT_EQ(Tsi0ConfigEngine(7, 1), 0);
}

// This uses no fixture, since ToolkitTest would already have started the core.
TEST(ToolkitStartTest, TheEngineNeedsTheCore) {
  platform::fake::FakePlatform fake;
  EXPECT_FALSE(Tsi0InitEngine(fake.Services()));
  EXPECT_TRUE(Tsi0InitCore());
  EXPECT_TRUE(Tsi0InitEngine(fake.Services()));
  Tsi0UninitEngine();
  Tsi0UninitCore();
}

}  // namespace
}  // namespace skin::test
