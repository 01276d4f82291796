/*
 * Checks where the camera preview window opens, how a picture is fitted, and how the window
 * behaves over a simulated camera. The placement tests call PreviewPlacement and FitPicture
 * directly on a fake platform. The window tests start the toolkit and a simulated backend, give
 * the preview a source that says which camera is shown, and pump messages until the expected
 * picture or text appears. To change cameras a test alters the source first and then calls
 * FollowCamera.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/main_window.h"
#include "app/preview_window.h"
#include "app/start_up.h"
#include "app/ui_string.h"
#include "app_test_support.h"
#include "camera/sim/sim_backend.h"
#include "camera/sim/sim_stream.h"
#include "printers.h"
#include "skin/controls/image.h"

namespace app {
namespace {

using platform::Rect;

// ---- Placement ----

class PreviewPlacementTest : public ::testing::Test {
 protected:
  // MonitorList has one instance for the whole process, so it is reset before and after each test;
  // monitors read from one fake must not reach a test that uses another.
  PreviewPlacementTest() { MonitorList::ResetInstanceForTesting(); }
  ~PreviewPlacementTest() override { MonitorList::ResetInstanceForTesting(); }

  platform::NativeWindow Main(Rect rect, bool visible = true) {
    platform::WindowCreateInfo info;
    info.rect = rect;
    info.visible = visible;
    return fake.window.CreateNativeWindow(info);
  }

  platform::fake::FakePlatform fake;
};

// The preview keeps 8 pixels from the main window, and its height is the picture's plus the 40
// passed for the title bar. In the first row the left edge is 780 + 8 = 788, the right 788 + 640 =
// 1428 and the bottom 100 + 480 + 40 = 620.
TEST_F(PreviewPlacementTest, BesideTheMainWindowInsideTheWorkAreaOfItsMonitor) {
  // The primary work area is 1920 x 1040; a second monitor stands right of it.
  fake.monitors.AddMonitor({1920, 0, 3200, 1024}, {1920, 0, 3200, 1000}, false);
  const struct {
    const char* where;
    Rect main;
    // Without the title bar. It is scaled down when the room is short: beside a window from 600 to
    // 1300 there are 592 pixels on the left and 612 on the right, so it becomes 612 x 459 and the
    // preview ends at 100 + 459 + 40 = 599.
    platform::Size picture;
    // Decides which side is tried first; the other one is still taken when the first has no room.
    bool rightToLeft;
    // A window from 200 to 1700 leaves 192 and 212 pixels, both under the 256 of the smallest
    // picture, so the preview covers it at full size against the right edge, 1920 - 640 = 1280.
    // Near the bottom it moves up instead: 1040 - 520 = 520.
    Rect preview;
  } cases[] = {
      {"right of it", {100, 100, 780, 640}, {640, 480}, false, {788, 100, 1428, 620}},
      {"left of it in a right-to-left layout", {1100, 100, 1780, 640}, {640, 480}, true,
       {452, 100, 1092, 620}},
      {"left of it when the right has no room", {1200, 100, 1880, 640}, {640, 480}, false,
       {552, 100, 1192, 620}},
      {"right of it in a right-to-left layout without room on the left", {100, 100, 780, 640},
       {640, 480}, true, {788, 100, 1428, 620}},
      {"smaller, on the side with more room, when neither side has room for all of it",
       {600, 100, 1300, 640}, {640, 480}, false, {1308, 100, 1920, 599}},
      {"over it when not even the smallest picture fits beside it", {200, 100, 1700, 640},
       {640, 480}, false, {1280, 100, 1920, 620}},
      {"raised to stay inside the work area", {100, 800, 780, 1040}, {640, 480}, false,
       {788, 520, 1428, 1040}},
      {"on the second monitor with the main window", {2000, 100, 2680, 640}, {480, 360}, false,
       {2688, 100, 3168, 500}},
      {"a picture larger than the room beside it is made smaller", {0, 0, 600, 400}, {3840, 2160}, false,
       {608, 0, 1920, 778}},
  };
  for (const auto& c : cases) {
    const platform::NativeWindow main = Main(c.main);
    EXPECT_EQ(PreviewPlacement(fake.Services(), main, c.picture, 40, c.rightToLeft), c.preview)
        << c.where;
    fake.window.DestroyNativeWindow(main);
  }
  // A minimised main window: the middle of the primary work area.
  const platform::NativeWindow main = Main({100, 100, 780, 640});
  fake.window.ShowWindow(main, platform::ShowCommand::Minimize);
  // The left edge is (1920 - 640) / 2 = 640 and the top (1040 - 520) / 2 = 260.
  EXPECT_EQ(PreviewPlacement(fake.Services(), main, {640, 480}, 40, false),
            (Rect{640, 260, 1280, 780}));
}

// The tighter limit sets the scale: 1280 x 720 is held by the width 640 and gets 360 high, 640 x
// 480 is held by the height 300 and gets 400 wide. A limit of zero makes both sides zero.
TEST(PreviewFitPicture, KeepsTheAspectRatio) {
  EXPECT_EQ(FitPicture({1280, 720}, 640, 480), (platform::Size{640, 360}));
  EXPECT_EQ(FitPicture({640, 480}, 1000, 300), (platform::Size{400, 300}));
  EXPECT_EQ(FitPicture({640, 480}, 0, 300), (platform::Size{0, 0}));
}

// ---- The window over the simulated camera ----

// The camera the test shows, as the panel would.
class TestSource final : public PreviewSource {
 public:
  camera::RefPtr<camera::IBaseFilter> ShownCameraFilter() override { return filter; }
  bool ShownCameraDisconnected() override { return disconnected; }
  camera::RefPtr<camera::IBaseFilter> filter;
  // Matters beside a null filter: true gives the text Disconnected, false gives No camera.
  bool disconnected = false;
};

// The test's own texts, looked up by id, so the expected strings stand here. %1 is replaced by the
// name of the program holding the camera.
constexpr const char* kTexts =
    "<resources><strings lang=\"en\">"
    "<string id=\"144\">Disconnected</string>"
    "<string id=\"153\">Preview</string>"
    "<string id=\"154\">In use by %1.</string>"
    "<string id=\"155\">In use.</string>"
    "<string id=\"156\">Cannot be shown.</string>"
    "<string id=\"157\">Not started.</string>"
    "<string id=\"158\">No camera</string>"
    "</strings></resources>";

// The friendly name also goes into the display path, so two cameras differ there too. `extra`
// closes the description with the format line and, where wanted, a held-by line; left empty, it
// gives a camera without a format.
std::string Camera(const std::string& friendly, const std::string& extra) {
  return "device\nfriendly " + friendly +
         "\ndisplay @device:pnp:\\\\?\\usb#vid_1234&pid_0001&mi_00#" + friendly +
         "#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global\n"
         "property VideoProcAmp_Brightness min -64 max 64 default 0 caps manual\n"
         "pin output flip\n" +
         extra;
}

class PreviewWindowTest : public test::ToolkitFixture {
 protected:
  // The preview layout is the shipped one, copied to the scratch folder; both files must be
  // written before the application and the package are loaded. The main window is moved to (100,
  // 100) because the expected rectangles count from there.
  void SetUp() override {
    std::ifstream shipped(std::string(VIVEDUZA_SOURCE_SKIN) + "/Preview.aui", std::ios::binary);
    std::stringstream layout;
    layout << shipped.rdbuf();
    scratch.Write("bin/UI/Preview.aui", layout.str());
    scratch.Write("bin/UI/AUITarsixRes.aui", kTexts);
    StartEngine();
    skin::AppDescriptor descriptor;
    FillAppDescriptor(descriptor, ProgramModule(), ShowNormalCommand);
    application = skin::CreateTsiAppW(descriptor);
    ASSERT_NE(application, nullptr);
    const std::u16string path = ResourcePackagePath(fake.Services());
    SetUiResourcePackage(
        skin::LoadResourcePackage(skin::GetResourceManager(application), path.c_str()));
    main = skin::GetWindowHandle(skin::GetMainWindow(application));
    fake.window.MoveWindow(main, 100, 100);
    fake.window.ShowWindow(main, platform::ShowCommand::Normal);
  }

  // The preview goes first, while the filters, the backend and the application it was built on
  // still exist. The resource package is cleared before the application whose resource manager
  // loaded it is destroyed.
  void TearDown() override {
    preview.reset();
    for (const auto& stream : streamsToJoin) camera::sim::JoinSimStream(stream.Get());
    filters.clear();
    if (backend) backend->Stop();
    SetUiResourcePackage(nullptr);
    skin::DestroyApp(application);
  }

  // Two cameras: the first streams 320x240, the second 160x120.
  void UseCameras(const std::string& firstExtra = "format yuyv 320x240 60\n",
                  const std::string& secondExtra = "format nv12 160x120 60\n") {
    camera::sim::SimDescription description;
    std::string error;
    ASSERT_TRUE(camera::sim::ParseSimDescription(
        Camera("first", firstExtra) + Camera("second", secondExtra), description, &error))
        << error;
    backend = std::make_unique<camera::sim::SimCameraBackend>(description, nullptr, "");
    ASSERT_TRUE(camera::Succeeded(backend->Start()));
    camera::RefPtr<camera::ICreateDevEnum> enumerator;
    ASSERT_TRUE(camera::Succeeded(backend->CreateDeviceEnumerator(enumerator)));
    camera::RefPtr<camera::IEnumMoniker> devices;
    ASSERT_EQ(enumerator->CreateClassEnumerator(camera::DeviceCategory::VideoInput, devices, 0),
              camera::StatusOk);
    // A status other than StatusOk ends the list. The filters keep the order of enumeration, so
    // index 0 is the first camera and 1 the second, the same numbers that Unplug and Replug take.
    for (camera::RefPtr<camera::IMoniker> moniker; devices->Next(moniker) == camera::StatusOk;) {
      camera::RefPtr<camera::IBaseFilter> filter;
      ASSERT_EQ(moniker->BindToObject(filter), camera::StatusOk);
      filters.push_back(filter);
    }
    source.filter = filters.at(0);
  }

  void OpenPreview() {
    preview = std::make_unique<PreviewWindow>(fake.Services(), application, source);
    preview->Open();
    ASSERT_TRUE(preview->IsOpen());
  }

  // Delivers the messages and tasks that came meanwhile.
  void Pump() {
    platform::MessageRecord message;
    int code = 0;
    while (fake.window.GetMessage(&message, &code)) fake.window.DispatchMessage(message);
  }

  // Pumps until `done` holds (a bound against a hang, not a timing).
  bool PumpUntil(const std::function<bool()>& done) {
    // The wait runs in real time, not on the fake's clock. `done` is tested after each pump and
    // before the deadline, so messages that have already arrived count even when time is up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      Pump();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  bool ShowsPictureOf(std::int32_t width, std::int32_t height) {
    // The size tells the cameras apart. The pixels are checked too, because after an unplug
    // ShownPicture still gives an object, only with no pixels in it.
    return PumpUntil([&] {
      const auto& shown = preview->ShownPicture();
      return shown != nullptr && shown->width == width && shown->height == height &&
             !shown->pixels.empty();
    });
  }

  bool Says(const std::u16string& text) {
    return PumpUntil([&] { return preview->StateText() == text; });
  }

  Rect WindowRect() const { return fake.window.Find(preview->WindowHandle())->rect; }

  // The picture the image control draws.
  std::shared_ptr<const platform::Image> Drawn() {
    skin::Object* root = skin::GetRootContainer(preview->Dialog());
    auto* image = skin::As<skin::Image>(skin::FindControl(root, "img_Picture"));
    return image != nullptr ? image->Picture() : nullptr;
  }

  skin::Application* application = nullptr;
  platform::NativeWindow main = 0;
  std::unique_ptr<camera::sim::SimCameraBackend> backend;
  std::vector<camera::RefPtr<camera::IBaseFilter>> filters;
  std::vector<camera::RefPtr<camera::IVideoStream>> streamsToJoin;
  TestSource source;
  std::unique_ptr<PreviewWindow> preview;
};

// The left edge is 100 + 640 + 8 = 748. The first rectangle is read before any message is pumped,
// so it still has the layout's size.
TEST_F(PreviewWindowTest, OpensBesideTheMainWindowAndShowsThePictureAtItsAspectRatio) {
  UseCameras();
  OpenPreview();
  // The main window is 640 x 480 at (100, 100); the layout's picture is
  // 640 x 480 under a 40-pixel title bar.
  EXPECT_EQ(WindowRect(), (Rect{748, 100, 1388, 620}));
  EXPECT_TRUE(fake.window.Find(preview->WindowHandle())->visible);
  ASSERT_TRUE(ShowsPictureOf(320, 240));
  EXPECT_TRUE(preview->Streaming());
  EXPECT_EQ(Drawn(), preview->ShownPicture()) << "the control draws the newest picture";
  // The white bar on the left of the test pattern.
  const std::uint32_t white = preview->ShownPicture()->pixels[0];
  for (const int shift : {0, 8, 16}) {
    EXPECT_NEAR(static_cast<int>((white >> shift) & 0xFF), 191, 2) << std::hex << white;
  }
  // The top left corner stays and the size follows the picture: 748 + 320 = 1068 and 100 + 240 +
  // 40 = 380.
  EXPECT_EQ(WindowRect(), (Rect{748, 100, 1068, 380})) << "the picture's own width and aspect";
  EXPECT_EQ(preview->StateText(), u"");
}

TEST_F(PreviewWindowTest, MinimisedOrClosedItGivesTheCameraBack) {
  UseCameras();
  OpenPreview();
  ASSERT_TRUE(ShowsPictureOf(320, 240));
  fake.window.ShowWindow(preview->WindowHandle(), platform::ShowCommand::Minimize);
  Pump();
  EXPECT_FALSE(preview->Streaming());
  // Read only after streaming has stopped; a stream still running would raise the count during the
  // sleep.
  const std::uint64_t taken = preview->Counters().taken;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Pump();
  EXPECT_EQ(preview->Counters().taken, taken) << "no frames while minimised";
  fake.window.ShowWindow(preview->WindowHandle(), platform::ShowCommand::Restore);
  Pump();
  EXPECT_TRUE(preview->Streaming());
  ASSERT_TRUE(PumpUntil([&] { return preview->Counters().taken > taken; }));

  // Kept for the check after closing: IsOpen turns false at once, while the native window is
  // looked for only after the pending messages are delivered.
  const platform::NativeWindow window = preview->WindowHandle();
  preview->Toggle();
  EXPECT_FALSE(preview->IsOpen());
  EXPECT_FALSE(preview->Streaming());
  Pump();
  EXPECT_FALSE(fake.window.IsWindow(window));
  preview->Toggle();
  EXPECT_TRUE(preview->IsOpen()) << "the button opens it again";
  ASSERT_TRUE(ShowsPictureOf(320, 240));
}

TEST_F(PreviewWindowTest, FollowsTheCameraShownItsUnplugAndItsReturn) {
  UseCameras();
  OpenPreview();
  ASSERT_TRUE(ShowsPictureOf(320, 240));
  source.filter = filters.at(1);
  preview->FollowCamera();
  ASSERT_TRUE(ShowsPictureOf(160, 120)) << "another camera chosen: its picture";
  // The window takes the picture's own width, even below the 256 pixels at which the grip stops.
  EXPECT_EQ(WindowRect().Width(), 160);

  // Unplugged mid-stream: the stream ends, the window says so.
  backend->Unplug(1);
  // This comes from the ended stream alone, as the source still offers the filter and reports no
  // disconnect.
  ASSERT_TRUE(Says(u"Disconnected"));
  EXPECT_FALSE(preview->Streaming());
  EXPECT_TRUE(preview->ShownPicture()->pixels.empty()) << "nothing of the old picture stays";
  // The panel then shows it disconnected, and later back as a new filter.
  source.filter = nullptr;
  source.disconnected = true;
  preview->FollowCamera();
  EXPECT_EQ(preview->StateText(), u"Disconnected");
  backend->Replug(1);
  camera::RefPtr<camera::ICreateDevEnum> enumerator;
  ASSERT_TRUE(camera::Succeeded(backend->CreateDeviceEnumerator(enumerator)));
  camera::RefPtr<camera::IEnumMoniker> devices;
  ASSERT_EQ(enumerator->CreateClassEnumerator(camera::DeviceCategory::VideoInput, devices, 0),
            camera::StatusOk);
  camera::RefPtr<camera::IMoniker> moniker;
  // The first call steps over camera 0; the second leaves camera 1 in `moniker`, to be bound to a
  // new filter.
  ASSERT_EQ(devices->Next(moniker), camera::StatusOk);
  ASSERT_EQ(devices->Next(moniker), camera::StatusOk);
  ASSERT_EQ(moniker->BindToObject(source.filter), camera::StatusOk);
  source.disconnected = false;
  preview->FollowCamera();
  ASSERT_TRUE(ShowsPictureOf(160, 120)) << "back: the picture again";
  EXPECT_EQ(preview->StateText(), u"");

  source.filter = nullptr;
  source.disconnected = false;
  preview->FollowCamera();
  EXPECT_EQ(preview->StateText(), u"No camera");
  EXPECT_FALSE(preview->Streaming());
}

// The held-by line makes the first camera busy, and its name fills %1. Streaming() stays true
// during the wait, and once the camera is free the picture comes without a call of FollowCamera.
TEST_F(PreviewWindowTest, ACameraAnotherProgramStreamsIsNamedAndTakenWhenItLetsGo) {
  UseCameras("format yuyv 320x240 60\nheld-by guvcview\n");
  OpenPreview();
  ASSERT_TRUE(Says(u"In use by guvcview."));
  EXPECT_TRUE(preview->Streaming()) << "still waiting for the camera";
  // The same first camera without its held-by line; applying this to the running backend frees it.
  camera::sim::SimDescription free;
  ASSERT_TRUE(camera::sim::ParseSimDescription(
      Camera("first", "format yuyv 320x240 60\n") + Camera("second", ""), free, nullptr));
  backend->ApplyPresence(free);
  ASSERT_TRUE(ShowsPictureOf(320, 240));
  EXPECT_EQ(preview->StateText(), u"");
}

// With no format line there is nothing to stream. Unlike a camera in use, this one is not waited
// for, so Streaming() is false.
TEST_F(PreviewWindowTest, ACameraWithoutAPictureSaysSo) {
  UseCameras("", "");
  OpenPreview();
  ASSERT_TRUE(Says(u"Cannot be shown."));
  EXPECT_FALSE(preview->Streaming());
}

TEST_F(PreviewWindowTest, TheGripKeepsThePicturesAspectRatio) {
  UseCameras();
  OpenPreview();
  ASSERT_TRUE(ShowsPictureOf(320, 240));
  const platform::NativeWindow window = preview->WindowHandle();
  skin::Object* root = skin::GetRootContainer(preview->Dialog());
  const Rect before = WindowRect();
  // The window is 320 x 280, so the point 4 pixels inside its corner is (316, 276) in the window.
  // The cursor takes screen coordinates and the event those of the window; both must move by the
  // same amount.
  fake.cursor.MoveTo({before.right - 4, before.bottom - 4});
  Mouse(root, "resize", skin::EventMouseDown, 316, 276);
  fake.window.SetCapture(window);
  // Wider and only a little taller: the height follows the width.
  fake.cursor.MoveTo({before.right - 4 + 160, before.bottom - 4 + 10});
  // The drag asks for 480 x 290, which leaves 250 for the picture. A width of 480 needs 360, so
  // the width leads and the window becomes 360 + 40 high.
  Mouse(root, "resize", skin::EventMouseMove, 476, 286);
  EXPECT_EQ(WindowRect(), (Rect{before.left, before.top, before.left + 480, before.top + 360 + 40}));
  // Far too small: the smallest picture, still 4:3.
  fake.cursor.MoveTo({before.left + 10, before.top + 10});
  Mouse(root, "resize", skin::EventMouseMove, 10, 10);
  EXPECT_EQ(WindowRect(), (Rect{before.left, before.top, before.left + 256, before.top + 192 + 40}));
  Mouse(root, "resize", skin::EventMouseUp, 10, 10);
  fake.window.ReleaseCapture();
}

TEST_F(PreviewWindowTest, TheMainWindowsButtonOpensAndClosesIt) {
  UseCameras();
  // Does nothing but name a camera, which shows that the main window's preview gets its camera
  // from the panel and not from the fixture's source.
  class Panel final : public PanelHost {
   public:
    explicit Panel(camera::RefPtr<camera::IBaseFilter> shown) : m_shown(std::move(shown)) {}
    int Open() override { return 1; }
    int Close() override { return 1; }
    std::intptr_t RestoreDefaults(skin::Object*, std::uint32_t, const void*) override { return 0; }
    camera::RefPtr<camera::IBaseFilter> ShownCameraFilter() override { return m_shown; }

   private:
    camera::RefPtr<camera::IBaseFilter> m_shown;
  };
  skin::Window* const frame = skin::GetMainWindow(application);
  skin::Object* const root = skin::GetRootContainer(frame);
  // The test's main layout has no Preview button: one is added.
  skin::Object* const button = skin::Tsi0CreateObj(skin::ButtonObjectClass);
  ASSERT_NE(button, nullptr);
  skin::SetControlName(button, "butn_Preview");
  skin::SetParentControl(button, root, -1);
  // Gives up the test's own reference once the button is in the tree, where the clicks below still
  // find it by name.
  skin::Tsi0Release(button);
  MainWindow window(fake.Services(), application, root, main);
  auto shown = filters.at(0);
  window.CreatePanel([shown](skin::Application*, skin::Object*) {
    return std::make_unique<Panel>(shown);
  });
  Click(root, "butn_Preview");
  ASSERT_NE(window.Preview(), nullptr);
  EXPECT_TRUE(window.Preview()->IsOpen());
  preview.reset();
  ASSERT_TRUE(PumpUntil([&] {
    const auto& picture = window.Preview()->ShownPicture();
    return picture != nullptr && picture->width == 320;
  }));
  // The second click closes the window but keeps the preview object, so its state can still be
  // asked.
  Click(root, "butn_Preview");
  EXPECT_FALSE(window.Preview()->IsOpen());
  window.Destroy();
}

}  // namespace
}  // namespace app
