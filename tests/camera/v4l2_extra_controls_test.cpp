// The camera's other controls on the V4L2 backend, against a scripted
// driver that lists controls of every type as the test driver does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/extra_controls.h"
#include "camera/v4l2/fake_v4l2_driver.h"
#include "camera/v4l2/v4l2_backend.h"
#include "tests/support/first_camera.h"

namespace camera::v4l2 {
namespace {

using fake::FakeControl;
using fake::FakeControlType;
using fake::FakeNode;
using fake::FakeRequest;
using fake::FakeV4l2Driver;
namespace cid = fake::cid;

const std::uint32_t kUser = cid::UserClassBase;
const std::uint32_t kVolume = kUser + 5;
const std::uint32_t kMute = kUser + 9;
// The upper half 0x0098 is V4L2's user class, so the controls from here to kDisabled count as user
// controls although their numbers lie far above the standard ones.
const std::uint32_t kButton = 0x0098f900;
const std::uint32_t kBoolean = 0x0098f901;
const std::uint32_t kInteger64 = 0x0098f903;
const std::uint32_t kMenu = 0x0098f904;
const std::uint32_t kString = 0x0098f905;
const std::uint32_t kBitmask = 0x0098f906;
const std::uint32_t kIntegerMenu = 0x0098f907;
const std::uint32_t kArray = 0x0098f908;
const std::uint32_t kReadOnly = 0x0098f90c;
const std::uint32_t kDisabled = 0x0098f90f;
const std::uint32_t kOtherClass = 0x00f0f000;  // a driver's own class

// Takes the name ahead of the range, so that a row in the table below reads as id, type, name,
// minimum, maximum, value.
FakeControl Make(std::uint32_t id, FakeControlType type, const char* name, std::int32_t minimum,
                 std::int32_t maximum, std::int32_t value) {
  return fake::TypedControl(id, type, minimum, maximum, value, name);
}

// Written in an order of its own: enumeration answers by rising id.
std::vector<FakeControl> TestDriverControls() {
  FakeControl menu = Make(kMenu, FakeControlType::Menu, "Menu", 1, 4, 3);
  // Index 2 lies within the range 1 to 4 but has no entry. The listing and the write checks both
  // rely on this gap.
  menu.menuEntries = {1, 3, 4};
  menu.menuNames = {"Menu Item 1", "Menu Item 3", "Menu Item 4"};
  FakeControl integerMenu = Make(kIntegerMenu, FakeControlType::IntegerMenu, "Integer Menu", 1, 3, 2);
  integerMenu.menuEntries = {1, 2, 3};
  // The control's value is an index and not one of these numbers: its current value 2 selects the
  // entry that stands for 5.
  integerMenu.menuValues = {2, 5, 8};
  FakeControl readOnly = Make(kReadOnly, FakeControlType::Integer, "Read-Only Integer 32 Bits", 0, 255, 9);
  readOnly.readOnly = true;
  FakeControl disabled = Make(kDisabled, FakeControlType::Integer, "Disabled", 0, 1, 0);
  disabled.disabled = true;
  FakeControl autoGain = Make(cid::AutoGain, FakeControlType::Boolean, "Gain, Automatic", 0, 1, 1);
  FakeControl gain = Make(cid::Gain, FakeControlType::Integer, "Gain", 0, 255, 100);
  // Gain is in manual use only while its partner reads 0; the automatic mode starts at 1.
  gain.autoPartner = cid::AutoGain;
  gain.partnerManualValue = 0;
  FakeControl volume = Make(kVolume, FakeControlType::Integer, "Volume", 0, 255, 200);
  // Volume hangs on mute in the same way. Mute starts at 1, so volume starts inactive until a test
  // writes 0 to mute.
  volume.autoPartner = kMute;
  volume.partnerManualValue = 0;
  return {
      Make(kOtherClass, FakeControlType::Menu, "Test Pattern", 0, 0, 0),
      Make(kString, FakeControlType::String, "String", 2, 4, 0),
      Make(kBitmask, FakeControlType::Bitmask, "Bitmask", 0, 0x0402010, 0),
      Make(kArray, FakeControlType::U8Array, "U8 Array", 0, 255, 0),
      menu,
      integerMenu,
      Make(kInteger64, FakeControlType::Integer64, "Integer 64 Bits", 0, 100, 0),
      Make(kButton, FakeControlType::Button, "Button", 0, 0, 0),
      Make(kBoolean, FakeControlType::Boolean, "Boolean", 0, 1, 1),
      readOnly,
      disabled,
      Make(cid::UserClass, FakeControlType::ControlClass, "User Controls", 0, 0, 0),
      Make(cid::Brightness, FakeControlType::Integer, "Brightness", 0, 255, 128),
      Make(cid::Hue, FakeControlType::Integer, "Hue", -128, 128, 0),
      autoGain,
      gain,
      Make(cid::HFlip, FakeControlType::Boolean, "Horizontal Flip", 0, 1, 0),
      Make(cid::VFlip, FakeControlType::Boolean, "Vertical Flip", 0, 1, 0),
      volume,
      Make(kMute, FakeControlType::Boolean, "Mute", 0, 1, 1),
      Make(cid::ExposureAutoPriority, FakeControlType::Boolean, "Exposure, Dynamic Framerate", 0, 1, 0),
  };
}

// One camera with the whole control table, on a backend that is already started when a test
// begins. The tests reach it as a client would, through a filter, and look behind the backend
// through the driver they share with it.
class V4l2ExtraControls : public testing::Test {
 protected:
  V4l2ExtraControls() {
    FakeNode node;
    node.name = "video0";
    node.driver = "vivid";
    node.card = "vivid";
    node.busInfo = "platform:vivid-000";
    node.controls = TestDriverControls();
    m_driver->AddNode(node);
    m_backend.Start();
  }

  // Binds the camera anew on each call and returns null when there is none. The filter is released
  // on return, so a test goes on with the controls while holding no filter itself.
  RefPtr<IExtraControls> Controls() {
    const RefPtr<IBaseFilter> filter = test_support::BindFirstCamera(m_backend);
    return filter ? filter->QueryExtraControls() : nullptr;
  }

  std::vector<ExtraControlInfo> List() {
    std::vector<ExtraControlInfo> list;
    EXPECT_EQ(Controls()->ListControls(list), StatusOk);
    return list;
  }

  static std::vector<std::uint32_t> Ids(const std::vector<ExtraControlInfo>& list) {
    std::vector<std::uint32_t> ids;
    for (const ExtraControlInfo& info : list) ids.push_back(info.id);
    return ids;
  }

  // Refers to the driver's own record, so a test can read what really arrived or make a control
  // fail. Neither pointer is checked: the node must still be plugged in and the id must be in the
  // table.
  FakeControl& Control(std::uint32_t id) { return *m_driver->Node("video0")->Control(id); }

  // Must stay declared before m_backend, which is built from it; members are initialised in the
  // order of their declaration.
  std::shared_ptr<FakeV4l2Driver> m_driver = std::make_shared<FakeV4l2Driver>();
  V4l2CameraBackend m_backend{m_driver};
};

TEST_F(V4l2ExtraControls, ListsTheUserAndCameraClassesBeyondTheCatalogueInIdOrder) {
  const std::vector<ExtraControlInfo> list = List();
  // Not listed: the catalogue's brightness, hue, gain and its automatic
  // mode, the mirror, the class heading, a disabled control, another class.
  const std::vector<std::uint32_t> expected = {
      kVolume, kMute,      cid::VFlip, kButton, kBoolean, kInteger64,  kMenu,
      kString, kBitmask,   kIntegerMenu, kArray, kReadOnly, cid::ExposureAutoPriority,
  };
  // Comparing the whole list checks the selection and the order together: of the 21 controls in
  // the table 13 remain, by rising id.
  EXPECT_EQ(Ids(list), expected);
  // Stops the test on a wrong count, so that the fallback to the first element in find never meets
  // an empty list.
  ASSERT_EQ(list.size(), expected.size());
  const auto find = [&](std::uint32_t id) -> const ExtraControlInfo& {
    for (const ExtraControlInfo& info : list) {
      if (info.id == id) return info;
    }
    return list.front();
  };
  EXPECT_EQ(find(kVolume).name, "Volume");
  EXPECT_EQ(find(kVolume).type, ExtraControlType::Integer);
  EXPECT_EQ(find(kVolume).maximum, 255);
  EXPECT_EQ(find(kVolume).value, 200);
  // Follows from mute being 1 in the table while volume needs it at 0. The value 200 is read all
  // the same.
  EXPECT_TRUE(find(kVolume).inactive) << "muted";
  EXPECT_EQ(find(kButton).type, ExtraControlType::Button);
  EXPECT_TRUE(find(kButton).writeOnly);
  EXPECT_FALSE(find(kButton).valueRead);
  EXPECT_EQ(find(kInteger64).type, ExtraControlType::Integer64);
  // A 64-bit control is listed with its type and name, but no value is read for it.
  EXPECT_FALSE(find(kInteger64).valueRead);
  EXPECT_EQ(find(kString).type, ExtraControlType::String);
  EXPECT_EQ(find(kBitmask).type, ExtraControlType::Bitmask);
  EXPECT_EQ(find(kArray).type, ExtraControlType::Compound);
  const ExtraControlInfo& menu = find(kMenu);
  ASSERT_EQ(menu.items.size(), 3U);
  // Items are packed while their index stays the driver's: the second item is menu index 3,
  // because index 2 does not exist. A position in the list must not be written as a value.
  EXPECT_EQ(menu.items[1].index, 3);
  EXPECT_EQ(menu.items[1].name, "Menu Item 3");
  EXPECT_EQ(menu.value, 3);
  const ExtraControlInfo& integerMenu = find(kIntegerMenu);
  ASSERT_EQ(integerMenu.items.size(), 3U);
  EXPECT_EQ(integerMenu.items[2].value, 8);
  EXPECT_TRUE(find(kReadOnly).readOnly);
  EXPECT_EQ(find(kReadOnly).value, 9);
  EXPECT_EQ(find(cid::ExposureAutoPriority).name, "Exposure, Dynamic Framerate");
}

TEST_F(V4l2ExtraControls, ADriverWithoutTheExtendedQueryListsAllButCompoundControls) {
  // Makes the driver refuse the extended query. Compared with the full list, only the string and
  // the array drop out.
  m_driver->Node("video0")->extendedQuery = false;
  const std::vector<ExtraControlInfo> list = List();
  const std::vector<std::uint32_t> expected = {
      kVolume, kMute, cid::VFlip, kButton, kBoolean, kInteger64, kMenu,
      kBitmask, kIntegerMenu, kReadOnly, cid::ExposureAutoPriority,
  };
  EXPECT_EQ(Ids(list), expected);
  // Counts over all calls recorded so far. One refusal has to be enough: asking again for each
  // control would raise the count.
  int extendedAsked = 0;
  for (const auto& call : m_driver->Calls()) {
    if (call.request == FakeRequest::QueryExtCtrl) ++extendedAsked;
  }
  EXPECT_EQ(extendedAsked, 1) << "asked once, then the plain query only";
}

TEST_F(V4l2ExtraControls, WritesAreCheckedBeforeTheyReachTheDriver) {
  RefPtr<IExtraControls> controls = Controls();
  // The rows run in order against one camera. Mute is written 0 first, so volume is active by the
  // time its rows come. A value out of range or in a menu's gap is an invalid argument, a
  // read-only control denies access even to a value in its range, and whatever this interface does
  // not write, listed or not, is not supported.
  const struct {
    std::uint32_t id;
    std::int32_t value;
    Status expected;
    bool written;
  } cases[] = {
      {kMute, 0, StatusOk, true},
      {kVolume, 255, StatusOk, true},
      {kVolume, 256, StatusInvalidArgument, false},
      {kMenu, 4, StatusOk, true},
      {kMenu, 2, StatusInvalidArgument, false},  // a gap in the menu
      {kMenu, 5, StatusInvalidArgument, false},
      {kIntegerMenu, 1, StatusOk, true},
      {kBoolean, 2, StatusInvalidArgument, false},
      {kButton, 1, StatusOk, true},
      {kReadOnly, 1, StatusAccessDenied, false},
      {kInteger64, 1, StatusNotSupported, false},
      {kString, 1, StatusNotSupported, false},
      {kBitmask, 1, StatusNotSupported, false},
      {cid::Brightness, 10, StatusNotSupported, false},  // the catalogue's
      {cid::HFlip, 1, StatusNotSupported, false},
      {kDisabled, 1, StatusNotSupported, false},
      {kOtherClass, 0, StatusNotSupported, false},
      {0x0098ffff, 0, StatusNotSupported, false},
  };
  for (const auto& c : cases) {
    // Forgets the earlier rows' calls, so that the count below belongs to this write alone.
    m_driver->ClearCalls();
    EXPECT_EQ(controls->SetValue(c.id, c.value), c.expected) << std::hex << c.id;
    const auto writes = m_driver->WrittenControls("video0");
    EXPECT_EQ(writes.size(), c.written ? 1U : 0U) << std::hex << c.id;
    // A failed EXPECT does not end the test, so the list is checked again before its first element
    // is read.
    if (c.written && !writes.empty()) {
      EXPECT_EQ(writes[0].first, c.id);
      EXPECT_EQ(writes[0].second, c.value);
    }
  }
  // The refused rows that followed, 2 and 5 for the menu and 256 for volume, must have left the
  // last accepted value in place.
  EXPECT_EQ(Control(kMenu).value, 4);
  EXPECT_EQ(Control(kVolume).value, 255);
}

TEST_F(V4l2ExtraControls, StateFollowsTheInactiveFlagAndAGoneCameraSaysSo) {
  RefPtr<IExtraControls> controls = Controls();
  ExtraControlState state;
  ASSERT_EQ(controls->GetState(kVolume, state), StatusOk);
  EXPECT_TRUE(state.inactive);
  EXPECT_TRUE(state.valueRead);
  EXPECT_EQ(state.value, 200);
  // Writing mute through the same object changes the state of volume, so the next GetState has to
  // ask the driver again and not repeat what it found before.
  ASSERT_EQ(controls->SetValue(kMute, 0), StatusOk);
  ASSERT_EQ(controls->GetState(kVolume, state), StatusOk);
  EXPECT_FALSE(state.inactive);
  ASSERT_EQ(controls->GetState(kButton, state), StatusOk);
  // A button has nothing to read, yet asking for its state succeeds; only valueRead tells. A
  // string, though listed, has no state at all.
  EXPECT_FALSE(state.valueRead);
  EXPECT_EQ(controls->GetState(kString, state), StatusNotSupported);

  // One control that fails with an I/O error fails the whole listing, so a caller does not take a
  // partial list for a full one.
  Control(kMenu).failWith = EIO;
  std::vector<ExtraControlInfo> list;
  EXPECT_EQ(controls->ListControls(list), StatusIoError);
  // The error set on the menu is still in place, but a missing camera has its own status, and all
  // three calls report it.
  m_driver->Unplug("video0");
  EXPECT_EQ(controls->ListControls(list), StatusDeviceGone);
  EXPECT_EQ(controls->GetState(kVolume, state), StatusDeviceGone);
  EXPECT_EQ(controls->SetValue(kVolume, 1), StatusDeviceGone);
}

}  // namespace
}  // namespace camera::v4l2
