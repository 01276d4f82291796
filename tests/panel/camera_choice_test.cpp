// Several cameras and cameras that come and go: the camera choice, the
// choice kept for the next start, loopback devices passed over, and the
// disconnected state of an unplugged camera until it is back.
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "camera/fake/counting_camera_backend.h"
#include "camera/sim/sim_description.h"
#include "panel_test_support.h"
#include "profiles/camera_memory.h"
#include "profiles/chosen_camera_file.h"
#include "profiles/product_folder.h"
#include "profiles/profile_list.h"
#include "skin/engine.h"

namespace panel::test {
namespace {

// Two cameras of one model on two ports, each with its own serial, behind
// the virtual-capture driver's device (never listed).
constexpr std::string_view kTwoCameras = R"(device
friendly Corvane Virtual Camera Driver
display @device:sw:{860bb310-5d01-11d0-bd3b-00a0c911ce86}\{virtual}
property VideoProcAmp_Brightness min 0 max 255 default 128 caps manual value 128 mode manual

device
friendly Desk Camera
display @device:pnp:\\?\usb#vid_046d&pid_0825&mi_00#serialA#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global
property VideoProcAmp_Brightness min -64 max 64 default 0 caps manual value 11 mode manual
property CameraControl_Zoom min 100 max 500 default 100 caps manual value 150 mode manual
pin output flip mode 0

device
friendly Desk Camera
display @device:pnp:\\?\usb#vid_046d&pid_0825&mi_00#serialB#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global
property VideoProcAmp_Brightness min -64 max 64 default 0 caps manual value 22 mode manual
property CameraControl_Zoom min 100 max 500 default 100 caps manual value 250 mode manual
pin output flip mode 0
)";

// The device id is the display name without its "@device:pnp:" start and without the
// "#{...}\global" end, so the two ids differ only in the serial.
constexpr std::u16string_view kCameraA = u"\\\\?\\usb#vid_046d&pid_0825&mi_00#serialA";
constexpr std::u16string_view kCameraB = u"\\\\?\\usb#vid_046d&pid_0825&mi_00#serialB";
// These count devices in the description, where the virtual driver holds place 0. The camera
// choice leaves that device out, so camera A is device 1 but entry 0 of the list, and camera B is
// device 2 but entry 1.
constexpr std::size_t kIndexA = 1;  // places in kTwoCameras
constexpr std::size_t kIndexB = 2;

camera::sim::SimDevice Device(std::string_view friendly, std::string_view serial, int brightness,
                              bool isVirtual = false) {
  std::string text = "device\nfriendly " + std::string(friendly) +
                     "\ndisplay @device:pnp:\\\\?\\usb#vid_1111&pid_2222&mi_00#" +
                     std::string(serial) + "#{c}\\global\n" +
                     "property VideoProcAmp_Brightness min -64 max 64 default 0 caps manual value " +
                     std::to_string(brightness) + " mode manual\n" + (isVirtual ? "virtual\n" : "");
  camera::sim::SimDescription description;
  std::string error;
  EXPECT_TRUE(camera::sim::ParseSimDescription(text, description, &error)) << error;
  return description.devices.at(0);
}

// Reads the bytes unchanged, so two results can be compared for an untouched file. A file that
// cannot be opened gives an empty string, so a caller has to rule that out before it compares.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class CameraChoiceTest : public PanelTest {
 protected:
  skin::Object* Choice() const { return Control("comb_Camera"); }
  std::vector<std::u16string> ChoiceItems() const {
    std::vector<std::u16string> items;
    for (const auto& item : Typed<skin::ComboBox>(Choice()).Items()) items.push_back(item.text);
    return items;
  }
  bool CardShown() const { return Visible(Control("cata_Camera")); }
  bool StateShown() const { return Visible(Control("view_CameraState")); }
  platform::Rect RectOf(const char* name) const {
    platform::Rect rect;
    skin::GetControlRect(Control(name), &rect);
    return rect;
  }

  // The session looks at the devices on its own thread when the watcher
  // tells; what it found comes to the panel as a message of the loop.
  void DeliverDeviceChange() {
    // The loop below stops as soon as GetMessage returns false, so the session's message has to be
    // posted by then. The flush lets the session's thread catch up first.
    panel->FlushCameraWrites();
    platform::MessageRecord message;
    int exitCode = 0;
    bool seen = false;
    while (fake.window.GetMessage(&message, &exitCode)) {
      if (message.message == skin::MsgRunPostedTasks) seen = true;
      fake.window.DispatchMessage(message);
    }
    // A failed ASSERT leaves only this helper, not the test that called it, and the settling below
    // is then skipped.
    ASSERT_TRUE(seen) << "nothing came back through the message loop";
    // The profiles of a camera that came back follow from the file thread.
    panel->SettleCamera();
  }

  // The user picks an entry with the keyboard or the list: the toolkit
  // selects it and raises the change; the camera shows once it is read.
  void Pick(int index) {
    // The index is a place in the list shown, not in the simulated devices: with kTwoCameras, 1
    // picks the device at kIndexB. Selecting and raising the event are separate steps here, and
    // the panel acts on the event.
    skin::ComboSetSel(Choice(), index);
    skin::RaiseEvent(&Typed<skin::Control>(Choice()), skin::EventSelChange, nullptr);
    panel->SettleCamera();
  }

  // Writes a profile for one camera through a store of its own, past the panel. The tests call it
  // before the panel opens, so the profile is there when the panel first lists them. The zoom of
  // 300 matches neither camera in kTwoCameras (150 and 250), and the values not set here stay
  // zero.
  void StoreProfile(std::u16string_view camera, std::u16string_view name, int brightness) {
    profiles::CameraProfile profile{};
    profiles::SetDevVidPid(profile, camera);
    profiles::SetProfileName(profile, name);
    profile.values[kBrightness] = brightness;
    profile.values[kZoom] = 300;
    profiles::ProfileStore store(fake.Services());
    ASSERT_TRUE(store.SaveProfile(profile));
  }
  std::vector<std::u16string> ProfilesListed() const {
    std::vector<std::u16string> names;
    for (const auto& item : Typed<skin::ComboBox>(Control("comb_Current")).Items()) {
      names.push_back(item.text);
    }
    return names;
  }
  // Takes a device place such as kIndexA, not a list entry. Queued writes are flushed first, so
  // the value is what the simulated camera holds rather than what the slider shows. The device
  // must have a brightness property, since the result of the lookup is dereferenced unchecked.
  const camera::sim::SimProperty& Brightness(std::size_t device) {
    panel->FlushCameraWrites();
    return *sim->State().devices[device].FindProperty(camera::PropertyInterface::VideoProcAmp,
                                                      camera::VideoProcAmp_Brightness);
  }

  // The old panel is closed and destroyed before the next one opens. The simulated cameras and the
  // stored files are left as they are, so the new panel can know the earlier choice only from what
  // was written.
  void Restart() {
    panel->Close();
    panel.reset();
    OpenPanel();
  }
};

TEST_F(CameraChoiceTest, TwoCamerasAreListedAndTheChoiceIsKeptForTheNextStart) {
  // Only camera B gets a profile, so an empty list for A and one entry for B show that the list
  // follows the camera.
  StoreProfile(kCameraB, u"Evening", -5);
  UseCameras(kTwoCameras);
  OpenPanel();
  EXPECT_TRUE(CardShown());
  // Both cameras have the same friendly name, so the second gets a number to tell them apart. The
  // driver's device is missing although it comes first in the description.
  EXPECT_EQ(ChoiceItems(), (std::vector<std::u16string>{u"Desk Camera", u"Desk Camera (2)"}));
  EXPECT_EQ(skin::ComboGetSel(Choice()), 0) << "the first physical camera, as before";
  EXPECT_EQ(panel->DeviceId(), kCameraA);
  EXPECT_EQ(skin::GetSliderPos(Slider(kBrightness)), 11);
  EXPECT_TRUE(ProfilesListed().empty());

  Pick(1);
  EXPECT_EQ(panel->DeviceId(), kCameraB);
  EXPECT_EQ(skin::GetSliderPos(Slider(kBrightness)), 22);
  EXPECT_EQ(ProfilesListed(), std::vector<std::u16string>{u"Evening"})
      << "the profiles of the camera shown";
  EXPECT_EQ(profiles::ReadChosenCamera(fake.Services()), kCameraB);
  MoveSlider(Slider(kBrightness), 30);
  EXPECT_EQ(Brightness(kIndexB).value, 30);
  EXPECT_EQ(Brightness(kIndexA).value, 11) << "the other camera is left alone";

  // Camera A would be shown by the rule of the first start, so finding B here proves that the
  // stored choice was used.
  Restart();
  EXPECT_EQ(panel->DeviceId(), kCameraB);
  EXPECT_EQ(skin::ComboGetSel(Choice()), 1);

  // Without the chosen camera the rule of the first start holds again.
  sim->Unplug(kIndexB);
  // The stored choice still names camera B, which is no longer there, so the panel has to fall
  // back to A instead of starting without a camera.
  Restart();
  EXPECT_EQ(panel->DeviceId(), kCameraA);
  EXPECT_FALSE(CardShown()) << "one camera: the layout of one camera";
}

TEST_F(CameraChoiceTest, OneCameraKeepsTheLayoutAndTheChoiceAppearsWhenASecondIsPluggedIn) {
  UseCameras(kWebcam);
  OpenPanel();
  // Both places are taken while the choice is hidden; they are the measure for the shift below and
  // for the return to the old layout.
  const platform::Rect profiles = RectOf("cata_Current");
  const platform::Rect rows = RectOf("scpn_setting");
  EXPECT_FALSE(CardShown());

  ASSERT_TRUE(sim->AddDevice(Device("Travel Camera", "travel1", 7)));
  DeliverDeviceChange();
  EXPECT_TRUE(CardShown());
  EXPECT_EQ(ChoiceItems(), (std::vector<std::u16string>{u"Test Webcam", u"Travel Camera"}));
  EXPECT_EQ(panel->DeviceId(), kWebcamDeviceId) << "a new camera does not take over";
  EXPECT_EQ(RectOf("cata_Current").top, profiles.top + 60);
  EXPECT_EQ(RectOf("scpn_setting").top, rows.top + 60);
  // The top moved down by 60 and the bottom stayed, so the rows give up 60 of their height to the
  // choice and nothing is pushed out below.
  EXPECT_EQ(RectOf("scpn_setting").bottom, rows.bottom);

  // This is a device place again: Travel Camera is entry 1 of the list but device 2. It is not the
  // camera shown, so it simply leaves the list; a camera that goes while it is shown stays listed.
  sim->Unplug(2);
  DeliverDeviceChange();
  EXPECT_FALSE(CardShown());
  EXPECT_EQ(RectOf("cata_Current"), profiles);
  EXPECT_EQ(RectOf("scpn_setting"), rows);
}

TEST_F(CameraChoiceTest, APanelThatStartedWithoutACameraTakesTheFirstOnePluggedIn) {
  // An empty description stands for a machine with no camera at all; devices can still be added to
  // it later.
  sim = std::make_unique<camera::sim::SimCameraBackend>(camera::sim::SimDescription{}, nullptr, "");
  OpenPanel();
  EXPECT_FALSE(panel->Session()->HasCamera());
  EXPECT_FALSE(Enabled(Slider(kBrightness)));

  ASSERT_TRUE(sim->AddDevice(Device("Travel Camera", "travel1", 7)));
  DeliverDeviceChange();
  EXPECT_TRUE(panel->Session()->HasCamera());
  EXPECT_EQ(panel->DeviceId(), u"\\\\?\\usb#vid_1111&pid_2222&mi_00#travel1");
  EXPECT_TRUE(Enabled(Slider(kBrightness)));
  EXPECT_EQ(skin::GetSliderPos(Slider(kBrightness)), 7);
  EXPECT_FALSE(CardShown()) << "still one camera";
}

// One order of devices and the id the panel should start with. The id is only a view, so the
// string behind it has to live as long as the case.
struct VirtualCase {
  const char* what;
  std::vector<camera::sim::SimDevice> devices;
  std::u16string_view shown;
};

TEST_F(CameraChoiceTest, ALoopbackDeviceIsPassedOverButCanBeChosen) {
  const std::u16string loop = u"\\\\?\\usb#vid_1111&pid_2222&mi_00#loop";
  const std::u16string real = u"\\\\?\\usb#vid_1111&pid_2222&mi_00#real";
  // The first two cases hold the same devices in both orders, so the place in the list cannot be
  // what decides. The third shows that a loopback device is still taken when there is nothing
  // else.
  const std::vector<VirtualCase> cases = {
      {"loopback first", {Device("Loopback", "loop", 1, true), Device("Webcam", "real", 2)}, real},
      {"loopback last", {Device("Webcam", "real", 2), Device("Loopback", "loop", 1, true)}, real},
      {"loopback only", {Device("Loopback", "loop", 1, true)}, loop},
  };
  for (const VirtualCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The panel goes before the cameras it was opened on.
    if (panel) {
      panel->Close();
      panel.reset();
    }
    camera::sim::SimDescription description;
    description.devices = c.devices;
    sim = std::make_unique<camera::sim::SimCameraBackend>(std::move(description), nullptr, "");
    OpenPanel();
    EXPECT_EQ(panel->DeviceId(), c.shown);
    // Passed over does not mean hidden: loopback devices count among the choices, unlike the
    // virtual driver's device in kTwoCameras.
    ASSERT_EQ(panel->CameraChoices().size(), c.devices.size());
  }
  // The user may still take the loopback device.
  panel->Close();
  panel.reset();
  camera::sim::SimDescription description;
  description.devices = cases[0].devices;
  sim = std::make_unique<camera::sim::SimCameraBackend>(std::move(description), nullptr, "");
  OpenPanel();
  // The panel starts on the webcam at entry 1, so picking entry 0 is a real change. The brightness
  // tells the two apart: 1 for the loopback device, 2 for the webcam.
  Pick(0);
  EXPECT_EQ(panel->DeviceId(), loop);
  EXPECT_EQ(skin::GetSliderPos(Slider(kBrightness)), 1);
}

TEST_F(CameraChoiceTest, UnplugMidDragDisablesEveryRowWritesNothingAndReplugRefills) {
  std::vector<std::u16string> returned;
  UseCameras(kTwoCameras);
  // The panel is built by hand because its environment needs the cameraReturned callback, which
  // records the id of each camera reported as back.
  panel = std::make_unique<SettingPanel>(app, host, [&] {
    PanelEnvironment environment = Environment();
    environment.cameraReturned = [&](std::u16string_view id) { returned.emplace_back(id); };
    return environment;
  }());
  panel->Open();
  ASSERT_EQ(panel->DeviceId(), kCameraA);

  MoveSlider(Slider(kBrightness), 40);
  // The 40 has to reach the camera before it is unplugged; the check further down relies on it
  // being there.
  panel->FlushCameraWrites();
  sim->Unplug(kIndexA);
  DeliverDeviceChange();
  // Forgets the write of 40, so the later check for no writes covers only what happens after the
  // camera has gone.
  ClearWrites();
  // The drag goes on and ends over a panel whose camera is gone.
  EXPECT_EQ(MoveSlider(Slider(kBrightness), 45), 0);
  // The end of a drag raises an event of its own, so it is tried separately from the move before
  // it.
  EXPECT_EQ(MoveSlider(Slider(kBrightness), 50, skin::EventSliderChanged), 0);
  EXPECT_EQ(Click(Control("chck_Mirror")), 0);

  EXPECT_TRUE(panel->IsCameraDisconnected());
  EXPECT_TRUE(CardShown());
  EXPECT_TRUE(StateShown());
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    SCOPED_TRACE(row);
    EXPECT_FALSE(Enabled(Slider(row)));
    EXPECT_FALSE(Enabled(AutoBox(row)));
  }
  EXPECT_FALSE(Enabled(Control("butn_save")));
  EXPECT_FALSE(Enabled(Control("comb_Current")));
  // The handler is called directly, so it has to refuse by itself and cannot lean on a disabled
  // button.
  EXPECT_EQ(panel->RestoreDefaults(nullptr, skin::EventClick, nullptr), 0);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(Brightness(kIndexA).value, 40) << "what was written before the unplug stays";
  EXPECT_EQ(ChoiceItems().size(), 2u) << "the camera that went stays listed";
  // The callback is for a camera that returns; losing one must not call it.
  EXPECT_TRUE(returned.empty());

  // It comes back as a camera does after power-up: with its own values.
  camera::sim::SimDescription fresh;
  // The simulated camera still holds 40, so the description is parsed again to get a device at its
  // starting value of 11. A slider at 11 afterwards can then only have been filled from the
  // returned camera, not left over from the drag to 50.
  ASSERT_TRUE(camera::sim::ParseSimDescription(kTwoCameras, fresh, nullptr));
  sim->Replug(kIndexA, fresh.devices[kIndexA]);
  DeliverDeviceChange();
  EXPECT_FALSE(panel->IsCameraDisconnected());
  EXPECT_FALSE(StateShown());
  EXPECT_EQ(panel->DeviceId(), kCameraA);
  EXPECT_TRUE(Enabled(Slider(kBrightness)));
  EXPECT_TRUE(Enabled(Control("butn_save")));
  EXPECT_EQ(skin::GetSliderPos(Slider(kBrightness)), 11) << "filled again from the camera";
  EXPECT_EQ(returned, std::vector<std::u16string>{std::u16string(kCameraA)});
  MoveSlider(Slider(kBrightness), 12);
  EXPECT_EQ(Brightness(kIndexA).value, 12);
}

TEST_F(CameraChoiceTest, ACameraThatComesBackAtItsDefaultsGetsItsRememberedProfileAgain) {
  // Evening is stored second and so is entry 1. Had it been the only or the first profile,
  // choosing the remembered one would look the same as choosing the first.
  StoreProfile(kCameraA, u"Other", 5);
  StoreProfile(kCameraA, u"Evening", 40);
  UseCameras(kTwoCameras);
  OpenPanel();
  ASSERT_EQ(panel->DeviceId(), kCameraA);
  skin::ComboSetSel(Control("comb_Current"), 1);
  skin::RaiseEvent(&Typed<skin::Control>(Control("comb_Current")), skin::EventSelChange, nullptr);
  // The profile has to be on the camera before the unplug, or the 40 checked after the return
  // could come from a late write.
  panel->FlushCameraWrites();
  ASSERT_EQ(Brightness(kIndexA).value, 40);

  sim->Unplug(kIndexA);
  DeliverDeviceChange();
  camera::sim::SimDescription fresh;
  ASSERT_TRUE(camera::sim::ParseSimDescription(kTwoCameras, fresh, nullptr));
  // The brightness goes from 40 to 11 with this device and has to be back at 40 once the
  // remembered profile is applied.
  sim->Replug(kIndexA, fresh.devices[kIndexA]);
  DeliverDeviceChange();
  panel->FlushCameraWrites();

  EXPECT_FALSE(panel->IsCameraDisconnected());
  EXPECT_EQ(Brightness(kIndexA).value, 40) << "the camera came back at 11";
  EXPECT_EQ(skin::GetSliderPos(Slider(kBrightness)), 40);
  EXPECT_EQ(skin::ComboGetSel(Control("comb_Current")), 1);
  EXPECT_EQ(Brightness(kIndexB).value, 22) << "the other camera is left alone";
}

TEST_F(CameraChoiceTest, ACameraWithNothingRememberedComesBackAsItIs) {
  // The profile is stored but never selected, so there is one to list and none to apply again.
  StoreProfile(kCameraA, u"Evening", 40);
  UseCameras(kTwoCameras);
  OpenPanel();
  sim->Unplug(kIndexA);
  DeliverDeviceChange();
  camera::sim::SimDescription fresh;
  ASSERT_TRUE(camera::sim::ParseSimDescription(kTwoCameras, fresh, nullptr));
  sim->Replug(kIndexA, fresh.devices[kIndexA]);
  // Cleared after the replug but before the panel hears of it, so a write made in answer to the
  // return would be caught.
  ClearWrites();
  DeliverDeviceChange();
  panel->FlushCameraWrites();
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(skin::GetSliderPos(Slider(kBrightness)), 11);
  EXPECT_EQ(skin::ComboGetSel(Control("comb_Current")), -1);
}

// Real sleeps: the writes of an applied profile are still queued when the
// camera goes.
// After the first fill the interface thread makes no camera call: choosing
// another camera, and a camera that comes back, are read on the session's
// thread and come back as messages.
TEST_F(CameraChoiceTest, ChoosingACameraAndOneThatComesBackMakeNoCameraCallOnTheInterfaceThread) {
  UseCameras(kTwoCameras);
  // Wraps the simulated cameras and counts the calls that pass through. The test goes on
  // unplugging and writing on the simulation itself, which stays behind it.
  camera::fake::CountingCameraBackend counting(*sim);
  PanelEnvironment environment = Environment();
  environment.camera = &counting;
  panel = std::make_unique<SettingPanel>(app, host, environment);
  panel->Open();
  panel->SettleCamera();
  // The test's own thread is the interface thread here. Watching starts only after the first fill
  // has settled, because that fill may call the camera from this thread.
  counting.Counter().WatchThisThread();

  Pick(1);
  EXPECT_EQ(panel->DeviceId(), kCameraB);
  EXPECT_EQ(skin::GetSliderPos(Slider(kBrightness)), 22);
  sim->Unplug(kIndexB);
  DeliverDeviceChange();
  EXPECT_TRUE(panel->IsCameraDisconnected());
  sim->Replug(kIndexB);
  DeliverDeviceChange();
  EXPECT_FALSE(panel->IsCameraDisconnected());
  MoveSlider(Slider(kZoom), 333);
  panel->SettleCamera();

  EXPECT_EQ(counting.Counter().CallsOnWatchedThread(), std::vector<std::string>{});
  // Shows that the counter did see camera calls on some thread; without this, a counter that
  // recorded nothing would pass the check above.
  EXPECT_GT(counting.Counter().Of("IMoniker::BindToObject"), 0u);
  panel->FlushCameraWrites();
  EXPECT_EQ(sim->State().devices[kIndexB].FindProperty(camera::PropertyInterface::CameraControl,
                                                       camera::CameraControl_Zoom)
                ->value,
            333);
  panel->Close();
  panel.reset();  // before the counting backend it uses goes
}

// Another program holds the locks of the profile file and of Cameras.ini
// (flock on their lock files): a save, a camera chosen and a row moved all
// return at once, the row reaches the camera, and the save and the choice
// are written once the locks are free.
TEST_F(CameraChoiceTest, AHeldFileLockNeverHoldsUpTheInterface) {
  UseCameras(kTwoCameras);
  OpenPanel();
  char16_t folder[profiles::MaxPathUnits] = {};
  ASSERT_TRUE(profiles::GetProductDataFolder(fake.Services(), folder));
  const std::string base = platform::Utf16ToUtf8(platform::BufferText(folder, profiles::MaxPathUnits));
  std::vector<int> held;
  for (const char* name : {"/WebCamSetting.xml.lock", "/Cameras.ini.lock"}) {
    // The lock files may not exist yet, so they are created when needed.
    const int fd = ::open((base + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file, not to the process, so one taken through this
    // descriptor blocks the panel's own attempt just as another program's would.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    held.push_back(fd);
  }

  Click(Control("butn_save"));
  ASSERT_NE(panel->ActivePopup(), nullptr);
  skin::SetText(skin::FindControl(skin::GetRootContainer(panel->ActivePopup()), "cedt_profilename"),
                u"Held");
  Click(skin::FindControl(skin::GetRootContainer(panel->ActivePopup()), "butn_OK"));
  EXPECT_EQ(panel->ActivePopup(), nullptr);
  EXPECT_FALSE(Enabled(Control("butn_save"))) << "a save on its way is not asked for twice";
  MoveSlider(Slider(kBrightness), 33);
  EXPECT_EQ(Brightness(kIndexA).value, 33);
  // Pick is not used because it also settles the file work, which cannot finish while the locks
  // are held. Flushing and running the posted tasks brings only what the camera side has ready.
  skin::ComboSetSel(Choice(), 1);
  skin::RaiseEvent(&Typed<skin::Control>(Choice()), skin::EventSelChange, nullptr);
  panel->FlushCameraWrites();
  skin::RunPostedTasks();
  EXPECT_EQ(panel->DeviceId(), kCameraB) << "the camera shows before its choice is written";

  // Each descriptor is the only one for its open file, so closing it releases the lock.
  for (const int fd : held) ::close(fd);
  panel->SettleCamera();
  const profiles::ProfileList stored = profiles::ListCameraProfiles(fake.Services(), kCameraA);
  // The save was asked for while camera A was shown, and it is stored under A although B is shown
  // by the time it is written.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(profiles::ProfileNameText(stored[0]), u"Held");
  // Brightness was 11 when Save was pressed and moved to 33 while the save waited; the profile
  // keeps the 11.
  EXPECT_EQ(stored[0].values[kBrightness], 11) << "the settings when Save was pressed";
  EXPECT_EQ(profiles::ReadChosenCamera(fake.Services()), kCameraB);
  EXPECT_EQ(profiles::ReadCameraMemory(fake.Services()).LastProfile(kCameraA), u"Held");
  EXPECT_TRUE(Enabled(Control("butn_save")));
}

// A save that waits for another program's lock says so in the window, in
// the profile list's place; one that waits beyond the bound fails with the
// save-failure message and keeps the file as it was.
TEST_F(CameraChoiceTest, ASaveThatWaitsForALockSaysSoAndOneThatCannotGetItFails) {
  // Set before the panel opens. The note is due after 20 ms and the save gives up after 300 ms,
  // which leaves time in between to see the note.
  lockWait.bound = std::chrono::milliseconds(300);
  lockWait.noticeAfter = std::chrono::milliseconds(20);
  // The order matters: the first pass stores "Waited", and the second, on the same files, must
  // find that profile alone after its own save has failed.
  for (const bool released : {true, false}) {
    SCOPED_TRACE(released ? "released" : "held to the end");
    UseCameras(kTwoCameras);
    OpenPanel();
    char16_t folder[profiles::MaxPathUnits] = {};
    ASSERT_TRUE(profiles::GetProductDataFolder(fake.Services(), folder));
    const std::string lockPath =
        platform::Utf16ToUtf8(platform::BufferText(folder, profiles::MaxPathUnits)) + "/WebCamSetting.xml.lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    Click(Control("butn_save"));
    skin::Object* root = skin::GetRootContainer(panel->ActivePopup());
    skin::SetText(skin::FindControl(root, "cedt_profilename"), released ? u"Waited" : u"Gave up");
    Click(skin::FindControl(root, "butn_OK"));
    // The note comes as a message of the loop once the file thread has waited.
    for (int i = 0; i < 1000 && !Visible(Control("view_SaveState")); ++i) {
      // Polls for at most 1000 times 5 ms, about five seconds, so a note that never comes fails
      // the check below instead of hanging the test.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      skin::RunPostedTasks();
    }
    EXPECT_TRUE(Visible(Control("view_SaveState")));
    EXPECT_FALSE(Visible(Control("comb_Current")));
    // Released before settling, the save gets the lock and goes through. In the other pass the
    // lock is held until settling is over, so the save runs into its bound.
    if (released) ::close(fd);
    panel->SettleCamera();
    if (!released) ::close(fd);

    EXPECT_FALSE(Visible(Control("view_SaveState")));
    EXPECT_TRUE(Visible(Control("comb_Current")));
    const profiles::ProfileList stored = profiles::ListCameraProfiles(fake.Services(), kCameraA);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(profiles::ProfileNameText(stored[0]), u"Waited");
    EXPECT_EQ(ProfilesListed(), std::vector<std::u16string>{u"Waited"}) << "a save that failed lists nothing";
    if (released) {
      EXPECT_EQ(panel->ActivePopup(), nullptr);
    } else {
      // The popup for the name closed on OK, so the one open now is the failure message.
      ASSERT_NE(panel->ActivePopup(), nullptr);
      EXPECT_EQ(Text(skin::FindControl(skin::GetRootContainer(panel->ActivePopup()), "view_message")),
                u"text 26\ntext 146");
      SettingPanel::ClosePopup(panel.get(), 0);
    }
    panel->Close();
    panel.reset();
  }
}

// Sleeps in real time, so a device's latency takes real time too and an unplug can fall between
// two writes. The time it reports stays at 0, so nothing measured by this clock ever moves on.
class SlowClock final : public platform::Clock {
 public:
  void Sleep(std::uint32_t milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
  std::uint64_t NowMilliseconds() const override { return 0; }
};

TEST_F(CameraChoiceTest, UnplugWhileAProfileIsAppliedHangsNothingAndKeepsTheFile) {
  SlowClock clock;
  StoreProfile(kCameraA, u"Bright", 60);
  std::string slow(kTwoCameras);
  // The 20 is the length of "friendly Desk Camera". Only the first match is replaced, so camera A
  // becomes slow and camera B does not.
  slow.replace(slow.find("friendly Desk Camera"), 20, "friendly Desk Camera\nlatency 5");
  UseCameras(slow, &clock);
  OpenPanel();
  std::filesystem::path file;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(appData.Path())) {
    if (entry.path().filename() == "WebCamSetting.xml") file = entry.path();
  }
  const std::string before = ReadFile(file);
  // ReadFile also gives an empty string for a missing file, and two empty strings would make the
  // comparison at the end pass.
  ASSERT_FALSE(before.empty());

  skin::ComboSetSel(Control("comb_Current"), 0);
  // There is no flush after this on purpose: the writes of the profile have to be still under way
  // when the camera is unplugged in the next step.
  skin::RaiseEvent(&Typed<skin::Control>(Control("comb_Current")), skin::EventSelChange, nullptr);
  sim->Unplug(kIndexA);
  DeliverDeviceChange();
  // What the apply read back on its way arrives now, and must not bring the
  // rows of the camera that went back.
  panel->SettleCamera();

  EXPECT_TRUE(panel->IsCameraDisconnected());
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    SCOPED_TRACE(row);
    EXPECT_FALSE(Enabled(Slider(row)));
  }
  EXPECT_TRUE(Visible(Label(kBrightness))) << "the rows keep what they showed";
  // Once one write has failed with the device gone, the flag stays set and each later write must
  // have failed the same way. Two good writes followed by two failed ones pass; a good write after
  // a failed one does not.
  bool gone = false;
  for (const SimWrite& write : sim->Writes()) {
    if (write.status == camera::StatusDeviceGone) gone = true;
    if (gone) {
      EXPECT_EQ(write.status, camera::StatusDeviceGone) << "nothing reached it after";
    }
  }
  // Neither choosing the profile nor losing the camera halfway through may change the profile file
  // by a single byte.
  EXPECT_EQ(ReadFile(file), before);
}

}  // namespace
}  // namespace panel::test
