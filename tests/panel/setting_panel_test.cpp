// The panel object: building and placing the layout, binding, closing and
// destruction, dragging the main window by the background, the combo's
// hint texts, and callbacks whose panel is gone.
#include "panel_test_support.h"

#include "skin/controls/combo_box.h"
#include "skin/controls/scroll_pane.h"

namespace panel::test {
namespace {

// Drives a panel over fake window, cursor, monitor and process services and a simulated camera,
// then checks what it leaves in them. Controls reach the panel through callbacks that carry a
// context pointer, either the panel or one of its rows, and several tests depend on how that
// pointer is resolved. A test creates its cameras, opens the panel, raises events and looks at the
// result. Where a test inspects controls after the panel is gone, it first retains the layout to
// keep them alive.
class SettingPanelTest : public PanelTest {
 protected:
  platform::NativeWindow MainWindow() const { return panel->MainWindowHandle(); }
  platform::Rect MainRect() const { return fake.window.Find(MainWindow())->rect; }

  static std::intptr_t Pointer(skin::Object* control, std::uint32_t code, int x, int y) {
    const skin::EventPoint point{x, y};
    return skin::RaiseEvent(&Typed<skin::Control>(control), code, &point);
  }
};

TEST_F(SettingPanelTest, OpenPlacesTheLayoutInTheHostAndBindsEveryRow) {
  UseCameras(kWebcam);
  OpenPanel();
  auto* layout = &Typed<skin::Control>(panel->Panel());
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->Parent(), &Typed<skin::Control>(host));
  EXPECT_TRUE(layout->Visible());
  // Inside the host, the panel covers it exactly.
  EXPECT_EQ(layout->Rect(), (platform::Rect{0, 0, 600, 700}));
  auto* pane = &Typed<skin::ScrollPane>(Control("scpn_setting"));
  EXPECT_EQ(pane->HorizontalScroll(), 0);
  EXPECT_EQ(pane->VerticalScroll(), 1);

  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    SCOPED_TRACE(row);
    // Each row's controls call back with the row itself.
    for (skin::Object* control : {Slider(row), AutoBox(row)}) {
      // The context is the row, not the panel, which lets a shared handler tell from the pointer
      // alone which property an event belongs to.
      const skin::EventBinding& callback = Typed<skin::Control>(control).Callback();
      EXPECT_TRUE(callback);
      const SettingPanel::Row* bound = SettingPanel::RowFromContext(callback.context);
      ASSERT_NE(bound, nullptr);
      EXPECT_EQ(bound->panel, panel.get());
      EXPECT_EQ(bound->index, row);
      // The automatic box's row names the slider too, so a click on the box can reach the slider
      // beside it.
      EXPECT_EQ(bound->slider, Slider(row));
    }
  }
  for (const char* name : {"frame", "hcata", "view", "vcata", "cata_Current"}) {
    // The background controls belong to no row, so their context is the panel itself.
    EXPECT_EQ(Typed<skin::Control>(Control(name)).Callback().context, panel.get()) << name;
  }
  EXPECT_TRUE(sim->IsStarted());
}

TEST_F(SettingPanelTest, CloseTakesThePanelOutAndStopsTheCamera) {
  UseCameras(kWebcam);
  OpenPanel();
  skin::Object* layout = panel->Panel();
  // Without this extra reference the layout could be freed with the panel, and the checks below
  // would read a dead object.
  skin::Tsi0Retain(layout);
  panel->Close();
  EXPECT_FALSE(Visible(layout));
  EXPECT_EQ(Typed<skin::Control>(layout).Parent(), nullptr);
  EXPECT_FALSE(sim->IsStarted());

  panel.reset();
  // The event map went with the panel; the layout is ours alone now.
  EXPECT_EQ(Typed<skin::Control>(layout).FindBinding("butn_save"), nullptr);
  EXPECT_EQ(Typed<skin::Control>(layout).FindBinding("chck_Mirror"), nullptr);
  // A count of 0 proves that this was the last reference, so neither the panel nor the host still
  // holds one.
  EXPECT_EQ(skin::Tsi0Release(layout), 0);
}

TEST_F(SettingPanelTest, AHostWithoutThePanelLayoutStillReadsTheCamera) {
  UseCameras(kWebcam);
  // A skin folder whose panel layout is missing.
  ScratchFolder skinFolder;
  std::filesystem::create_directories(skinFolder.Path() / "UI");
  std::filesystem::copy_file(VIVEDUZA_PANEL_FIXTURES "/bin/UI/Property_Page.aui",
                             skinFolder.Path() / "UI/Property_Page.aui");
  // The skin folder is looked up beside the module, so a module path in the scratch folder makes
  // "UI" resolve to the copy that holds only the main layout.
  fake.process.SetModuleFileName(U16((skinFolder.Path() / "viveduza-property").string()));
  skin::AppDescriptor descriptor;
  platform::CopyText(descriptor.skinFolder, skin::AppTextChars, u"UI");
  platform::CopyText(descriptor.mainLayout, skin::AppTextChars, u"Property_Page.aui");
  skin::Application* other = skin::CreateTsiAppW(descriptor);
  ASSERT_NE(other, nullptr);
  skin::Object* otherHost =
      skin::FindControl(skin::GetRootContainer(skin::GetMainWindow(other)), "Main");

  {
    // Lives in an inner scope so that the panel is destroyed before the application that owns its
    // host.
    SettingPanel bare(other, otherHost, Environment());
    bare.Open();
    EXPECT_EQ(bare.Panel(), nullptr);
    // Panel() is null here, yet the session has connected and read the brightness: the camera side
    // does not depend on the controls.
    EXPECT_TRUE(bare.Session()->Interfaces().videoProcAmp);
    EXPECT_EQ(bare.DeviceId(), kWebcamDeviceId);
    EXPECT_TRUE(bare.Session()->State().rows[kBrightness].read);
    bare.Close();
  }
  skin::DestroyApp(other);
}

TEST_F(SettingPanelTest, DraggingTheBackgroundMovesTheMainWindowWithinOneMonitor) {
  UseCameras(kWebcam);
  OpenPanel();
  const platform::Rect start = MainRect();
  skin::Object* background = Control("frame");

  // The press captures the mouse for the main window, notes which control started the drag and
  // confines the cursor to the work area; the release has to undo all three.
  Pointer(background, skin::EventMouseDown, 50, 60);
  EXPECT_EQ(fake.window.GetCapture(), MainWindow());
  EXPECT_EQ(skin::Tsi0GetGValue(skin::CapturedControl), background);
  EXPECT_EQ(fake.cursor.Clip(), fake.monitors.PrimaryWorkArea());

  Pointer(background, skin::EventMouseMove, 50, 60);  // the start point: no move
  EXPECT_EQ(MainRect(), start);
  // From the press at (50, 60) to (70, 55) the pointer moves by +20 and -5, and the window must
  // move by the same amounts without changing size.
  Pointer(background, skin::EventMouseMove, 70, 55);
  EXPECT_EQ(MainRect().left, start.left + 20);
  EXPECT_EQ(MainRect().top, start.top - 5);
  EXPECT_EQ(MainRect().Width(), start.Width());

  Pointer(background, skin::EventMouseUp, 70, 55);
  EXPECT_EQ(fake.window.GetCapture(), 0u);
  EXPECT_EQ(skin::Tsi0GetGValue(skin::CapturedControl), nullptr);
  EXPECT_EQ(fake.cursor.Clip(), std::nullopt);

  // A release without a press, and moves after it, do nothing.
  const auto clips = fake.cursor.ClipHistory().size();
  const platform::Rect after = MainRect();
  Pointer(background, skin::EventMouseMove, 90, 90);
  Pointer(background, skin::EventMouseUp, 90, 90);
  EXPECT_EQ(MainRect(), after);
  // Counting the history also catches a clip that was set and lifted again, which the current clip
  // alone would not show.
  EXPECT_EQ(fake.cursor.ClipHistory().size(), clips);
}

TEST_F(SettingPanelTest, WithSeveralMonitorsTheCursorIsNeverConfined) {
  UseCameras(kWebcam);
  severalMonitors = true;
  OpenPanel();
  skin::Object* background = panel->Panel();
  Pointer(background, skin::EventMouseDown, 10, 10);
  Pointer(background, skin::EventMouseMove, 30, 10);
  Pointer(background, skin::EventMouseUp, 30, 10);
  // The whole history is checked because after the release the current clip would be empty even if
  // the press had set one.
  EXPECT_TRUE(fake.cursor.ClipHistory().empty());
}

TEST_F(SettingPanelTest, APressWhileMaximisedStartsNoDrag) {
  UseCameras(kWebcam);
  OpenPanel();
  fake.window.ShowWindow(MainWindow(), platform::ShowCommand::Maximize);
  // Taken after maximising, so the comparison is with the maximised position and not the normal
  // one.
  const platform::Rect maximised = MainRect();
  skin::Object* background = Control("hcata");
  Pointer(background, skin::EventMouseDown, 10, 10);
  // Had the press started a drag, this would move the window by 190 in both directions.
  Pointer(background, skin::EventMouseMove, 200, 200);
  Pointer(background, skin::EventMouseUp, 200, 200);
  EXPECT_EQ(MainRect(), maximised);
  EXPECT_EQ(fake.window.GetCapture(), 0u);
  EXPECT_TRUE(fake.cursor.ClipHistory().empty());
}

TEST_F(SettingPanelTest, ADragOfAWindowThatIsGoneDoesNothing) {
  UseCameras(kWebcam);
  OpenPanel();
  const skin::EventPoint point{1, 1};
  // Window handle 0 stands for the window that is gone; the next call has a valid window but no
  // control. Both must return 0 before any capture is taken.
  EXPECT_EQ(panel->OnPanelDrag(Control("frame"), skin::EventMouseDown, &point, 0), 0);
  EXPECT_EQ(panel->OnPanelDrag(nullptr, skin::EventMouseDown, &point, MainWindow()), 0);
  EXPECT_EQ(fake.window.GetCapture(), 0u);
}

TEST_F(SettingPanelTest, CallbacksOfAPanelThatIsGoneDoNothing) {
  UseCameras(kWebcam);
  OpenPanel();
  skin::Object* layout = panel->Panel();
  // Keeps the slider, the box and the background valid after the panel is destroyed, since the
  // handlers below are still given them.
  skin::Tsi0Retain(layout);
  auto* slider = &Typed<skin::Control>(Slider(kZoom));
  auto* box = &Typed<skin::Control>(AutoBox(kFocus));
  auto* background = &Typed<skin::Control>(Control("frame"));
  // The bindings are copied by value because the panel's end removes its event map, and a pointer
  // into that map would not survive it.
  const skin::EventBinding sliderCallback = slider->Callback();
  const skin::EventBinding boxCallback = box->Callback();
  const skin::EventBinding dragCallback = background->Callback();
  const skin::EventBinding* saveRow = Typed<skin::Control>(layout).FindBinding("butn_save");
  ASSERT_NE(saveRow, nullptr);
  const skin::EventBinding saveBinding = *saveRow;
  // Kept only as an address to pass as context. After the reset it must not be dereferenced, here
  // or in the handlers.
  SettingPanel* dead = panel.get();
  panel->Close();
  panel.reset();
  // Drops the writes made while the panel lived, so that any write found at the end comes from a
  // late callback.
  sim->ClearWrites();
  const std::vector<platform::NativeWindow> windows = fake.window.Windows();

  const skin::SliderEventData position{300};
  skin::SetSliderPos(slider, 300);
  sliderCallback.handler(slider, skin::EventSliderMoving, &position, sliderCallback.context);
  skin::SetCheck(box, 1);
  boxCallback.handler(box, skin::EventClick, nullptr, boxCallback.context);
  const skin::EventPoint point{5, 5};
  dragCallback.handler(background, skin::EventMouseDown, &point, dead);
  saveBinding.handler(nullptr, skin::EventClick, nullptr, dead);
  SettingPanel::OnProfileNameResult(dead, 1);
  SettingPanel::OnDeleteConfirmResult(dead, 1);
  SettingPanel::ClosePopup(dead, 0);
  // A context that never was a panel or a row is refused the same way.
  int stranger = 0;
  // The address of a plain int must be refused without being read as a row, so a context has to be
  // recognised by its address and not by its contents.
  sliderCallback.handler(slider, skin::EventSliderMoving, &position, &stranger);
  sliderCallback.handler(slider, skin::EventSliderMoving, &position, nullptr);
  // A panel's address is no valid context for a row's handler either.
  boxCallback.handler(box, skin::EventClick, nullptr, dead);

  EXPECT_TRUE(sim->Writes().empty());
  EXPECT_EQ(fake.window.Windows(), windows) << "no dialog opened";
  EXPECT_EQ(fake.window.GetCapture(), 0u);
  skin::Tsi0Release(layout);
}

TEST_F(SettingPanelTest, APanelThatGoesClosesTheDialogItOpened) {
  UseCameras(kWebcam);
  OpenPanel();
  Click(Control("butn_save"));
  skin::Window* dialog = panel->ActivePopup();
  ASSERT_NE(dialog, nullptr);
  // Taken while the dialog exists: the handle can still be looked up once the panel is gone,
  // whereas the dialog pointer may no longer be valid.
  const platform::NativeWindow native = skin::GetWindowHandle(dialog);

  // Another panel going leaves the dialog alone.
  { SettingPanel other(app, host, Environment()); }
  // The second panel shared the application and the host but opened no dialog, so its destructor
  // had nothing of its own to close.
  EXPECT_EQ(panel->ActivePopup(), dialog);
  EXPECT_TRUE(fake.window.IsWindow(native));

  panel->Close();
  panel.reset();
  EXPECT_FALSE(fake.window.IsWindow(native));
}

TEST_F(SettingPanelTest, ComboTipsShowTheSelectedEntryAndEveryItem) {
  UseCameras(kWebcam);
  OpenPanel();
  skin::Object* combo = Control("comb_Current");
  skin::ComboAppendItem(combo, u"Office");
  skin::ComboAppendItem(combo, u"Evening");
  // Index 1 is Evening, the second item added, so that is the hint expected on the combo's inner
  // edit.
  skin::ComboSetSel(combo, 1);
  panel->RefreshComboTips(combo, ComboTips::SelectedOnly);
  auto* edit = &Typed<skin::Control>(skin::FindControl(combo, "cedt"));
  EXPECT_TRUE(edit->HintEnabled());
  EXPECT_EQ(edit->HintText(), u"Evening");
  auto* box = &Typed<skin::ComboBox>(combo);
  // SelectedOnly sets the hint of the edit and leaves those of the list items off.
  EXPECT_FALSE(box->ItemHintsEnabled());

  // With nothing selected the edit's hint must become empty instead of keeping Evening, while the
  // items still get their own texts.
  skin::ComboSetSel(combo, -1);
  panel->RefreshComboTips(combo, ComboTips::AllItems);
  EXPECT_EQ(edit->HintText(), u"");
  EXPECT_TRUE(box->HintEnabled());
  EXPECT_TRUE(box->ItemHintsEnabled());
  EXPECT_EQ(box->Items()[0].hint, u"Office");
  EXPECT_EQ(box->Items()[1].hint, u"Evening");
}

}  // namespace
}  // namespace panel::test
