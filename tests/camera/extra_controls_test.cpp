// The camera's other controls: their command-line keys and value checks,
// the simulated camera's description of them and how it answers.
#include "camera/extra_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/sim/sim_backend.h"
#include "camera/sim/sim_description.h"
#include "tests/support/first_camera.h"

namespace camera {
namespace {

// Letters are lowered and digits kept; a run of other characters becomes one underscore, and none
// is left at either end. So the comma and space in "Exposure, Dynamic Framerate" give a single
// underscore, and "---" gives an empty key.
TEST(ExtraControlKey, IsTheNameAsV4l2CtlPrintsIt) {
  const struct {
    const char* name;
    const char* key;
  } cases[] = {
      {"Power Line Frequency", "power_line_frequency"},
      {"Exposure, Dynamic Framerate", "exposure_dynamic_framerate"},
      {"White Balance, Automatic", "white_balance_automatic"},
      {"U8 2x3x4x5 Array", "u8_2x3x4x5_array"},
      {"Integer 32 Bits", "integer_32_bits"},
      {"  LED1 Mode ", "led1_mode"},
      {"Gain (dB)!", "gain_db"},
      {"---", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtraControlKey(c.name), c.key) << c.name;
}

// Flags, items and the remaining fields keep their defaults; a test that needs them sets them on
// the result.
ExtraControlInfo Control(ExtraControlType type, std::int64_t minimum, std::int64_t maximum) {
  ExtraControlInfo info;
  info.type = type;
  info.minimum = minimum;
  info.maximum = maximum;
  return info;
}

// The type decides which rule applies. Integers and booleans are held against the range with both
// ends included, a menu against its listed items, and a button takes 1 although its range is 0 to
// 0. Read-only controls, 64-bit integers and strings are refused as not supported even though the
// value 1 lies inside their range.
TEST(CheckExtraValue, AcceptsWhatTheTypeAndRangeAllow) {
  ExtraControlInfo menu = Control(ExtraControlType::Menu, 1, 4);
  // Index 2 is left out on purpose, to tell a check of the items from a check of the range 1 to 4.
  menu.items = {{1, "One", 0}, {3, "Three", 0}, {4, "Four", 0}};
  ExtraControlInfo readOnly = Control(ExtraControlType::Integer, 0, 10);
  readOnly.readOnly = true;
  const struct {
    ExtraControlInfo control;
    std::int64_t value;
    Status expected;
  } cases[] = {
      {Control(ExtraControlType::Integer, -5, 5), -5, StatusOk},
      {Control(ExtraControlType::Integer, -5, 5), 5, StatusOk},
      {Control(ExtraControlType::Integer, -5, 5), 6, StatusInvalidArgument},
      {Control(ExtraControlType::Integer, -5, 5), -6, StatusInvalidArgument},
      {Control(ExtraControlType::Boolean, 0, 1), 1, StatusOk},
      {Control(ExtraControlType::Boolean, 0, 1), 2, StatusInvalidArgument},
      {menu, 3, StatusOk},
      {menu, 2, StatusInvalidArgument},  // inside the range, not listed
      {menu, 5, StatusInvalidArgument},
      {Control(ExtraControlType::Button, 0, 0), 1, StatusOk},
      {readOnly, 1, StatusNotSupported},
      {Control(ExtraControlType::Integer64, 0, 10), 1, StatusNotSupported},
      {Control(ExtraControlType::String, 0, 10), 1, StatusNotSupported},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckExtraValue(c.control, c.value), c.expected)
        << ExtraControlTypeName(c.control.type) << " " << c.value;
  }
}

namespace sim_controls {

using sim::SimCameraBackend;
using sim::SimControl;
using sim::SimDescription;
using sim::SimWrite;

// Every type, an inactive control, a read-only one, a dependent one.
constexpr const char* kDescription = R"(device
friendly Every Control
display @device:pnp:\\?\usb#vid_0001&pid_0002&mi_00#every#{c}\global
control 0x00980918 menu default 1 name Power Line Frequency
item 0 Disabled
item 1 50 Hz
item 2 60 Hz
control 0x009a0903 bool default 0 name Exposure, Dynamic Framerate
control 0x0098f904 menu min 0 max 3 default 0 name LED1 Mode
item 0 Off
item 1 On
item 3 Blink
control 0x0098f905 int min 0 max 255 step 5 default 100 inactive-unless 0x0098f904:3 name LED1 Frequency
control 0x0098f907 intmenu default 4 name Integer Menu
item 2 2
item 4 5
item 6 13
control 0x0098f900 button name Reset Pan/Tilt
control 0x0098f90c int min 0 max 255 default 7 readonly name Read Only Value
control 0x0098f90d int min 0 max 10 inactive name Always Inactive
control 0x0098f903 int64 min -9223372036854775808 max 9223372036854775807 name Integer 64 Bits
control 0x0098f906 str min 2 max 4 name String
control 0x0098f90a compound name U8 Array
)";

// Starts a simulated backend with the one device of kDescription. The tests act through the
// IExtraControls interface, as a program would, and then look at the backend's own state and list
// of writes to see what really happened.
class SimExtraControls : public testing::Test {
 protected:
  SimExtraControls() : m_backend(Parse(), nullptr, "") { m_backend.Start(); }

  // Static because it runs in the constructor's initializer list, before m_backend exists. It uses
  // EXPECT_TRUE because googletest's ASSERT macros return without a value and so do not compile in
  // a function that returns one.
  static SimDescription Parse() {
    SimDescription description;
    std::string error;
    EXPECT_TRUE(sim::ParseSimDescription(kDescription, description, &error)) << error;
    return description;
  }

  // The filter is released when this returns, so the interface handed out has to work without the
  // caller holding the filter. A null result means that no camera could be bound.
  RefPtr<IExtraControls> Controls() {
    const RefPtr<IBaseFilter> filter = test_support::BindFirstCamera(m_backend);
    return filter ? filter->QueryExtraControls() : nullptr;
  }

  // The id must be one of those in kDescription, since the pointer from FindControl is used
  // unchecked.
  const SimControl& State(std::uint32_t id) { return *m_backend.State().devices[0].FindControl(id); }

  SimCameraBackend m_backend;
};

// Positions in the list follow the order of the control lines in kDescription, so a control
// inserted there shifts the indexes used here and changes the count of 11.
TEST_F(SimExtraControls, ListsEveryControlInItsOrderWithItsValue) {
  RefPtr<IExtraControls> controls = Controls();
  ASSERT_TRUE(controls);
  std::vector<ExtraControlInfo> list;
  ASSERT_EQ(controls->ListControls(list), StatusOk);
  ASSERT_EQ(list.size(), 11U);
  EXPECT_EQ(list[0].name, "Power Line Frequency");
  EXPECT_EQ(list[0].type, ExtraControlType::Menu);
  EXPECT_EQ(list[0].minimum, 0);  // a menu without min and max spans its items
  EXPECT_EQ(list[0].maximum, 2);
  ASSERT_EQ(list[0].items.size(), 3U);
  EXPECT_EQ(list[0].items[1].name, "50 Hz");
  EXPECT_TRUE(list[0].valueRead);
  EXPECT_EQ(list[0].value, 1);
  EXPECT_EQ(list[1].type, ExtraControlType::Boolean);
  // The description gives no maximum for this one; a boolean gets 0 to 1 from its type.
  EXPECT_EQ(list[1].maximum, 1);
  EXPECT_EQ(list[3].name, "LED1 Frequency");
  // LED1 Frequency is active while control 0x0098f904 has the value 3, and that control starts at
  // 0.
  EXPECT_TRUE(list[3].inactive) << "LED1 Mode is not at Blink";
  // Here 2 is the position in the vector. The item there has the index 6 and stands for the number
  // 13.
  EXPECT_EQ(list[4].items[2].value, 13);
  EXPECT_EQ(list[5].type, ExtraControlType::Button);
  EXPECT_TRUE(list[5].writeOnly);
  // A button has no value to read, and the 64-bit control below is listed without one. A read-only
  // control, in contrast, does report its value.
  EXPECT_FALSE(list[5].valueRead);
  EXPECT_TRUE(list[6].readOnly);
  EXPECT_EQ(list[6].value, 7);
  EXPECT_TRUE(list[7].inactive);
  EXPECT_EQ(list[8].type, ExtraControlType::Integer64);
  EXPECT_FALSE(list[8].valueRead);
  EXPECT_EQ(list[9].type, ExtraControlType::String);
  EXPECT_EQ(list[10].type, ExtraControlType::Compound);
}

// For menus the value written is an item's index: 6 is accepted for Integer Menu because an item 6
// exists, and its number 13 plays no part. The read-only control answers StatusAccessDenied here,
// while CheckExtraValue gives StatusNotSupported for a read-only control. An id that the device
// does not have counts as not supported.
TEST_F(SimExtraControls, WritesAreCheckedAppliedAndRecorded) {
  RefPtr<IExtraControls> controls = Controls();
  const struct {
    std::uint32_t id;
    std::int32_t value;
    Status expected;
  } cases[] = {
      {0x00980918, 2, StatusOk},
      {0x00980918, 3, StatusInvalidArgument},
      {0x0098f904, 2, StatusInvalidArgument},  // a gap in the menu
      {0x009a0903, 1, StatusOk},
      {0x009a0903, 2, StatusInvalidArgument},
      {0x0098f905, 256, StatusInvalidArgument},
      {0x0098f907, 6, StatusOk},
      {0x0098f90c, 1, StatusAccessDenied},
      {0x0098f903, 1, StatusNotSupported},
      {0x0098f906, 1, StatusNotSupported},
      {0x12345678, 1, StatusNotSupported},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(controls->SetValue(c.id, c.value), c.expected) << std::hex << c.id;
  }
  // Refused writes leave the value alone: the frequency is still 2 after the attempt to set 3, and
  // LED1 Frequency is still at its default of 100 after 256.
  EXPECT_EQ(State(0x00980918).value, 2);
  EXPECT_EQ(State(0x009a0903).value, 1);
  EXPECT_EQ(State(0x0098f907).value, 6);
  EXPECT_EQ(State(0x0098f905).value, 100);
  // Refused writes are recorded as well, so the count equals the number of cases. This is an
  // ASSERT because the lines below index into the list.
  ASSERT_EQ(m_backend.Writes().size(), std::size(cases));
  EXPECT_EQ(m_backend.Writes()[1].kind, SimWrite::Kind::Control);
  // Entry 1 is the second case, the refused 3 for the power line frequency; it keeps its id and
  // its status.
  EXPECT_EQ(m_backend.Writes()[1].control, 0x00980918U);
  EXPECT_EQ(m_backend.Writes()[1].status, StatusInvalidArgument);
  EXPECT_EQ(m_backend.State().devices[0].writes, std::size(cases));
}

TEST_F(SimExtraControls, AButtonCountsPressesAndADependentControlFollowsItsMode) {
  RefPtr<IExtraControls> controls = Controls();
  // The value sent to a button does not matter: 0 and 1 both count as a press.
  EXPECT_EQ(controls->SetValue(0x0098f900, 0), StatusOk);
  EXPECT_EQ(controls->SetValue(0x0098f900, 1), StatusOk);
  EXPECT_EQ(State(0x0098f900).presses, 2U);
  ExtraControlState state;
  ASSERT_EQ(controls->GetState(0x0098f900, state), StatusOk);
  EXPECT_FALSE(state.valueRead);

  // An inactive control can still be read. Its flag follows the mode control at once in both
  // directions, without a new ListControls call: mode 3 makes it active and mode 0 makes it
  // inactive again.
  ASSERT_EQ(controls->GetState(0x0098f905, state), StatusOk);
  EXPECT_TRUE(state.inactive);
  EXPECT_EQ(state.value, 100);
  ASSERT_EQ(controls->SetValue(0x0098f904, 3), StatusOk);
  ASSERT_EQ(controls->GetState(0x0098f905, state), StatusOk);
  EXPECT_FALSE(state.inactive);
  ASSERT_EQ(controls->SetValue(0x0098f904, 0), StatusOk);
  ASSERT_EQ(controls->GetState(0x0098f905, state), StatusOk);
  EXPECT_TRUE(state.inactive);
  // ListControls shows the 64-bit control, but its state cannot be asked for on its own.
  EXPECT_EQ(controls->GetState(0x0098f903, state), StatusNotSupported);
}

// The interface is fetched before the unplugging, since the point is how a handle already held
// behaves afterwards. The failed write is still recorded, with the status it got.
TEST_F(SimExtraControls, AnUnpluggedCameraAnswersDeviceGone) {
  RefPtr<IExtraControls> controls = Controls();
  m_backend.Unplug(0);
  std::vector<ExtraControlInfo> list;
  ExtraControlState state;
  EXPECT_EQ(controls->ListControls(list), StatusDeviceGone);
  EXPECT_EQ(controls->GetState(0x00980918, state), StatusDeviceGone);
  EXPECT_EQ(controls->SetValue(0x00980918, 0), StatusDeviceGone);
  EXPECT_EQ(m_backend.Writes().back().status, StatusDeviceGone);
}

TEST(SimControlDescription, StateWithControlsParsesBackTheSame) {
  SimDescription description;
  std::string error;
  ASSERT_TRUE(sim::ParseSimDescription(kDescription, description, &error)) << error;
  // Value, presses and failSet are moved away from what kDescription gives, so that the round trip
  // has to carry state and not just the declaration.
  SimControl& frequency = *description.devices[0].FindControl(0x00980918);
  frequency.value = 2;
  description.devices[0].FindControl(0x0098f900)->presses = 3;
  description.devices[0].FindControl(0x0098f905)->failSet = true;
  const std::string text = sim::FormatSimDescription(description);
  SimDescription parsed;
  ASSERT_TRUE(sim::ParseSimDescription(text, parsed, &error)) << error << "\n" << text;
  // Equal texts alone would not reveal a field that the formatter leaves out, because it would be
  // absent from both. The checks below therefore look at the parsed fields themselves.
  EXPECT_EQ(sim::FormatSimDescription(parsed), text);
  const SimControl& back = *parsed.devices[0].FindControl(0x00980918);
  EXPECT_EQ(back.value, 2);
  EXPECT_EQ(back.items.size(), 3U);
  EXPECT_EQ(parsed.devices[0].FindControl(0x0098f900)->presses, 3U);
  EXPECT_TRUE(parsed.devices[0].FindControl(0x0098f905)->failSet);
  EXPECT_EQ(parsed.devices[0].FindControl(0x0098f905)->inactiveUnless, 0x0098f904U);
}

TEST(SimControlDescription, TheBuiltInWebcamHasPowerLineFrequencyAndDynamicFramerate) {
  const SimDescription description = sim::DefaultSimDescription();
  // The webcam is the fourth device of the built-in description; adding a device before it means
  // changing this index.
  const sim::SimDevice& webcam = description.devices[3];
  const SimControl* frequency = webcam.FindControl(0x00980918);
  // FindControl gives null for an id the device lacks, so the test must stop here before using the
  // pointer.
  ASSERT_NE(frequency, nullptr);
  EXPECT_EQ(ExtraControlKey(frequency->name), "power_line_frequency");
  EXPECT_EQ(frequency->type, ExtraControlType::Menu);
  ASSERT_EQ(frequency->items.size(), 3U);
  EXPECT_EQ(frequency->items[2].name, "60 Hz");
  const SimControl* framerate = webcam.FindControl(0x009a0903);
  ASSERT_NE(framerate, nullptr);
  EXPECT_EQ(ExtraControlKey(framerate->name), "exposure_dynamic_framerate");
  EXPECT_EQ(framerate->type, ExtraControlType::Boolean);
}

TEST(SimControlDescription, BadControlsAreRejectedWithTheirLine) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"device\ncontrol name X\n",
       "line 2: a control needs its id (a number from 1 with neither of the top two bits)"},
      {"device\ncontrol 0x80000001 int name X\n",
       "line 2: a control needs its id (a number from 1 with neither of the top two bits)"},
      {"device\ncontrol 7 float name X\n", "line 2: unknown control type 'float'"},
      {"device\ncontrol 7 int min 1\n", "line 2: a control needs a 'name' (the rest of the line)"},
      {"device\ncontrol 7 int name\n", "line 2: the name is missing"},
      {"device\ncontrol 7 int name " + std::string(32, 'n') + "\n",
       "line 2: a control name has at most 31 bytes"},
      {"device\ncontrol 7 int colour 3 name X\n", "line 2: unknown control attribute 'colour'"},
      {"device\ncontrol 7 int min x name X\n", "line 2: bad value for 'min'"},
      {"device\ncontrol 7 int name X\ncontrol 7 bool name Y\n", "line 3: control id given twice"},
      {"device\ncontrol 7 int min 5 max 1 default 5 name X\n", "line 2: min is above max"},
      {"device\ncontrol 7 int max 9 default 10 name X\n",
       "line 2: the value and the default must lie in the range"},
      {"device\ncontrol 7 int max 9 value -1 name X\n",
       "line 2: the value and the default must lie in the range"},
      {"device\ncontrol 7 int max 9999999999 name X\n", "line 2: the range of this type must fit 32 bits"},
      {"device\ncontrol 7 menu name X\n", "line 2: a menu needs at least one 'item'"},
      {"device\ncontrol 7 menu default 1 name X\nitem 0 A\nitem 2 C\n",
       "line 2: the value and the default of a menu must be items of it"},
      {"device\ncontrol 7 menu name X\nitem 1 A\nitem 1 B\n", "line 4: items go in rising index order"},
      {"device\ncontrol 7 intmenu name X\nitem 0 five\n", "line 3: an integer menu's item is a number"},
      {"device\ncontrol 7 menu name X\nitem 0\n", "line 3: an item needs its text or value"},
      {"device\ncontrol 7 menu name X\nitem -1 A\n", "line 3: an item needs its index (0 or more)"},
      {"device\ncontrol 7 int name X\nitem 0 A\n", "line 3: 'item' follows the menu control it belongs to"},
      {"device\nitem 0 A\n", "line 2: 'item' follows the menu control it belongs to"},
      {"device\ncontrol 7 int inactive-unless 8:1 name X\n",
       "line 2: 'inactive-unless' names no other control of the device"},
      {"device\ncontrol 7 int inactive-unless 8 name X\n", "line 2: bad value for 'inactive-unless'"},
      {"device\ncontrol 7 int fail often name X\n", "line 2: bad value for 'fail'"},
  };
  // Description and error are new for each case, so a message left by one case cannot satisfy the
  // next.
  for (const auto& c : cases) {
    SimDescription description;
    std::string error;
    EXPECT_FALSE(sim::ParseSimDescription(c.text, description, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(SimControlDescription, LimitsBoundControlsAndItems) {
  std::string controls = "device\n";
  for (std::size_t i = 1; i <= sim::kMaxSimControls + 1; ++i) {
    controls += "control " + std::to_string(i) + " bool name C\n";
  }
  SimDescription description;
  std::string error;
  EXPECT_FALSE(sim::ParseSimDescription(controls, description, &error));
  EXPECT_EQ(error, "line " + std::to_string(sim::kMaxSimControls + 2) + ": too many controls");
  std::string items = "device\ncontrol 1 menu name M\n";
  // Items count from 0 and follow two lines, so item i stands on line i + 3. The loop includes i =
  // kMaxSimMenuItems, which is the first item too many and gives the line kMaxSimMenuItems + 3.
  for (std::size_t i = 0; i <= sim::kMaxSimMenuItems; ++i) {
    items += "item " + std::to_string(i) + " I\n";
  }
  EXPECT_FALSE(sim::ParseSimDescription(items, description, &error));
  EXPECT_EQ(error, "line " + std::to_string(sim::kMaxSimMenuItems + 3) + ": too many items");
}

}  // namespace sim_controls
}  // namespace
}  // namespace camera
