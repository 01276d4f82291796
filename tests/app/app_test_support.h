// The toolkit on the fake platform with a program folder of small skin
// files on disk, for tests of the windows and the start-up.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/monitor_list.h"
#include "app/panel_host.h"
#include "printers.h"
#include "platform/fake/fake_platform.h"
#include "platform/text.h"
#include "skin/control.h"
#include "skin/input.h"
#include "skin/toolkit.h"
#include "tests/support/scratch_folder.h"


namespace app::test {

using test_support::ScratchFolder;

// The main window as the program's code sees it: every control it binds.
inline constexpr std::string_view kMainLayout = R"(<window width="640" height="480">
  <frame name="DlgTitleBar" rect="0,0,640,28">
    <button name="Button_Minimize" rect="540,4,30,20"/>
    <button name="butnrestore" rect="572,4,30,20"/>
    <button name="butn_close" rect="604,4,30,20"/>
  </frame>
  <frame name="rdgModule" rect="0,28,640,2"/>
  <container name="Main" rect="0,30,640,400"/>
  <button name="butn_about" rect="10,440,80,30"/>
  <button name="butn_Default" rect="440,440,80,30"/>
  <button name="butn_OK" rect="540,440,80,30"/>
  <frame name="resize" rect="624,464,16,16"/>
</window>)";

// The About tests depend on these values: the 380 x 240 size enters the expected rectangles and
// the window shape, and the text "unchanged" shows that no version was filled in. Change them
// together with those tests.
inline constexpr std::string_view kAboutLayout = R"(<dialog width="380" height="240">
  <frame name="DlgTitleBar" rect="0,0,380,40">
    <button name="butn_close" rect="336,4,40,32"/>
  </frame>
  <text name="view_version_number" rect="188,86,172,22" text="unchanged"/>
  <button name="butn_OK" rect="256,188,104,32"/>
</dialog>)";

// Records what the main window asks of its panel.
class RecordingPanel final : public PanelHost {
 public:
  // Only RestoreDefaults fills in the control, code and data; the other entries keep the null and
  // zero defaults. The data pointer is stored as received, so it may be compared later but not
  // followed once the event has ended.
  struct Call {
    std::string what;
    skin::Object* control = nullptr;
    std::uint32_t code = 0;
    const void* data = nullptr;
  };

  // The log is borrowed and must outlive the panel, because the destructor still writes its
  // "destroyed" entry to it.
  explicit RecordingPanel(std::vector<Call>* log) : m_log(log) {}
  ~RecordingPanel() override { m_log->push_back({"destroyed"}); }

  int Open() override {
    m_log->push_back({"Open"});
    return 1;
  }
  int Close() override {
    m_log->push_back({"Close"});
    // Runs after "Close" is logged, so anything the hook records comes after that entry.
    if (onClose) onClose();
    return 1;
  }
  std::intptr_t RestoreDefaults(skin::Object* control, std::uint32_t code,
                                const void* data) override {
    m_log->push_back({"RestoreDefaults", control, code, data});
    // Every event is logged, but only a click is reported as handled.
    return code == skin::EventClick ? 1 : 0;
  }

  std::function<void()> onClose;

 private:
  std::vector<Call>* m_log;
};

// Gives -1 for null, so a missing object cannot be taken for one with a count of 0.
inline int Refs(const skin::Object* object) { return object != nullptr ? object->RefCount() : -1; }

// The toolkit engine on a fake platform whose program lives in a scratch
// folder with the skin files beside it.
class ToolkitFixture : public ::testing::Test {
 protected:
  // Only prepares the files and the module name. The engine waits for StartEngine, so a test can
  // still change the skin files or the fake services before it starts.
  ToolkitFixture() {
    MonitorList::ResetInstanceForTesting();
    programPath = platform::Utf8ToUtf16(scratch.File("bin/viveduza-property"));
    fake.process.SetModuleFileName(programPath);
    scratch.Write("bin/UI/Property_Page.aui", kMainLayout);
    scratch.Write("bin/UI/about.aui", kAboutLayout);
  }
  ~ToolkitFixture() override {
    // Shuts down in the reverse order of StartEngine. Members are destroyed after this body, so
    // the fake platform and the scratch folder still exist while the engine stops.
    skin::Tsi0UninitEngine();
    skin::Tsi0UninitCore();
    MonitorList::ResetInstanceForTesting();
  }

  // The core comes up before the engine. A failed assert leaves this function only, and the caller
  // carries on unless it checks for the failure.
  void StartEngine() {
    ASSERT_TRUE(skin::Tsi0InitCore());
    ASSERT_TRUE(skin::Tsi0InitEngine(fake.Services()));
  }

  skin::Control* Control(skin::Object* root, const char* name) {
    return skin::As<skin::Control>(skin::FindControl(root, name));
  }

  std::intptr_t Click(skin::Object* root, const char* name) {
    return skin::RaiseEvent(Control(root, name), skin::EventClick, nullptr);
  }

  std::intptr_t Mouse(skin::Object* root, const char* name, std::uint32_t code, std::int32_t x,
                      std::int32_t y) {
    // The point lives only for this call, so a handler has to copy the coordinates it wants to
    // keep.
    const skin::EventPoint point{x, y};
    return skin::RaiseEvent(Control(root, name), code, &point);
  }

  ScratchFolder scratch;
  platform::fake::FakePlatform fake;
  std::u16string programPath;
};

}  // namespace app::test
