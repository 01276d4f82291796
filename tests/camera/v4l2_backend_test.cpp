// The V4L2 backend against a scripted driver that answers like a USB webcam.
#include "camera/v4l2/v4l2_backend.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/camera_property_catalogue.h"
#include "camera/device_selection.h"
#include "camera/v4l2/fake_v4l2_driver.h"
#include "platform/text.h"

namespace camera::v4l2 {
namespace {

using fake::FakeControl;
using fake::FakeControlType;
using fake::FakeNode;
using fake::FakeV4l2Driver;
using fake::NodeKind;
namespace cid = fake::cid;
namespace exposure = fake::exposure;

// Short names for the tables below. A caps value may hold both flags or neither, while a mode read
// back in these tests is exactly one of them.
constexpr std::int32_t kAuto = VideoProcAmp_Flags_Auto;
constexpr std::int32_t kManual = VideoProcAmp_Flags_Manual;

// Gives each test a fresh scripted driver with one USB webcam of two nodes: video0 captures and
// has the common controls, video1 carries metadata and has none. The test and the backend share
// the driver, so a test can change a control or unplug a node after a filter is bound, and the
// filter's next call meets the new state.
class V4l2Webcam : public testing::Test {
 protected:
  V4l2Webcam() {
    fake::FakeUsbDevice usb;
    usb.vendorId = "1b3f";
    usb.productId = "2247";
    usb.busNumber = "1";
    usb.devicePath = "4";
    // The IDs and the bus and port numbers set above come back in the device ID as vid_1b3f,
    // pid_2247 and 1-4. Both nodes refer to this one USB device through the returned text.
    const std::string sysfs = m_driver->AddUsbDevice(usb);
    FakeNode capture;
    capture.name = "video0";
    capture.card = "HD Webcam";
    capture.busInfo = "usb-0000:00:14.0-4";
    capture.sysfsDevice = sysfs;
    capture.controls = fake::CommonWebcamControls();
    // Copied from the capture node so that card, bus and USB device are the same for both, as with
    // a real webcam; name, kind and controls are all that differ.
    FakeNode metadata = capture;
    metadata.name = "video1";
    metadata.kind = NodeKind::Metadata;
    metadata.controls.clear();
    m_driver->AddNode(metadata);
    m_driver->AddNode(capture);
    // Tests add further nodes after this call and still find them, because Devices() asks for a
    // new enumerator each time.
    m_backend.Start();
  }

  // Lists the cameras as the application would: enumerator, class list, then one moniker at a
  // time. Any status but StatusOk ends it with an empty vector, because without a camera the list
  // stays null and must not be used.
  std::vector<RefPtr<IMoniker>> Devices() {
    std::vector<RefPtr<IMoniker>> devices;
    RefPtr<ICreateDevEnum> create;
    EXPECT_EQ(m_backend.CreateDeviceEnumerator(create), StatusOk);
    RefPtr<IEnumMoniker> list;
    if (create->CreateClassEnumerator(DeviceCategory::VideoInput, list, 0) != StatusOk) {
      return devices;
    }
    RefPtr<IMoniker> device;
    while (list->Next(device) == StatusOk) devices.push_back(device);
    return devices;
  }

  // Lists the devices anew on each call, so two calls give two separate filters on the same
  // camera. An index past the end gives a null filter and no test failure, so a test that depends
  // on the filter has to be sure the camera is listed.
  RefPtr<IBaseFilter> Bind(std::size_t index = 0) {
    std::vector<RefPtr<IMoniker>> devices = Devices();
    RefPtr<IBaseFilter> filter;
    if (index < devices.size()) {
      EXPECT_EQ(devices[index]->BindToObject(filter), StatusOk);
    }
    return filter;
  }

  // Returns the driver's own control, not a copy: a value or flag set through it is what the
  // driver answers with from then on. The ID must be one that video0 has.
  FakeControl& Control(std::uint32_t id) { return *m_driver->Node("video0")->Control(id); }

  // Must stay above m_backend, whose initializer copies this pointer: members are built in the
  // order they are declared, and the other way round the backend would get a pointer that isn't
  // built yet.
  std::shared_ptr<FakeV4l2Driver> m_driver = std::make_shared<FakeV4l2Driver>();
  V4l2CameraBackend m_backend{m_driver};
};

std::u16string DisplayName(IMoniker& device) {
  std::u16string name;
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so compile
  // only in void functions.
  EXPECT_EQ(device.GetDisplayName(name), StatusOk);
  return name;
}

// The nodes are added as video10 and then video2, but must be listed as video0, video2, video10.
// This rules out both the order of adding and plain text order, in which video10 would come before
// video2.
TEST_F(V4l2Webcam, ListsCaptureNodesOnlyInNodeOrder) {
  FakeNode second;
  second.name = "video10";
  second.card = "Second Camera";
  second.busInfo = "platform:second";
  second.driver = "vivid";
  m_driver->AddNode(second);
  FakeNode third = second;
  third.name = "video2";
  third.card = "Old Driver Camera";
  third.busInfo = "platform:third";
  // Without capabilities of its own node, the driver tells only those of the whole device; the
  // node must still count as a camera.
  third.reportsDeviceCaps = false;
  m_driver->AddNode(third);

  std::vector<std::u16string> names;
  for (const RefPtr<IMoniker>& device : Devices()) {
    std::u16string name;
    ASSERT_EQ(device->ReadFriendlyName(name), StatusOk);
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"HD Webcam", u"Old Driver Camera",
                                                u"Second Camera"}));
  // Enumeration opens and closes every node, never blocking.
  EXPECT_EQ(m_driver->OpenDescriptors(), 0U);
  for (int flags : m_driver->OpenFlags()) EXPECT_EQ(flags, O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

// A webcam whose access list does not let this user in yet: left out of
// the list, but its capture node is told apart, and its metadata node not.
TEST_F(V4l2Webcam, ACameraThatCannotBeOpenedIsToldOfByItsCaptureNode) {
  // Nothing is reported while every node opens, so the entry found at the end comes from the
  // errors set next.
  EXPECT_TRUE(m_backend.ListUnopenedDevices().empty());
  m_driver->Node("video0")->openError = EACCES;
  m_driver->Node("video1")->openError = EACCES;
  // A node that can't be opened can't be asked for its capabilities, so sysfs has to tell the two
  // apart: index 0 marks the first node of a device and 1 the next one. Only video0 may be
  // reported.
  m_driver->SetSysfsFile("/sys/class/video4linux/video0/index", "0\n");
  m_driver->SetSysfsFile("/sys/class/video4linux/video1/index", "1\n");
  FakeNode gone;
  gone.name = "video7";
  // ENODEV means that the device is gone, not that access is refused. The index is 0 as for
  // video0, so the error alone keeps this node out of the report.
  gone.openError = ENODEV;
  m_driver->AddNode(gone);
  m_driver->SetSysfsFile("/sys/class/video4linux/video7/index", "0\n");
  // Where udev runs, its word decides: an output node made first is no camera.
  FakeNode output;
  output.name = "video50";
  output.openError = EACCES;
  m_driver->AddNode(output);
  m_driver->SetSysfsFile("/sys/class/video4linux/video50/index", "0\n");
  // Major 81 and minor 50 lead to the udev record c81:50 set next, where c stands for a character
  // device. That record lists only video_output, which must outweigh the index 0 that would
  // otherwise make video50 look like a capture node.
  m_driver->SetSysfsFile("/sys/class/video4linux/video50/dev", "81:50\n");
  m_driver->SetSysfsFile("/run/udev/data/c81:50", "I:123\nE:ID_V4L_CAPABILITIES=:video_output:\nG:uaccess\n");
  EXPECT_TRUE(Devices().empty());
  const std::vector<camera::UnopenedDevice> unopened = m_backend.ListUnopenedDevices();
  ASSERT_EQ(unopened.size(), 1u);
  EXPECT_EQ(unopened[0].node, "/dev/video0");
  EXPECT_EQ(unopened[0].status, StatusAccessDenied);
  EXPECT_EQ(m_driver->OpenDescriptors(), 0U);
}

TEST_F(V4l2Webcam, DisplayNameGivesTheDeviceIdBack) {
  const std::vector<RefPtr<IMoniker>> devices = Devices();
  ASSERT_EQ(devices.size(), 1U);
  const std::u16string display = DisplayName(*devices[0]);
  EXPECT_EQ(display,
            u"@device:pnp:\\\\?\\usb#vid_1b3f&pid_2247&mi_00#1-4"
            u"#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\video0");
  char16_t id[kDeviceIdCapacity];
  ExtractDeviceId(display, id, kDeviceIdCapacity);
  EXPECT_EQ(platform::BufferText(id, kDeviceIdCapacity), u"\\\\?\\usb#vid_1b3f&pid_2247&mi_00#1-4");
}

// What GetRange must answer for one row of the catalogue. Where the status is not StatusOk the
// numbers are only filler and are not compared.
struct RangeCase {
  int row;
  Status status;
  std::int32_t minimum;
  std::int32_t maximum;
  std::int32_t defaultValue;
  std::int32_t caps;
};

// Goes through the catalogue for both the interface and the property ID, so a row tied to the
// wrong control fails here as well. White balance, focus and exposure are the rows that offer both
// modes, since these have an automatic partner among the common controls.
TEST_F(V4l2Webcam, RangesAndCapabilitiesOfEveryRow) {
  const RangeCase cases[] = {
      {0, StatusOk, -64, 64, 0, kManual},              // Brightness
      {1, StatusOk, 0, 64, 32, kManual},               // Contrast
      {2, StatusOk, -40, 40, 0, kManual},              // Hue without its automatic control
      {3, StatusOk, 0, 128, 64, kManual},              // Saturation
      {4, StatusOk, 0, 6, 3, kManual},                 // Sharpness
      {5, StatusOk, 72, 500, 100, kManual},            // Gamma
      {6, StatusOk, 2800, 6500, 4600, kAuto | kManual},  // White balance
      {7, StatusOk, 0, 2, 1, kManual},                 // Backlight
      {8, StatusOk, 0, 100, 0, kManual},               // Gain without automatic gain
      {9, StatusOk, 100, 500, 100, kManual},           // Zoom
      {10, StatusOk, 0, 250, 0, kAuto | kManual},      // Focus
      {11, StatusOk, 3, 2047, 250, kAuto | kManual},   // Exposure
      {12, StatusNotSupported, 0, 0, 0, 0},            // Pan: no such control
      {13, StatusNotSupported, 0, 0, 0, 0},            // Tilt
      {14, StatusNotSupported, 0, 0, 0, 0},            // Roll: V4L2 has none
      {15, StatusNotSupported, 0, 0, 0, 0},            // Iris
  };
  RefPtr<IBaseFilter> filter = Bind();
  ASSERT_TRUE(filter);
  RefPtr<IPropertyControl> procAmp = filter->QueryVideoProcAmp();
  RefPtr<IPropertyControl> cameraControl = filter->QueryCameraControl();
  ASSERT_TRUE(procAmp && cameraControl);
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(CameraPropertyCatalogue::SliderName(c.row));
    // The row decides which interface is asked. As in DirectShow, the two number their properties
    // separately, so an ID sent to the wrong interface could reach a different property instead of
    // failing.
    IPropertyControl& properties =
        CameraPropertyCatalogue::Interface(c.row) == PropertyInterface::VideoProcAmp ? *procAmp
                                                                                     : *cameraControl;
    // Starts at -1 because 0 is a valid minimum: a failing call that wrote zeros would otherwise
    // go unnoticed.
    std::int32_t minimum = -1, maximum = -1, step = -1, defaultValue = -1, caps = -1;
    EXPECT_EQ(properties.GetRange(CameraPropertyCatalogue::PropertyId(c.row), minimum, maximum,
                                  step, defaultValue, caps),
              c.status);
    if (c.status != StatusOk) {
      EXPECT_EQ(minimum, -1);  // untouched on failure
      continue;
    }
    EXPECT_EQ(minimum, c.minimum);
    EXPECT_EQ(maximum, c.maximum);
    EXPECT_EQ(defaultValue, c.defaultValue);
    EXPECT_EQ(caps, c.caps);
  }
  std::int32_t minimum, maximum, step, defaultValue, caps;
  // This property has no row in the table, so it is asked for by its ID; the answer must be the
  // same as for a control the camera lacks.
  EXPECT_EQ(procAmp->GetRange(VideoProcAmp_ColorEnable, minimum, maximum, step, defaultValue, caps),
            StatusNotSupported);
}

TEST_F(V4l2Webcam, AutomaticPartnersDecideTheMode) {
  // Focus is automatic in the common controls. Switching it off here gives one row with a partner
  // that reads manual, beside white balance, which is left on and reads automatic.
  Control(cid::FocusAuto).value = 0;
  RefPtr<IBaseFilter> filter = Bind();
  RefPtr<IAMVideoProcAmp> procAmp = filter->QueryVideoProcAmp();
  RefPtr<IAMCameraControl> cameraControl = filter->QueryCameraControl();
  std::int32_t value = 0, flags = 0;
  ASSERT_EQ(procAmp->Get(VideoProcAmp_Brightness, value, flags), StatusOk);
  EXPECT_EQ(value, 10);
  EXPECT_EQ(flags, kManual);
  ASSERT_EQ(procAmp->Get(VideoProcAmp_WhiteBalance, value, flags), StatusOk);
  EXPECT_EQ(value, 4600);
  EXPECT_EQ(flags, kAuto);
  ASSERT_EQ(cameraControl->Get(CameraControl_Focus, value, flags), StatusOk);
  EXPECT_EQ(value, 40);
  EXPECT_EQ(flags, kManual);

  // The camera chooses the exposure time in full auto and aperture
  // priority; in shutter priority the time is the user's.
  const std::pair<std::int32_t, std::int32_t> exposureModes[] = {
      {exposure::AperturePriority, kAuto},
      {exposure::ShutterPriority, kManual},
      {exposure::Auto, kAuto},
      {exposure::Manual, kManual},
  };
  for (const auto& [entry, expected] : exposureModes) {
    // Set behind the back of a filter that is already bound: the mode has to be read from the
    // camera on each Get, since one remembered from the bind would be wrong from the second entry
    // on.
    Control(cid::ExposureAuto).value = entry;
    ASSERT_EQ(cameraControl->Get(CameraControl_Exposure, value, flags), StatusOk);
    EXPECT_EQ(flags, expected) << entry;
  }
}

TEST_F(V4l2Webcam, ManualValueSwitchesAutomaticOffFirst) {
  RefPtr<IBaseFilter> filter = Bind();
  RefPtr<IAMVideoProcAmp> procAmp = filter->QueryVideoProcAmp();
  RefPtr<IAMCameraControl> cameraControl = filter->QueryCameraControl();

  // The scripted driver refuses the value while automatic mode is on.
  EXPECT_EQ(procAmp->Set(VideoProcAmp_WhiteBalance, 5000, kManual), StatusOk);
  EXPECT_EQ(cameraControl->Set(CameraControl_Exposure, 500, kManual), StatusOk);
  EXPECT_EQ(cameraControl->Set(CameraControl_Focus, 100, kManual), StatusOk);
  using Write = std::pair<std::uint32_t, std::int32_t>;
  // The order within each pair matters: the partner first, then the value. White balance and focus
  // have an on/off partner that gets 0, while exposure has a menu, which gets its manual entry
  // instead.
  EXPECT_EQ(m_driver->WrittenControls("video0"),
            (std::vector<Write>{{cid::AutoWhiteBalance, 0},
                                {cid::WhiteBalanceTemperature, 5000},
                                {cid::ExposureAuto, exposure::Manual},
                                {cid::ExposureAbsolute, 500},
                                {cid::FocusAuto, 0},
                                {cid::FocusAbsolute, 100}}));

  // Once manual, a further value writes only the value.
  m_driver->ClearCalls();
  // The partner is already 0 from the call above, so only {WhiteBalanceTemperature, 5100} may be
  // written. Brightness has no partner and is written directly in any case.
  EXPECT_EQ(procAmp->Set(VideoProcAmp_WhiteBalance, 5100, kManual), StatusOk);
  EXPECT_EQ(procAmp->Set(VideoProcAmp_Brightness, -5, kManual), StatusOk);
  EXPECT_EQ(m_driver->WrittenControls("video0"),
            (std::vector<Write>{{cid::WhiteBalanceTemperature, 5100}, {cid::Brightness, -5}}));
  std::int32_t value = 0, flags = 0;
  ASSERT_EQ(procAmp->Get(VideoProcAmp_WhiteBalance, value, flags), StatusOk);
  EXPECT_EQ(value, 5100);
  EXPECT_EQ(flags, kManual);
}

TEST_F(V4l2Webcam, AutomaticFlagChangesOnlyTheMode) {
  // Both partners start out manual, so each automatic flag below needs a real write to take
  // effect.
  Control(cid::AutoWhiteBalance).value = 0;
  Control(cid::ExposureAuto).value = exposure::Manual;
  RefPtr<IBaseFilter> filter = Bind();
  RefPtr<IAMVideoProcAmp> procAmp = filter->QueryVideoProcAmp();
  RefPtr<IAMCameraControl> cameraControl = filter->QueryCameraControl();
  // The value that comes with the automatic flag is dropped: the partner goes from 0 to 1, and the
  // temperature stays at 4600 rather than becoming 3000.
  EXPECT_EQ(procAmp->Set(VideoProcAmp_WhiteBalance, 3000, kAuto), StatusOk);
  EXPECT_EQ(cameraControl->Set(CameraControl_Exposure, 1000, kAuto), StatusOk);
  using Write = std::pair<std::uint32_t, std::int32_t>;
  EXPECT_EQ(m_driver->WrittenControls("video0"),
            (std::vector<Write>{{cid::AutoWhiteBalance, 1},
                                {cid::ExposureAuto, exposure::AperturePriority}}));
  EXPECT_EQ(Control(cid::WhiteBalanceTemperature).value, 4600);

  // No automatic partner: the automatic flag is refused without a write.
  m_driver->ClearCalls();
  EXPECT_EQ(procAmp->Set(VideoProcAmp_Brightness, 3, kAuto), StatusNotSupported);
  // Flags of 0 name no mode at all. That is a bad argument whatever the camera can do, hence a
  // different status from the line above.
  EXPECT_EQ(procAmp->Set(VideoProcAmp_Brightness, 3, 0), StatusInvalidArgument);
  EXPECT_TRUE(m_driver->WrittenControls("video0").empty());
}

struct ExposureMenuCase {
  std::vector<std::int32_t> entries;
  std::int32_t caps;
  std::int32_t automaticEntry;  // written by Set with the automatic flag; -1: refused
};

// Aperture priority is taken when the menu lists it, and full auto otherwise. Shutter priority
// doesn't count as automatic, so a menu of manual and shutter priority offers manual only and
// refuses the automatic flag.
TEST_F(V4l2Webcam, ExposureMenuTakesTheAutomaticEntryTheCameraLists) {
  const ExposureMenuCase cases[] = {
      {{exposure::Manual, exposure::AperturePriority}, kAuto | kManual, exposure::AperturePriority},
      {{exposure::Auto, exposure::Manual}, kAuto | kManual, exposure::Auto},
      {{exposure::Auto, exposure::Manual, exposure::ShutterPriority, exposure::AperturePriority},
       kAuto | kManual, exposure::AperturePriority},
      {{exposure::Manual, exposure::ShutterPriority}, kManual, -1},
      {{exposure::AperturePriority}, kAuto, exposure::AperturePriority},
  };
  for (const ExposureMenuCase& c : cases) {
    SCOPED_TRACE(c.caps);
    FakeControl& menu = Control(cid::ExposureAuto);
    menu.menuEntries = c.entries;
    // The first entry is also the current one. In the third row the menu therefore starts in full
    // auto, and must still move to aperture priority although it was automatic already.
    menu.value = c.entries.front();
    RefPtr<IBaseFilter> filter = Bind();
    RefPtr<IAMCameraControl> cameraControl = filter->QueryCameraControl();
    std::int32_t minimum, maximum, step, defaultValue, caps = 0;
    ASSERT_EQ(cameraControl->GetRange(CameraControl_Exposure, minimum, maximum, step, defaultValue,
                                      caps),
              StatusOk);
    EXPECT_EQ(caps, c.caps);
    m_driver->ClearCalls();
    const Status status = cameraControl->Set(CameraControl_Exposure, 100, kAuto);
    if (c.automaticEntry < 0) {
      EXPECT_EQ(status, StatusNotSupported);
      EXPECT_TRUE(m_driver->WrittenControls("video0").empty());
    } else {
      EXPECT_EQ(status, StatusOk);
      EXPECT_EQ(menu.value, c.automaticEntry);
    }
  }
}

// Four cases side by side: a disabled control counts as absent, a read-only one keeps its range
// but offers no mode, a disabled partner leaves manual only, and a partner the common set lacks
// adds the automatic mode.
TEST_F(V4l2Webcam, DisabledOrReadOnlyControlsNarrowTheCapabilities) {
  Control(cid::Sharpness).disabled = true;
  Control(cid::Gamma).readOnly = true;
  Control(cid::FocusAuto).disabled = true;
  Control(cid::FocusAuto).value = 0;
  // Hue offers manual only in the table of ranges; this one added switch must be enough to turn
  // that into both modes.
  m_driver->Node("video0")->controls.push_back(fake::BooleanControl(cid::HueAuto, 0));
  RefPtr<IBaseFilter> filter = Bind();
  RefPtr<IAMVideoProcAmp> procAmp = filter->QueryVideoProcAmp();
  RefPtr<IAMCameraControl> cameraControl = filter->QueryCameraControl();
  std::int32_t minimum, maximum, step, defaultValue, caps = -1;
  EXPECT_EQ(procAmp->GetRange(VideoProcAmp_Sharpness, minimum, maximum, step, defaultValue, caps),
            StatusNotSupported);
  ASSERT_EQ(procAmp->GetRange(VideoProcAmp_Gamma, minimum, maximum, step, defaultValue, caps),
            StatusOk);
  EXPECT_EQ(caps, 0);
  ASSERT_EQ(cameraControl->GetRange(CameraControl_Focus, minimum, maximum, step, defaultValue, caps),
            StatusOk);
  EXPECT_EQ(caps, kManual);
  ASSERT_EQ(procAmp->GetRange(VideoProcAmp_Hue, minimum, maximum, step, defaultValue, caps),
            StatusOk);
  EXPECT_EQ(caps, kAuto | kManual);
  // Gamma has no automatic partner, so the refusal is about access. A read-only focus value whose
  // partner is on gives StatusNotSupported instead, as a later test shows.
  EXPECT_EQ(procAmp->Set(VideoProcAmp_Gamma, 200, kManual), StatusAccessDenied);
}

TEST_F(V4l2Webcam, MirrorIsTheOneOutputPinsHorizontalFlip) {
  RefPtr<IBaseFilter> filter = Bind();
  RefPtr<IAMVideoControl> videoControl = filter->QueryVideoControl();
  RefPtr<IEnumPins> pins;
  ASSERT_EQ(filter->EnumPins(pins), StatusOk);
  RefPtr<IPin> pin;
  ASSERT_EQ(pins->Next(pin), StatusOk);
  RefPtr<IPin> none;
  // The end of the list is StatusFalse with the pointer left null, which also shows that the
  // filter has a single pin.
  EXPECT_EQ(pins->Next(none), StatusFalse);
  EXPECT_FALSE(none);
  // Starts as the wrong direction, so a call that succeeds without writing its result is caught.
  PinDirection direction = PINDIR_INPUT;
  ASSERT_EQ(pin->QueryDirection(direction), StatusOk);
  EXPECT_EQ(direction, PINDIR_OUTPUT);

  std::int32_t caps = 0, mode = -1;
  ASSERT_EQ(videoControl->GetCaps(pin.Get(), caps), StatusOk);
  EXPECT_EQ(caps, VideoControlFlag_FlipHorizontal);
  ASSERT_EQ(videoControl->GetMode(pin.Get(), mode), StatusOk);
  EXPECT_EQ(mode, 0);
  ASSERT_EQ(videoControl->SetMode(pin.Get(), VideoControlFlag_FlipHorizontal), StatusOk);
  EXPECT_EQ(Control(cid::HFlip).value, 1);
  ASSERT_EQ(videoControl->GetMode(pin.Get(), mode), StatusOk);
  EXPECT_EQ(mode, VideoControlFlag_FlipHorizontal);
  // The bit 2 is not among the caps read above, so it is refused even though the camera can flip.
  EXPECT_EQ(videoControl->SetMode(pin.Get(), 2), StatusNotSupported);

  // A pin of another filter is not this filter's to change.
  RefPtr<IBaseFilter> other = Bind();
  RefPtr<IEnumPins> otherPins;
  ASSERT_EQ(other->EnumPins(otherPins), StatusOk);
  RefPtr<IPin> otherPin;
  ASSERT_EQ(otherPins->Next(otherPin), StatusOk);
  // The pin comes from a second Bind of the same camera, so the check has to be by filter and not
  // by node. Mode 0 asks for no flip, which leaves the foreign pin as the reason for the refusal.
  EXPECT_EQ(videoControl->SetMode(otherPin.Get(), 0), StatusInvalidArgument);
  EXPECT_EQ(videoControl->GetCaps(nullptr, caps), StatusInvalidArgument);
}

TEST_F(V4l2Webcam, CameraWithoutFlipCannotMirror) {
  std::vector<FakeControl>& controls = m_driver->Node("video0")->controls;
  // Removed before the bind, so this filter never sees a flip control.
  std::erase_if(controls, [](const FakeControl& c) { return c.id == cid::HFlip; });
  RefPtr<IBaseFilter> filter = Bind();
  RefPtr<IAMVideoControl> videoControl = filter->QueryVideoControl();
  RefPtr<IEnumPins> pins;
  ASSERT_EQ(filter->EnumPins(pins), StatusOk);
  RefPtr<IPin> pin;
  ASSERT_EQ(pins->Next(pin), StatusOk);
  std::int32_t caps = -1, mode = -1;
  ASSERT_EQ(videoControl->GetCaps(pin.Get(), caps), StatusOk);
  EXPECT_EQ(caps, 0);
  ASSERT_EQ(videoControl->GetMode(pin.Get(), mode), StatusOk);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(videoControl->SetMode(pin.Get(), VideoControlFlag_FlipHorizontal), StatusNotSupported);
  // No flip is what such a camera does already, so the request succeeds with nothing to write;
  // only asking for a flip fails.
  EXPECT_EQ(videoControl->SetMode(pin.Get(), 0), StatusOk);
}

TEST_F(V4l2Webcam, FailingControlFailsOnlyItsOwnCalls) {
  // Set before the bind: one broken control must not keep the whole camera from being opened.
  Control(cid::Gain).failWith = EIO;
  RefPtr<IBaseFilter> filter = Bind();
  RefPtr<IAMVideoProcAmp> procAmp = filter->QueryVideoProcAmp();
  std::int32_t minimum, maximum, step, defaultValue, caps, value, flags;
  EXPECT_EQ(procAmp->GetRange(VideoProcAmp_Gain, minimum, maximum, step, defaultValue, caps),
            StatusIoError);
  EXPECT_EQ(procAmp->Get(VideoProcAmp_Gain, value, flags), StatusIoError);
  EXPECT_EQ(procAmp->Set(VideoProcAmp_Gain, 5, kManual), StatusIoError);
  EXPECT_EQ(procAmp->Get(VideoProcAmp_Contrast, value, flags), StatusOk);

  // A busy partner fails the switch, and the value is then not written.
  Control(cid::AutoWhiteBalance).failWith = EBUSY;
  m_driver->ClearCalls();
  // White balance starts automatic, so the value needs the switch first. The switch's own error,
  // EBUSY, has to come back as StatusBusy rather than as the refusal the value would have met.
  EXPECT_EQ(procAmp->Set(VideoProcAmp_WhiteBalance, 5000, kManual), StatusBusy);
  EXPECT_TRUE(m_driver->WrittenControls("video0").empty());
}

TEST_F(V4l2Webcam, AutomaticModeThatCannotBeLeftIsNotOfferedAsManual) {
  // Bound before the controls are changed below, so the ranges must follow the camera's present
  // state and not what was found at the bind.
  RefPtr<IBaseFilter> filter = Bind();
  RefPtr<IAMVideoProcAmp> procAmp = filter->QueryVideoProcAmp();
  RefPtr<IAMCameraControl> cameraControl = filter->QueryCameraControl();
  // A read-only automatic white balance that is on, and a menu without a
  // manual entry: neither row offers manual, and a manual value is refused
  // without a write.
  Control(cid::AutoWhiteBalance).readOnly = true;
  Control(cid::ExposureAuto).menuEntries = {exposure::AperturePriority};
  std::int32_t minimum, maximum, step, defaultValue, caps = -1, value = 0, mode = 0;
  ASSERT_EQ(procAmp->GetRange(VideoProcAmp_WhiteBalance, minimum, maximum, step, defaultValue, caps),
            StatusOk);
  // The switch can't be written, so automatic can't be offered as a choice, and it is stuck on, so
  // manual can't be either. Get still reports the mode as automatic, because caps tell what can be
  // set and the mode tells what is.
  EXPECT_EQ(caps, 0);
  ASSERT_EQ(procAmp->Get(VideoProcAmp_WhiteBalance, value, mode), StatusOk);
  EXPECT_EQ(mode, kAuto);
  ASSERT_EQ(cameraControl->GetRange(CameraControl_Exposure, minimum, maximum, step, defaultValue,
                                    caps),
            StatusOk);
  EXPECT_EQ(caps, kAuto);
  EXPECT_EQ(procAmp->Set(VideoProcAmp_WhiteBalance, 5000, kManual), StatusNotSupported);
  // Refused although automatic is already on: the answer follows the caps, not the current state.
  EXPECT_EQ(procAmp->Set(VideoProcAmp_WhiteBalance, 5000, kAuto), StatusNotSupported);
  // The menu holds aperture priority alone, so there is no entry in which a time could be set by
  // hand.
  EXPECT_EQ(cameraControl->Set(CameraControl_Exposure, 100, kManual), StatusNotSupported);
  EXPECT_TRUE(m_driver->WrittenControls("video0").empty());

  // Read-only and off: the value is the user's.
  Control(cid::AutoWhiteBalance).value = 0;
  ASSERT_EQ(procAmp->GetRange(VideoProcAmp_WhiteBalance, minimum, maximum, step, defaultValue, caps),
            StatusOk);
  // With the switch stuck at 0 the two modes trade places: manual is offered and automatic is not.
  EXPECT_EQ(caps, kManual);
  ASSERT_EQ(procAmp->Get(VideoProcAmp_WhiteBalance, value, mode), StatusOk);
  EXPECT_EQ(mode, kManual);
  // Succeeds while the switch is still read-only, which works only if a partner that is already
  // off is not written again.
  EXPECT_EQ(procAmp->Set(VideoProcAmp_WhiteBalance, 5000, kManual), StatusOk);
  EXPECT_EQ(Control(cid::WhiteBalanceTemperature).value, 5000);
}

// A starting state of the exposure menu, then what GetRange and Get must say before any write, and
// last where a manual write leaves the menu.
struct ShutterPriorityCase {
  const char* what;
  std::vector<std::int32_t> entries;
  std::int32_t current;
  int refusedWhileNotManual;  // errno of an exposure time written outside manual; 0 takes it
  std::int32_t caps;
  std::int32_t mode;
  std::int32_t modeAfterWrite;  // the menu after a manual value of 100
};

// For the exposure time, shutter priority is a manual mode: the row reads
// manual, and a value keeps that mode where the driver takes it there.
TEST_F(V4l2Webcam, ShutterPriorityLeavesTheExposureTimeToTheUser) {
  const ShutterPriorityCase cases[] = {
      {"manual + shutter, uvcvideo refuses the time outside manual",
       {exposure::Manual, exposure::ShutterPriority}, exposure::ShutterPriority, EACCES, kManual,
       kManual, exposure::Manual},
      {"manual + shutter, the driver takes the time in shutter priority",
       {exposure::Manual, exposure::ShutterPriority}, exposure::ShutterPriority, 0, kManual,
       kManual, exposure::ShutterPriority},
      {"all four, shutter priority", {exposure::Auto, exposure::Manual, exposure::ShutterPriority,
       exposure::AperturePriority}, exposure::ShutterPriority, EACCES, kAuto | kManual, kManual,
       exposure::Manual},
      {"all four, full auto", {exposure::Auto, exposure::Manual, exposure::ShutterPriority,
       exposure::AperturePriority}, exposure::Auto, EACCES, kAuto | kManual, kAuto,
       exposure::Manual},
      {"shutter + aperture: shutter priority is the way to a manual time",
       {exposure::ShutterPriority, exposure::AperturePriority}, exposure::AperturePriority, 0,
       kAuto | kManual, kAuto, exposure::ShutterPriority},
      {"manual only", {exposure::Manual}, exposure::Manual, EACCES, kManual, kManual,
       exposure::Manual},
  };
  for (const ShutterPriorityCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeControl& menu = Control(cid::ExposureAuto);
    menu.menuEntries = c.entries;
    menu.value = c.current;
    FakeControl& time = Control(cid::ExposureAbsolute);
    // The row before left 100 here, so without this reset the check for 100 below could pass with
    // nothing written.
    time.value = 250;
    // An autoPartner of 0 ties the time to no menu, so the driver takes it in any mode. Otherwise
    // it answers with the given error until the menu is manual.
    time.autoPartner = c.refusedWhileNotManual != 0 ? cid::ExposureAuto : 0;
    time.errorWhileAuto = c.refusedWhileNotManual;
    RefPtr<IBaseFilter> filter = Bind();
    RefPtr<IAMCameraControl> cameraControl = filter->QueryCameraControl();
    std::int32_t minimum, maximum, step, defaultValue, caps = -1, value = 0, mode = 0;
    ASSERT_EQ(cameraControl->GetRange(CameraControl_Exposure, minimum, maximum, step, defaultValue,
                                      caps),
              StatusOk);
    EXPECT_EQ(caps, c.caps);
    ASSERT_EQ(cameraControl->Get(CameraControl_Exposure, value, mode), StatusOk);
    EXPECT_EQ(mode, c.mode);
    // The first two rows differ only in how the driver answers, so the backend can tell them apart
    // only by trying the time in shutter priority. Refused with EACCES, it has to move the menu to
    // manual and write 100 there; accepted, the menu stays where it was.
    EXPECT_EQ(cameraControl->Set(CameraControl_Exposure, 100, kManual), StatusOk);
    EXPECT_EQ(time.value, 100);
    EXPECT_EQ(menu.value, c.modeAfterWrite);
  }
}

TEST_F(V4l2Webcam, ManualValueOfAnAutomaticOnlyPropertyLeavesTheModeAlone) {
  RefPtr<IBaseFilter> filter = Bind();
  RefPtr<IAMVideoProcAmp> procAmp = filter->QueryVideoProcAmp();
  RefPtr<IAMCameraControl> cameraControl = filter->QueryCameraControl();
  Control(cid::WhiteBalanceTemperature).disabled = true;
  Control(cid::FocusAbsolute).readOnly = true;
  // The value control has to be checked before the partner is touched. If automatic were switched
  // off first, the refused value would leave the camera in manual mode at a setting nobody chose.
  EXPECT_EQ(procAmp->Set(VideoProcAmp_WhiteBalance, 5000, kManual), StatusNotSupported);
  EXPECT_EQ(cameraControl->Set(CameraControl_Focus, 100, kManual), StatusNotSupported);
  EXPECT_TRUE(m_driver->WrittenControls("video0").empty());
  EXPECT_EQ(Control(cid::AutoWhiteBalance).value, 1);
  EXPECT_EQ(Control(cid::FocusAuto).value, 1);
}

TEST_F(V4l2Webcam, UnpluggedCameraFailsEveryCallAndClosesOnRelease) {
  RefPtr<IBaseFilter> filter = Bind();
  RefPtr<IAMVideoProcAmp> procAmp = filter->QueryVideoProcAmp();
  RefPtr<IAMVideoControl> videoControl = filter->QueryVideoControl();
  RefPtr<IEnumPins> pins;
  ASSERT_EQ(filter->EnumPins(pins), StatusOk);
  RefPtr<IPin> pin;
  ASSERT_EQ(pins->Next(pin), StatusOk);
  std::int32_t value = 0, flags = 0;
  ASSERT_EQ(procAmp->Get(VideoProcAmp_Brightness, value, flags), StatusOk);
  // These monikers were made while the camera was plugged in; one is used below to try binding to
  // a device that has since gone.
  const std::vector<RefPtr<IMoniker>> before = Devices();

  m_driver->Unplug("video0");
  std::int32_t minimum, maximum, step, defaultValue, caps, mode;
  EXPECT_EQ(procAmp->Get(VideoProcAmp_Brightness, value, flags), StatusDeviceGone);
  EXPECT_EQ(procAmp->Set(VideoProcAmp_Brightness, 1, kManual), StatusDeviceGone);
  EXPECT_EQ(procAmp->GetRange(VideoProcAmp_Brightness, minimum, maximum, step, defaultValue, caps),
            StatusDeviceGone);
  // Brightness covered a plain value; white balance is automatic here, so this call also has to
  // pass the error on when a partner is involved.
  EXPECT_EQ(procAmp->Set(VideoProcAmp_WhiteBalance, 3000, kManual), StatusDeviceGone);
  EXPECT_EQ(videoControl->GetCaps(pin.Get(), caps), StatusDeviceGone);
  EXPECT_EQ(videoControl->GetMode(pin.Get(), mode), StatusDeviceGone);
  EXPECT_EQ(videoControl->SetMode(pin.Get(), 1), StatusDeviceGone);
  RefPtr<IBaseFilter> again;
  ASSERT_EQ(before.size(), 1U);
  // Failures are negative, as with COM status codes. The test asks only for some failure here and
  // leaves the exact one open.
  EXPECT_LT(before[0]->BindToObject(again), 0);
  EXPECT_FALSE(again);
  EXPECT_TRUE(Devices().empty());

  // Each of these objects may keep the camera's descriptor open, even after the unplug, so all are
  // released before the count. The monikers in before are still alive at that point, which shows
  // that they hold none.
  filter = nullptr;
  procAmp = nullptr;
  videoControl = nullptr;
  pins = nullptr;
  pin = nullptr;
  EXPECT_EQ(m_driver->OpenDescriptors(), 0U);
}

// The moniker was made for the first camera, and /dev/video0 opens again after the swap, so the
// name proves nothing. Binding has to compare what it opened with what was listed: here the bus
// ends in -7 instead of -4, and the card differs too.
TEST_F(V4l2Webcam, NodeReusedByAnotherDeviceIsNotBound) {
  const std::vector<RefPtr<IMoniker>> devices = Devices();
  ASSERT_EQ(devices.size(), 1U);
  m_driver->Unplug("video0");
  FakeNode other;
  other.name = "video0";
  other.card = "Other Camera";
  other.busInfo = "usb-0000:00:14.0-7";
  m_driver->AddNode(other);
  RefPtr<IBaseFilter> filter;
  EXPECT_EQ(devices[0]->BindToObject(filter), StatusDeviceGone);
  EXPECT_FALSE(filter);
  // The node must be opened to find out that it is a different device, so the refusal has to close
  // it again.
  EXPECT_EQ(m_driver->OpenDescriptors(), 0U);
}

TEST_F(V4l2Webcam, InterruptedIoctlsAreRetried) {
  RefPtr<IBaseFilter> filter = Bind();
  RefPtr<IAMVideoProcAmp> procAmp = filter->QueryVideoProcAmp();
  // Three interruptions in a row must stay hidden from the caller, who gets StatusOk and the usual
  // value of 10.
  m_driver->InterruptNextIoctls(3);
  std::int32_t value = 0, flags = 0;
  ASSERT_EQ(procAmp->Get(VideoProcAmp_Brightness, value, flags), StatusOk);
  EXPECT_EQ(value, 10);
  // A descriptor that never stops being interrupted fails instead of hanging.
  m_driver->InterruptNextIoctls(1000000);
  // A retry without a limit would use up the million interruptions and then succeed, so a negative
  // status shows that there is a limit.
  EXPECT_LT(procAmp->Get(VideoProcAmp_Brightness, value, flags), 0);
}

TEST_F(V4l2Webcam, UnopenableNodesAndEmptyListsGiveNoDevice) {
  m_driver->Node("video0")->openError = EACCES;
  RefPtr<ICreateDevEnum> create;
  ASSERT_EQ(m_backend.CreateDeviceEnumerator(create), StatusOk);
  RefPtr<IEnumMoniker> list;
  // Having no camera is not an error: creating the enumerator succeeds, and the class list answers
  // StatusFalse and stays null. A caller must therefore compare with StatusOk, since a test for
  // failure alone would let the null list through. The metadata node can still be opened here and
  // doesn't count.
  EXPECT_EQ(create->CreateClassEnumerator(DeviceCategory::VideoInput, list, 0), StatusFalse);
  EXPECT_FALSE(list);
}

}  // namespace
}  // namespace camera::v4l2
