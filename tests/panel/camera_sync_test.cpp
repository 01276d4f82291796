// The panel's rows and toggles against a simulated camera: the fill, the
// row handlers, Mirror and LED, the default command.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <string>

#include "camera/fake/counting_camera_backend.h"
#include "panel_test_support.h"
#include "skin/controls/edit_box.h"

namespace panel::test {
namespace {

using camera::PropertyInterface;
using camera::fake::CallCounter;
using camera::fake::CountingCameraBackend;

// Adds no state to PanelTest; it only gives these tests their own suite name. The usual path is
// UseCameras to describe the simulated camera, then OpenPanel, since the panel fills its rows
// while opening. Controls are then driven through their events, and both the rows and the
// simulator's record of writes are compared with what was asked.
class CameraSyncTest : public PanelTest {};

// The program's clock for a simulated camera's write latency: every write
// waits until the test opens the gate, so the test knows the camera is busy.
class GateClock final : public platform::Clock {
 public:
  // The requested length is ignored: what ends the wait is the gate, or the bound. The predicate
  // is checked before waiting, so a write that arrives after Open passes at once.
  void Sleep(std::uint32_t /*milliseconds*/) override {
    std::unique_lock lock(m_mutex);
    // Bounded, so that a panel that waits on the camera fails the test
    // instead of hanging it.
    m_opened.wait_for(lock, std::chrono::seconds(20), [this] { return m_open; });
  }
  // Time stands still at 0; this clock holds writes back and measures nothing.
  std::uint64_t NowMilliseconds() const override { return 0; }
  // Opens the gate for good, as nothing sets m_open back to false. One call therefore releases the
  // write being held and all those after it.
  void Open() {
    {
      // The flag changes under the mutex so that a writer between its check of the predicate and
      // its wait cannot miss the notification. The lock is released before notifying, so a woken
      // writer need not block on it again.
      std::lock_guard lock(m_mutex);
      m_open = true;
    }
    m_opened.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_opened;
  bool m_open = false;
};

// What one row must show after the fill. The slider's position is compared through its own field,
// not through the one inside range. labelShown also stands for "the camera has this row": the same
// flag is expected of the value box's read-only state.
struct RowCase {
  const char* what;
  int row;
  skin::SliderInfo range;  // lowerBound and extent only
  int position;
  std::u16string_view value;
  bool sliderEnabled;
  bool autoEnabled;
  bool autoChecked;
  bool labelShown;
};

// Covers each combination of manual and automatic capability, plus a missing row from either end
// of the catalogue. The two capabilities steer different controls: the slider is usable only in
// manual mode, the Auto box only where the camera has an automatic mode.
TEST_F(CameraSyncTest, OpenFillsEveryRowFromTheCamera) {
  UseCameras(kWebcam);
  OpenPanel();
  const auto range = [](int lower, int extent) {
    skin::SliderInfo info;
    info.lowerBound = lower;
    info.extent = extent;
    return info;
  };
  // The extent is the width of the range, not its maximum: White balance starts at 2800 with
  // extent 3700 and so ends at 6500, and Zoom starts at 100 with extent 400 and ends at 500.
  const RowCase cases[] = {
      {"manual only", kBrightness, range(-64, 128), 10, u"10", true, false, false, true},
      {"automatic, may be manual", kWhite, range(2800, 3700), 5000, u"5000", false, true, true,
       true},
      {"automatic only", kGain, range(0, 100), 40, u"40", false, true, true, true},
      {"manual, may be automatic", kFocus, range(0, 250), 30, u"30", true, true, false, true},
      {"camera control", kZoom, range(100, 400), 150, u"150", true, false, false, true},
      {"not on the camera", 2, range(0, 0), 0, u"0", false, false, false, false},
      {"not on the camera, camera control", 15, range(0, 0), 0, u"0", false, false, false, false},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.what);
    const skin::SliderInfo info = Info(Slider(c.row));
    EXPECT_EQ(info.lowerBound, c.range.lowerBound);
    EXPECT_EQ(info.extent, c.range.extent);
    EXPECT_EQ(skin::GetSliderPos(Slider(c.row)), c.position);
    EXPECT_EQ(Text(ValueBox(c.row)), c.value);
    EXPECT_FALSE(Enabled(ValueBox(c.row)));
    // A value the camera reported reads as one; a row it lacks looks disabled.
    EXPECT_EQ(Typed<skin::EditBox>(ValueBox(c.row)).ReadOnly(), c.labelShown);
    EXPECT_EQ(Enabled(Slider(c.row)), c.sliderEnabled);
    EXPECT_EQ(Enabled(AutoBox(c.row)), c.autoEnabled);
    EXPECT_EQ(Checked(AutoBox(c.row)), c.autoChecked);
    EXPECT_EQ(Visible(Label(c.row)), c.labelShown);
  }
  // The output pin can flip and is not flipped now.
  EXPECT_TRUE(Enabled(Control("chck_Mirror")));
  EXPECT_FALSE(Checked(Control("chck_Mirror")));
  EXPECT_TRUE(Visible(Control("Flip_hori")));

  EXPECT_EQ(panel->DeviceId(), kWebcamDeviceId);
  // Comparing the whole list proves that opening waits exactly once, for the settle time; a second
  // sleep would fail here as much as a missing one.
  EXPECT_EQ(fake.clock.Sleeps(), (std::vector<std::uint32_t>{CameraSettleMilliseconds}));
  EXPECT_TRUE(Writes().empty()) << "opening the panel writes nothing to the camera";
}

// Two questions are kept apart. Whether an output pin can flip decides if the box is enabled and
// the Flip_hori control visible; whether the flip bit (value 1) is set in a pin's mode decides the
// tick. With modes 0 and 3, the second pin alone ticks the box, as 3 contains bit 1. An unreadable
// mode leaves the box usable but unticked, while unreadable capabilities count as unable to flip.
TEST_F(CameraSyncTest, MirrorBoxFollowsTheFlipBitOfAnyFlippingOutputPin) {
  struct Case {
    const char* pins;
    bool enabled;
    bool checked;
  } cases[] = {
      {"pin output flip mode 1\n", true, true},
      {"pin output mode 1\n", false, false},
      {"pin input flip mode 1\n", false, false},
      {"pin output flip mode 0\npin output flip mode 3\n", true, true},
      {"pin output flip mode 1 fail getmode\n", true, false},
      {"pin output flip mode 1 fail getcaps\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pins);
    UseCameras(std::string("device\nfriendly Cam\ndisplay @device:pnp:\\\\?\\usb#x#{c}\n") + c.pins);
    OpenPanel();
    EXPECT_EQ(Enabled(Control("chck_Mirror")), c.enabled);
    EXPECT_EQ(Checked(Control("chck_Mirror")), c.checked);
    EXPECT_EQ(Visible(Control("Flip_hori")), c.enabled);
    // The box takes its state from the fill, so each description needs a panel of its own; the old
    // one is closed before the next camera replaces the one it was using.
    panel->Close();
    panel.reset();
  }
}

// Brightness gives its range but not its value, Contrast fails at the range already. Both must end
// as a fully reset row: a known range without a value is not shown, so the extent is 0 and not
// 128.
TEST_F(CameraSyncTest, ARowWhoseValueCannotBeReadStaysResetAndNothingIsWritten) {
  UseCameras(R"(device
friendly Cam
display @device:pnp:\\?\usb#x#{c}
property VideoProcAmp_Brightness min -64 max 64 default 0 caps auto,manual value 10 mode manual fail get
property VideoProcAmp_Contrast min 0 max 64 default 32 caps manual value 20 mode manual fail range
)");
  OpenPanel();
  for (const int row : {kBrightness, kContrast}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Info(Slider(row)).extent, 0);
    EXPECT_EQ(skin::GetSliderPos(Slider(row)), 0);
    EXPECT_EQ(Text(ValueBox(row)), u"0");
    EXPECT_FALSE(Enabled(Slider(row)));
    EXPECT_FALSE(Enabled(AutoBox(row)));
    EXPECT_FALSE(Visible(Label(row)));
  }
  EXPECT_TRUE(Writes().empty());
}

// The width here is 2147483647 - (-2147483648) = 4294967295, which reads as -1 in a signed 32-bit
// integer. Only the sign is checked, so the test does not fix which positive extent the panel
// settles on.
TEST_F(CameraSyncTest, TheWholeThirtyTwoBitRangeKeepsItsExtent) {
  UseCameras(R"(device
friendly Cam
display @device:pnp:\\?\usb#x#{c}
property VideoProcAmp_Gain min -2147483648 max 2147483647 default 0 caps manual value 7 mode manual
)");
  OpenPanel();
  const skin::SliderInfo info = Info(Slider(kGain));
  EXPECT_GT(info.extent, 0) << "maximum - minimum must not wrap around";
}

// A device is present and has a readable Brightness, but the panel does not take it as its camera.
// The rows must therefore stay at zero instead of showing its 128.
TEST_F(CameraSyncTest, WithoutACameraEveryRowIsDisabledAtZero) {
  UseCameras(R"(device
friendly Corvane Virtual Camera Driver
display @device:sw:{v}
property VideoProcAmp_Brightness min 0 max 255 default 128 caps manual value 128 mode manual
)");
  OpenPanel();
  EXPECT_FALSE(panel->Session()->HasCamera());
  EXPECT_TRUE(panel->DeviceId().empty());
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    SCOPED_TRACE(row);
    const skin::SliderInfo info = Info(Slider(row));
    EXPECT_EQ(info.lowerBound, 0);
    EXPECT_EQ(info.extent, 0);
    EXPECT_EQ(info.position, 0);
    EXPECT_FALSE(Enabled(Slider(row)));
    EXPECT_FALSE(Enabled(ValueBox(row)));
    EXPECT_EQ(Text(ValueBox(row)), u"0");
    EXPECT_FALSE(Enabled(AutoBox(row)));
    EXPECT_FALSE(Checked(AutoBox(row)));
  }
  EXPECT_TRUE(fake.clock.Sleeps().empty()) << "no camera, nothing to wait for";

  // Every command is then ignored.
  MoveSlider(Slider(kZoom), 10);
  ToggleAndClick(AutoBox(kZoom));
  // The handlers are called directly because a click through the control would not give their
  // return value. Without a camera both answer 0, even for the click code they otherwise act on.
  EXPECT_EQ(panel->OnMirrorClicked(Control("chck_Mirror"), skin::EventClick, nullptr), 0);
  EXPECT_EQ(panel->RestoreDefaults(nullptr, skin::EventClick, nullptr), 0);
  panel->SettleCamera();
  EXPECT_EQ(Text(ValueBox(kZoom)), u"0");
  EXPECT_TRUE(Writes().empty());
}

// Three actions give three writes in order: the move (manual), the tick (automatic) and the untick
// (manual). The move to 35 comes first so that the later writes can be told from ones that carry
// the 30 read at the fill.
TEST_F(CameraSyncTest, AutoBoxSwitchesTheModeWithTheSliderPosition) {
  UseCameras(kWebcam);
  OpenPanel();

  MoveSlider(Slider(kFocus), 35);
  ToggleAndClick(AutoBox(kFocus));  // checked
  EXPECT_FALSE(Enabled(Slider(kFocus)));
  ToggleAndClick(AutoBox(kFocus));  // unchecked: manual is possible
  EXPECT_TRUE(Enabled(Slider(kFocus)));

  const std::int32_t focus = camera::CameraControl_Focus;
  const auto& writes = Writes();
  // An ASSERT, not an EXPECT: the indexing below would run past the end if a write were missing.
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].flags, camera::CameraControl_Flags_Manual);
  EXPECT_EQ(writes[1].id, focus);
  EXPECT_EQ(writes[1].interface, PropertyInterface::CameraControl);
  EXPECT_EQ(writes[1].value, 35);
  EXPECT_EQ(writes[1].flags, camera::CameraControl_Flags_Auto);
  EXPECT_EQ(writes[2].value, 35);
  EXPECT_EQ(writes[2].flags, camera::CameraControl_Flags_Manual);
  EXPECT_EQ(Property(kFocus).mode, camera::CameraControl_Flags_Manual);
}

// A camera's automatic mode moves the value after the panel has read it;
// unticking Auto keeps the picture: the value the camera reports then.
TEST_F(CameraSyncTest, UncheckingAutoKeepsTheValueTheCameraReportsThen) {
  // Drift is what the simulated value gains with each reading. White balance starts at 5000, so
  // the fill reads 5030 and the reading made on unticking gives 5060.
  UseCameras(R"(device
friendly Test Webcam
display @device:pnp:\\?\usb#vid_046d&pid_0825&mi_00#serial0001#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global
property VideoProcAmp_WhiteBalance min 2800 max 6500 default 4600 caps auto,manual value 5000 mode auto drift 30
property CameraControl_Focus min 0 max 250 default 20 caps auto,manual value 30 mode auto drift 5
)");
  OpenPanel();
  // The fill read White balance once: 5030.
  ASSERT_EQ(Text(ValueBox(kWhite)), u"5030");
  ToggleAndClick(AutoBox(kWhite));  // unchecked
  panel->SettleCamera();  // the camera's answer comes back through the loop
  EXPECT_EQ(Text(ValueBox(kWhite)), u"5060");
  EXPECT_EQ(skin::GetSliderPos(Slider(kWhite)), 5060);
  EXPECT_TRUE(Enabled(Slider(kWhite)));
  // A single write of 5060 shows that the row's older 5030 was not sent first and corrected
  // afterwards; that would make the picture jump.
  ASSERT_EQ(Writes().size(), 1u);
  EXPECT_EQ(Writes()[0].value, 5060);
  EXPECT_EQ(Writes()[0].flags, camera::VideoProcAmp_Flags_Manual);
  EXPECT_EQ(Property(kWhite).value, 5060);
  EXPECT_EQ(Property(kWhite).mode, camera::VideoProcAmp_Flags_Manual);

  // Where the camera cannot say, the value the row shows.
  ClearWrites();
  // The failure is switched on only after the fill. Had it been there from the start, the row
  // would have been reset to 0 and there would be no shown value to fall back on. The fill read 30
  // + 5 = 35.
  sim->EditState().devices.back().FindProperty(PropertyInterface::CameraControl,
                                               camera::CameraControl_Focus)->failGet = true;
  ASSERT_EQ(Text(ValueBox(kFocus)), u"35");
  ToggleAndClick(AutoBox(kFocus));
  panel->SettleCamera();
  EXPECT_EQ(Text(ValueBox(kFocus)), u"35");
  ASSERT_EQ(Writes().size(), 1u);
  EXPECT_EQ(Writes()[0].value, 35);
  EXPECT_EQ(Writes()[0].flags, camera::CameraControl_Flags_Manual);
}

// Gain has only an automatic mode. Unticking its box must not enable the slider or send a manual
// mode that the camera does not offer.
TEST_F(CameraSyncTest, UncheckingAutoOfAPropertyThatCannotBeManualWritesNothing) {
  UseCameras(kWebcam);
  OpenPanel();
  ASSERT_TRUE(Checked(AutoBox(kGain)));
  ToggleAndClick(AutoBox(kGain));
  EXPECT_FALSE(Enabled(Slider(kGain)));
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(Property(kGain).mode, camera::VideoProcAmp_Flags_Auto);
}

// A slider reports both while it is dragged and when it is let go, and either event must write.
// The positions include the top of Zoom's range, 500, and the bottom of Brightness's, -64, so a
// negative value is carried through the text and the write too.
TEST_F(CameraSyncTest, MovingASliderWritesItsRowManuallyAndShowsTheValue) {
  UseCameras(kWebcam);
  OpenPanel();
  struct Case {
    int row;
    int position;
    std::u16string_view text;
    std::uint32_t code;
  } cases[] = {
      {kZoom, 321, u"321", skin::EventSliderMoving},
      {kZoom, 500, u"500", skin::EventSliderChanged},
      {kBrightness, -64, u"-64", skin::EventSliderMoving},
      {kBrightness, 0, u"0", skin::EventSliderChanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    // The panel stays open across the cases, so the record is emptied for the count of one write
    // to belong to this move alone.
    ClearWrites();
    MoveSlider(Slider(c.row), c.position, c.code);
    EXPECT_EQ(Text(ValueBox(c.row)), c.text);
    const auto& writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].interface, Catalogue::Interface(c.row));
    EXPECT_EQ(writes[0].id, Catalogue::PropertyId(c.row));
    EXPECT_EQ(writes[0].value, c.position);
    // This constant serves the Zoom rows as well: the manual flag has the same value, 2, in both
    // property interfaces.
    EXPECT_EQ(writes[0].flags, camera::VideoProcAmp_Flags_Manual);
    EXPECT_EQ(Property(c.row).value, c.position);
  }
}

// Only the two slider codes may lead to a write. The others come with a valid position, 400, to
// show that the code alone rules them out.
TEST_F(CameraSyncTest, OtherSliderCodesAreIgnored) {
  UseCameras(kWebcam);
  OpenPanel();
  for (const std::uint32_t code :
       {skin::EventClick, skin::EventSelChange, 1006u, 1020u, 0u, skin::EventMouseMove}) {
    SCOPED_TRACE(code);
    MoveSlider(Slider(kZoom), 400, code);
  }
  // A slider event without its position says nothing to write.
  skin::RaiseEvent(&Typed<skin::Control>(Slider(kZoom)), skin::EventSliderMoving, nullptr);
  // 150 is still the value from the fill, so none of the events above got as far as the row's
  // text.
  EXPECT_EQ(Text(ValueBox(kZoom)), u"150");
  EXPECT_TRUE(Writes().empty());
}

// Reading and writing have different conditions. The camera control rows fill from their own
// interface, but without the video processing interface no command writes anything, not even to
// Zoom, Focus or the pins, which this camera does offer.
TEST_F(CameraSyncTest, WithoutVideoProcessingTheCameraRowsFillButWriteNothing) {
  UseCameras(R"(device
friendly Cam
display @device:pnp:\\?\usb#x#{c}
interfaces camera video pins
property CameraControl_Zoom min 100 max 500 default 100 caps manual value 150 mode manual
property CameraControl_Focus min 0 max 250 default 20 caps auto,manual value 30 mode auto
pin output flip mode 0
)");
  OpenPanel();
  EXPECT_FALSE(panel->Session()->Interfaces().videoProcAmp);
  EXPECT_EQ(skin::GetSliderPos(Slider(kZoom)), 150);
  EXPECT_TRUE(Enabled(Slider(kZoom)));
  EXPECT_TRUE(Checked(AutoBox(kFocus)));

  MoveSlider(Slider(kZoom), 200);
  ToggleAndClick(AutoBox(kFocus));
  skin::SetCheck(Control("chck_Mirror"), 1);
  Click(Control("chck_Mirror"));
  Click(Control("butn_Default"));
  EXPECT_TRUE(Writes().empty());
  // The refused move leaves the text at the 150 that the camera still holds, not at the 200 asked
  // for.
  EXPECT_EQ(Text(ValueBox(kZoom)), u"150");
}

// The fill looks for an output pin that can flip, but the command goes to all pins. It changes
// only the flip bit and keeps the rest of each pin's mode.
TEST_F(CameraSyncTest, MirrorWritesTheFlipBitOfEveryPinInputsIncluded) {
  UseCameras(kWebcam);
  OpenPanel();
  ToggleAndClick(Control("chck_Mirror"));
  ToggleAndClick(Control("chck_Mirror"));
  const auto& writes = Writes();
  ASSERT_EQ(writes.size(), 4u);
  // Pairs of pin index and mode written. The pins start at 4 and 6: ticking sets bit 1 and gives 5
  // and 7, unticking clears it and gives 4 and 6 again.
  const std::int32_t expected[][2] = {{0, 5}, {1, 7}, {0, 4}, {1, 6}};
  for (std::size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].kind, SimWrite::Kind::PinMode);
    EXPECT_EQ(writes[i].id, expected[i][0]) << i;
    EXPECT_EQ(writes[i].flags, expected[i][1]) << i;
  }
}

// The new mode is built from the current one, so for a pin whose mode is unknown the other bits
// would be lost. That pin is skipped and the next is still handled: 2 with the flip bit set is 3.
TEST_F(CameraSyncTest, APinWhoseModeCannotBeReadIsNotWritten) {
  UseCameras(R"(device
friendly Cam
display @device:pnp:\\?\usb#x#{c}
property VideoProcAmp_Brightness min 0 max 9 default 5 caps manual value 5 mode manual
pin output flip mode 0 fail getmode
pin output flip mode 2
)");
  OpenPanel();
  ToggleAndClick(Control("chck_Mirror"));
  const auto& writes = Writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].id, 1);
  EXPECT_EQ(writes[0].flags, 3);
}

TEST_F(CameraSyncTest, LedAndVideoOffWriteNothing) {
  UseCameras(kWebcam);
  OpenPanel();
  ToggleAndClick(Control("chck_Led"));
  ToggleAndClick(Control("chck_video"));
  // The direct calls show the return values: 1 for a click, 0 for any other code. They do not
  // toggle the box, so it keeps the tick it was given above.
  EXPECT_EQ(panel->OnLedClicked(Control("chck_Led"), skin::EventClick, nullptr), 1);
  EXPECT_EQ(panel->OnLedClicked(Control("chck_Led"), skin::EventSliderMoving, nullptr), 0);
  EXPECT_TRUE(Checked(Control("chck_Led")));
  EXPECT_TRUE(Checked(Control("chck_video")));
  EXPECT_TRUE(Writes().empty());
}

// The row, the Mirror box and the video box are first moved away from their defaults, so that
// their final states can only come from the command.
TEST_F(CameraSyncTest, DefaultCommandPutsEveryPropertyAtItsDefault) {
  UseCameras(kWebcam);
  OpenPanel();
  MoveSlider(Slider(kBrightness), 33);
  skin::SetCheck(Control("chck_Mirror"), 1);
  Click(Control("chck_Mirror"));
  ToggleAndClick(Control("chck_video"));
  ClearWrites();

  // With a code other than a click the handler does nothing, which the still empty record confirms
  // before the real click.
  EXPECT_EQ(panel->RestoreDefaults(nullptr, skin::EventSliderMoving, nullptr), 0);
  EXPECT_TRUE(Writes().empty());
  Click(Control("butn_Default"));
  // The rows take the values of automatic properties from the camera's answer, which comes back
  // after the writes. Focus shows the difference: 20 is written, yet the camera stays at 30 and so
  // does the row.
  panel->SettleCamera();

  // A property that went automatic keeps the value the camera chooses
  // itself; the row shows that value, not the default written with it.
  struct Case {
    int row;
    int value;
    bool autoChecked;
    bool sliderEnabled;
    std::int32_t mode;
  } cases[] = {
      {kBrightness, 0, false, true, camera::VideoProcAmp_Flags_Manual},
      {kWhite, 5000, true, false, camera::VideoProcAmp_Flags_Auto},
      {kGain, 40, true, false, camera::VideoProcAmp_Flags_Auto},
      {kFocus, 30, true, false, camera::CameraControl_Flags_Auto},
      {kZoom, 100, false, true, camera::CameraControl_Flags_Manual},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(Property(c.row).value, c.value);
    EXPECT_EQ(Property(c.row).mode, c.mode);
    EXPECT_EQ(skin::GetSliderPos(Slider(c.row)), c.value);
    EXPECT_EQ(Text(ValueBox(c.row)), platform::Utf8ToUtf16(std::to_string(c.value)));
    EXPECT_EQ(Checked(AutoBox(c.row)), c.autoChecked);
    EXPECT_EQ(Enabled(Slider(c.row)), c.sliderEnabled);
  }
  // An automatic property first goes automatic, then takes the default in
  // the mode the camera then reports.
  std::vector<std::int32_t> focusFlags;
  // The interface is compared along with the id, because both interfaces number their properties
  // from 0 and the same id can name a different property in the other one.
  for (const SimWrite& write : Writes()) {
    if (write.kind == SimWrite::Kind::Property && write.id == camera::CameraControl_Focus &&
        write.interface == PropertyInterface::CameraControl) {
      EXPECT_EQ(write.value, 20);
      focusFlags.push_back(write.flags);
    }
  }
  // Flag 1 is the automatic mode. The second write repeats it because the mode read back after the
  // first is automatic.
  EXPECT_EQ(focusFlags, (std::vector<std::int32_t>{1, 1}));
  EXPECT_FALSE(Checked(Control("chck_Mirror")));
  EXPECT_EQ(Webcam().pins[0].mode, 4);
  EXPECT_EQ(Webcam().pins[1].mode, 6);
  EXPECT_FALSE(Checked(Control("chck_video")));
}

// No pin here can flip, so the Mirror box is disabled. It is ticked by hand to show that the
// command neither clears it nor writes a pin; Brightness going from 2 to 5 proves that the command
// did run.
TEST_F(CameraSyncTest, DefaultCommandLeavesADisabledMirrorAndThePinsAlone) {
  UseCameras(R"(device
friendly Cam
display @device:pnp:\\?\usb#x#{c}
property VideoProcAmp_Brightness min 0 max 9 default 5 caps manual value 2 mode manual
property CameraControl_Zoom min 100 max 500 default 100 caps manual value 150 mode manual
pin input mode 1
pin output mode 1
)");
  OpenPanel();
  ASSERT_FALSE(Enabled(Control("chck_Mirror")));
  skin::SetCheck(Control("chck_Mirror"), 1);
  Click(Control("butn_Default"));
  EXPECT_TRUE(Checked(Control("chck_Mirror")));
  for (const SimWrite& write : Writes()) EXPECT_NE(write.kind, SimWrite::Kind::PinMode);
  EXPECT_EQ(Property(kBrightness).value, 5);
}

// A default is written in the mode the camera reports. With that reading failing there is no mode
// to send, so Brightness is left out, and its failure must not stop Zoom from being reset.
TEST_F(CameraSyncTest, DefaultCommandWritesNoModeItCouldNotRead) {
  UseCameras(R"(device
friendly Cam
display @device:pnp:\\?\usb#x#{c}
property VideoProcAmp_Brightness min 0 max 9 default 5 caps manual value 2 mode manual fail get
property CameraControl_Zoom min 100 max 500 default 100 caps manual value 150 mode manual
)");
  OpenPanel();
  Click(Control("butn_Default"));
  // Nothing reached the camera for Brightness, so the row does not claim
  // the default; Zoom was written and shows it.
  for (bool settled : {false, true}) {
    // The first pass looks at the rows straight after the click, the second once the camera's
    // answer has come back; neither may change what is shown. The 0 is the text of a reset row,
    // not the default, which is 5.
    SCOPED_TRACE(settled);
    if (settled) panel->SettleCamera();
    EXPECT_EQ(Text(ValueBox(kBrightness)), u"0");
    EXPECT_EQ(skin::GetSliderPos(Slider(kZoom)), 100);
    EXPECT_EQ(Text(ValueBox(kZoom)), u"100");
  }
  bool zoomWritten = false;
  for (const SimWrite& write : Writes()) {
    // Id 0 of the video processing interface is Brightness.
    EXPECT_FALSE(write.interface == PropertyInterface::VideoProcAmp && write.id == 0);
    zoomWritten = zoomWritten || (write.interface == PropertyInterface::CameraControl &&
                                  write.id == camera::CameraControl_Zoom && write.value == 100);
  }
  // Without this the loop above would also pass on an empty record, where the command had written
  // nothing at all.
  EXPECT_TRUE(zoomWritten);
  EXPECT_EQ(Webcam().FindProperty(PropertyInterface::VideoProcAmp, 0)->value, 2);
}

// The reset restores which controls are usable, not their values: Brightness keeps the 12 the user
// chose. Gain's slider is enabled by force first, so that the reset has a wrong state to put
// right.
TEST_F(CameraSyncTest, ResetControlStatesFollowsTheCapabilitiesAndWritesNothing) {
  UseCameras(kWebcam);
  OpenPanel();
  MoveSlider(Slider(kBrightness), 12);
  skin::SetEnabled(Slider(kGain), 1);
  skin::SetEnabled(Control("chck_Led"), 1);
  ClearWrites();

  panel->ResetControlStates();
  EXPECT_TRUE(Enabled(Slider(kBrightness)));
  EXPECT_EQ(skin::GetSliderPos(Slider(kBrightness)), 12);
  EXPECT_EQ(Text(ValueBox(kBrightness)), u"12");
  EXPECT_FALSE(Enabled(Slider(kGain)));
  EXPECT_TRUE(Enabled(AutoBox(kGain)));
  // Unticked although Gain is automatic on the camera: the reset goes by what the property can do
  // and does not restore the mode it is in.
  EXPECT_FALSE(Checked(AutoBox(kGain)));
  EXPECT_FALSE(Visible(Label(2)));
  EXPECT_TRUE(Visible(Label(kZoom)));
  EXPECT_TRUE(Enabled(Control("chck_Mirror")));
  EXPECT_TRUE(Writes().empty());
}

// The LED box has no device behind it: after a reset it is what it was at
// start, on a camera with pins as on one without.
TEST_F(CameraSyncTest, TheLedBoxStaysAsAtStartAfterDefaultAndAProfile) {
  const std::string_view cameras[] = {kWebcam, R"(device
friendly Cam
display @device:pnp:\\?\usb#x#{c}
interfaces procamp camera
property VideoProcAmp_Brightness min 0 max 9 default 5 caps manual value 2 mode manual
)"};
  for (std::string_view description : cameras) {
    UseCameras(description);
    OpenPanel();
    const bool shownAtStart = Visible(Control("chck_Led"));
    const bool enabledAtStart = Enabled(Control("chck_Led"));
    EXPECT_TRUE(shownAtStart);
    EXPECT_TRUE(enabledAtStart);
    // The three resets run in this order on the same camera. The profile comes last because the
    // LED tick it brings is checked after the loop.
    const std::function<void()> resets[] = {
        [&] { Click(Control("butn_Default")); },
        [&] { panel->ResetControlStates(); },
        [&] {
          profiles::CameraProfile profile{};
          profiles::SetDevVidPid(profile, panel->DeviceId());
          profiles::SetProfileName(profile, u"LED on");
          profile.LedOn = 1;
          profiles::ProfileStore store(fake.Services());
          // A failed ASSERT in a lambda leaves only the lambda, so the test itself would go on
          // with the panel still open.
          ASSERT_TRUE(store.SaveProfile(profile));
          panel->Close();
          panel.reset();
          // The panel is opened again after the save, and the profile is then chosen as the first
          // entry of the list. Setting the selection is followed by raising the event, which is
          // what the panel's handler reacts to.
          OpenPanel();
          skin::ComboSetSel(Control("comb_Current"), 0);
          skin::RaiseEvent(&Typed<skin::Control>(Control("comb_Current")), skin::EventSelChange,
                           nullptr);
        },
    };
    for (const auto& reset : resets) {
      reset();
      panel->SettleCamera();
      EXPECT_EQ(Visible(Control("chck_Led")), shownAtStart);
      EXPECT_EQ(Enabled(Control("chck_Led")), enabledAtStart);
    }
    // The profile's LED state shows.
    EXPECT_TRUE(Checked(Control("chck_Led")));
    panel->Close();
    panel.reset();
  }
}

// After the fill the camera is used only on the writer's thread: a slow
// camera never holds the interface, whatever the command.
TEST_F(CameraSyncTest, AfterTheFillNoCameraCallRunsOnTheInterfaceThread) {
  profiles::CameraProfile profile{};
  profiles::SetDevVidPid(profile, kWebcamDeviceId);
  profiles::SetProfileName(profile, u"Evening");
  profile.values[kBrightness] = -20;
  profile.values[kFocus] = 80;
  profile.autoFlags[kWhite] = 0;
  {
    profiles::ProfileStore store(fake.Services());
    ASSERT_TRUE(store.SaveProfile(profile));
  }
  UseCameras(kWebcam);
  // Wraps the simulated camera, so UseCameras must have created it already. OpenPanel is not used
  // because the panel needs an environment with this backend in place of the usual one.
  CountingCameraBackend counting(*sim);
  PanelEnvironment environment = Environment();
  environment.camera = &counting;
  panel = std::make_unique<SettingPanel>(app, host, environment);
  panel->Open();
  // Watching starts only after Open, since the fill itself reads the camera on this thread.
  counting.Counter().WatchThisThread();

  MoveSlider(Slider(kBrightness), 12);
  ToggleAndClick(AutoBox(kFocus));
  ToggleAndClick(AutoBox(kFocus));
  ToggleAndClick(Control("chck_Mirror"));
  skin::ComboSetSel(Control("comb_Current"), 0);
  skin::RaiseEvent(&Typed<skin::Control>(Control("comb_Current")), skin::EventSelChange, nullptr);
  Click(Control("butn_Default"));
  panel->ResetControlStates();
  panel->SettleCamera();

  // Comparing with an empty list, not a count, makes a failure name the calls that were made.
  EXPECT_EQ(counting.Counter().CallsOnWatchedThread(), std::vector<std::string>{});
  // What was asked still reached the camera, in order: the profile's
  // manual White balance, then the default command put it back to automatic.
  EXPECT_EQ(Property(kWhite).mode, camera::VideoProcAmp_Flags_Auto);
  // Brightness was asked to be 12 by the slider, -20 by the profile and 0 by the default command;
  // the last one asked for must win.
  EXPECT_EQ(Property(kBrightness).value, 0);
  // The panel belongs to the fixture and would outlive the local counting backend, so it is closed
  // and destroyed here first.
  panel->Close();
  panel.reset();
}

// A reading sent back after a command does not undo what the user changed
// meanwhile: it was made before the change reached the camera.
TEST_F(CameraSyncTest, AReadingDoesNotOverwriteARowChangedSinceItWasAskedFor) {
  GateClock gate;
  std::string slow(kWebcam);
  slow += "latency 1\n";
  UseCameras(slow, &gate);
  // Opening gets through with the gate shut because the fill only reads, and it is the writes that
  // wait.
  OpenPanel();
  Click(Control("butn_Default"));  // the camera now holds its first write
  MoveSlider(Slider(kBrightness), 33);
  ToggleAndClick(Control("chck_Mirror"));
  // The gate opens before settling; otherwise each queued write would sit out its full time limit.
  gate.Open();
  panel->SettleCamera();
  EXPECT_EQ(skin::GetSliderPos(Slider(kBrightness)), 33);
  EXPECT_EQ(Text(ValueBox(kBrightness)), u"33");
  EXPECT_EQ(Property(kBrightness).value, 33);
  EXPECT_TRUE(Checked(Control("chck_Mirror")));
  // The command leaves this pin at 6 and the later tick sets the flip bit again, giving 7.
  EXPECT_EQ(Webcam().pins[1].mode, 7);
  // Rows nobody touched show what the camera reports.
  EXPECT_EQ(skin::GetSliderPos(Slider(kWhite)), Property(kWhite).value);
}

TEST_F(CameraSyncTest, TheFillMakesOnlyTheCallsItNeeds) {
  UseCameras(kWebcam);
  CountingCameraBackend counting(*sim);
  PanelEnvironment environment = Environment();
  environment.camera = &counting;
  panel = std::make_unique<SettingPanel>(app, host, environment);
  panel->Open();
  const CallCounter& calls = counting.Counter();
  // The entries with 0 matter as much as the rest: they show that the fill sets nothing. Next is
  // called three times for two pins, the last call finding the end. Both pins are asked their
  // direction, but only one goes on to be asked its capabilities and mode.
  const std::pair<const char*, std::uint64_t> expected[] = {
      {"IBaseFilter::QueryVideoProcAmp", 1},
      {"IBaseFilter::QueryCameraControl", 1},
      {"IBaseFilter::QueryVideoControl", 1},
      {"IBaseFilter::EnumPins", 1},
      // Every row asks for its range; only the rows the camera has are read.
      {"IAMVideoProcAmp::GetRange", 9},
      {"IAMVideoProcAmp::Get", 4},
      {"IAMCameraControl::GetRange", 7},
      {"IAMCameraControl::Get", 2},
      {"IAMVideoProcAmp::Set", 0},
      {"IAMCameraControl::Set", 0},
      {"IEnumPins::Reset", 1},
      {"IEnumPins::Next", 3},
      {"IPin::QueryDirection", 2},
      {"IAMVideoControl::GetCaps", 1},
      {"IAMVideoControl::GetMode", 1},
      {"IAMVideoControl::SetMode", 0},
  };
  for (const auto& [operation, count] : expected) EXPECT_EQ(calls.Of(operation), count) << operation;

  // The default command asks each row's range twice (once to derive the
  // states, once to reset the row) and writes each row it can.
  counting.Counter().Clear();
  Click(Control("butn_Default"));
  // The command's calls run on the writer's thread, so the counts are final only once the queue
  // has been emptied.
  panel->FlushCameraWrites();
  EXPECT_EQ(calls.Of("IAMVideoProcAmp::GetRange"), 18u);
  EXPECT_EQ(calls.Of("IAMCameraControl::GetRange"), 14u);
  // Automatic rows (White, Gain, Focus) are written twice, the others once.
  EXPECT_EQ(calls.Of("IAMVideoProcAmp::Set"), 4u + 2u);
  // Zoom and Focus once each, and Focus a second time because it is automatic.
  EXPECT_EQ(calls.Of("IAMCameraControl::Set"), 2u + 1u);
  EXPECT_EQ(calls.Of("IAMVideoControl::SetMode"), 2u);
  panel->Close();
  panel.reset();  // before the counting backend it uses goes
}

}  // namespace
}  // namespace panel::test
