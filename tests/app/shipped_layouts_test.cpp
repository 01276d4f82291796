/*
 * Guards the names shared by the program and its skin: it starts the toolkit on the shipped skin
 * folder, loads the layout of each row and looks the named control up in it. A control renamed,
 * removed or changed in type in a layout fails here. Core, engine and application are started in
 * that order and ended in reverse.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/start_up.h"
#include "platform/fake/fake_platform.h"
#include "platform/text.h"
#include "skin/control.h"
#include "skin/toolkit.h"

namespace app {
namespace {

// Every control the shell looks up in the shipped skin, with the type its
// use needs (none where only its mouse events count).
TEST(ShippedLayouts, HoldEveryControlTheShellLooksUp) {
  struct Row {
    const char16_t* layout;
    const char* name;
    // Empty means that any type will do and only the presence of the control is checked.
    std::optional<skin::ControlType> type;
  };
  // A control that the program newly looks up by name needs a row here, or its loss from the
  // layout goes unnoticed by this test.
  const Row rows[] = {
      {u"Property_Page.aui", "DlgTitleBar", std::nullopt},
      {u"Property_Page.aui", "resize", std::nullopt},
      {u"Property_Page.aui", "Button_Minimize", skin::ControlType::Button},
      {u"Property_Page.aui", "butnrestore", skin::ControlType::Button},
      {u"Property_Page.aui", "butn_close", skin::ControlType::Button},
      {u"Property_Page.aui", "rdgModule", std::nullopt},
      {u"Property_Page.aui", "butn_Default", skin::ControlType::Button},
      {u"Property_Page.aui", "butn_OK", skin::ControlType::Button},
      {u"Property_Page.aui", "butn_about", skin::ControlType::Button},
      {u"Property_Page.aui", "butn_Preview", skin::ControlType::Button},
      {u"Property_Page.aui", "Main", skin::ControlType::Container},
      {u"about.aui", "DlgTitleBar", std::nullopt},
      {u"about.aui", "view_version_number", skin::ControlType::TextView},
      {u"about.aui", "butn_OK", skin::ControlType::Button},
      {u"about.aui", "butn_close", skin::ControlType::Button},
      {u"Preview.aui", "DlgTitleBar", std::nullopt},
      {u"Preview.aui", "butn_close", skin::ControlType::Button},
      {u"Preview.aui", "img_Picture", skin::ControlType::Image},
      {u"Preview.aui", "view_PreviewState", skin::ControlType::TextView},
      {u"Preview.aui", "resize", std::nullopt},
  };

  platform::fake::FakePlatform fake;
  // The skin folder "UI" beside this path is the shipped one.
  const std::string source = VIVEDUZA_SOURCE_SKIN;
  // The last part of the skin path is replaced by a program name, so ".../UI" becomes
  // ".../viveduza-property" and the toolkit finds UI beside it.
  fake.process.SetModuleFileName(
      platform::Utf8ToUtf16(source.substr(0, source.rfind('/')) + "/viveduza-property"));
  ASSERT_TRUE(skin::Tsi0InitCore());
  ASSERT_TRUE(skin::Tsi0InitEngine(fake.Services()));
  skin::AppDescriptor descriptor;
  FillAppDescriptor(descriptor, ProgramModule(), ShowNormalCommand);
  skin::Application* const application = skin::CreateTsiAppW(descriptor);
  ASSERT_NE(application, nullptr);

  for (const Row& row : rows) {
    skin::Object* const container = skin::LoadPanel(application, row.layout);
    ASSERT_NE(container, nullptr) << platform::Utf16ToUtf8(row.layout);
    const skin::Control* const control =
        skin::As<skin::Control>(skin::FindControl(container, row.name));
    // A missing control ends the test, since its type is read next; a wrong type is noted and the
    // remaining rows still run.
    ASSERT_NE(control, nullptr) << platform::Utf16ToUtf8(row.layout) << ": " << row.name;
    if (row.type.has_value()) {
      EXPECT_EQ(control->Type(), *row.type) << row.name;
    }
    // Each row loads its layout anew and lets it go here, so `control` must not be used after
    // this.
    skin::Tsi0Release(container);
  }

  skin::DestroyApp(application);
  skin::Tsi0UninitEngine();
  skin::Tsi0UninitCore();
}

}  // namespace
}  // namespace app
