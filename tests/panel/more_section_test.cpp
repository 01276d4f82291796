// The "More" section built into the shipped settings pane: each type in its
// form, in the driver's order below the title, user input handed on as
// writes, inactive rows disabled and enabled again.
#include "panel/more_section.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/text.h"
#include "skin/control.h"
#include "skin/control_registry.h"
#include "skin/controls/combo_box.h"
#include "skin/input.h"
#include "skin/layout_loader.h"

#ifndef VIVEDUZA_SOURCE_DIR
#error "VIVEDUZA_SOURCE_DIR must name the source tree"
#endif

namespace panel::test {
namespace {

using camera::ExtraControlInfo;
using camera::ExtraControlType;

// Tests MoreSection by itself, without a panel or a camera: the fixture loads the shipped layout,
// binds a section to its settings pane and collects in a vector what the section would write. This
// helper makes one control description, and EveryForm assembles ten of them, of which two types
// get no row. The tests pass such lists to Build, then raise events on the rows or hand in new
// state, and compare the rows and the collected writes. List positions and row numbers therefore
// differ after the first left-out control.
ExtraControlInfo Control(std::uint32_t id, ExtraControlType type, const char* name, std::int64_t minimum,
                         std::int64_t maximum, std::int32_t value) {
  ExtraControlInfo info;
  info.id = id;
  info.type = type;
  info.name = name;
  info.minimum = minimum;
  info.maximum = maximum;
  info.step = 1;
  info.value = value;
  info.valueRead = type != ExtraControlType::Button;
  return info;
}

// Every form, and types the pane cannot show among them.
std::vector<ExtraControlInfo> EveryForm() {
  ExtraControlInfo menu = Control(0x00980918, ExtraControlType::Menu, "Power Line Frequency", 0, 2, 1);
  menu.items = {{0, "Disabled", 0}, {1, "50 Hz", 0}, {2, "60 Hz", 0}};
  // The indices 1 and 3 leave a gap, so a menu index is not a list position: value 3 must select
  // position 1, and picking position 0 must write 1. The items have no names; their numbers, such
  // as 13, become the texts.
  ExtraControlInfo integerMenu = Control(0x0098f907, ExtraControlType::IntegerMenu, "Integer Menu", 1, 3, 3);
  integerMenu.items = {{1, "", 2}, {3, "", 13}};
  ExtraControlInfo readOnlyBool = Control(0x0098f911, ExtraControlType::Boolean, "Privacy", 0, 1, 1);
  readOnlyBool.readOnly = true;
  ExtraControlInfo readOnlyMenu = Control(0x0098f912, ExtraControlType::Menu, "Sensor Mode", 0, 1, 1);
  readOnlyMenu.readOnly = true;
  readOnlyMenu.items = {{0, "Day", 0}, {1, "Night", 0}};
  ExtraControlInfo readOnlyInteger = Control(0x0098f90c, ExtraControlType::Integer, "Read Only", 0, 255, 9);
  readOnlyInteger.readOnly = true;
  ExtraControlInfo inactive = Control(0x0098f905, ExtraControlType::Integer, "LED1 Frequency", 0, 255, 100);
  inactive.inactive = true;
  return {
      menu,
      Control(0x009a0903, ExtraControlType::Boolean, "Exposure, Dynamic Framerate", 0, 1, 0),
      Control(0x0098f903, ExtraControlType::Integer64, "Integer 64 Bits", 0, 9, 0),
      inactive,
      integerMenu,
      Control(0x0098f900, ExtraControlType::Button, "Reset Pan/Tilt", 0, 0, 0),
      Control(0x0098f905 + 1, ExtraControlType::String, "String", 0, 4, 0),
      readOnlyBool,
      readOnlyMenu,
      readOnlyInteger,
  };
}

// Holds the toolkit, the loaded layout and the section under test. Each test gets a fresh section
// with no rows until it calls Build.
class MoreSectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(skin::Tsi0InitCore());
    ASSERT_TRUE(skin::Tsi0InitEngine(fake.Services()));
    ASSERT_TRUE(skin::LayoutLoader(skin::ControlRegistry::BuiltIn())
                    .LoadFromFile(VIVEDUZA_SOURCE_DIR "/UI/WebcamSetting_Panel.aui", &layout));
    pane = skin::FindControl(layout.root.Get(), "scpn_setting");
    ASSERT_NE(pane, nullptr);
    section = std::make_unique<MoreSection>();
    // The first callback stands where the camera writer would be and keeps id and value in call
    // order. The second supplies the pane's own words for a boolean shown as text.
    section->Bind(
        pane, [this](std::uint32_t id, std::int32_t value) { writes.emplace_back(id, value); },
        [](int id) { return id == TextMoreOn ? std::u16string(u"On") : std::u16string(u"Off"); });
  }
  void TearDown() override {
    // Taken down in reverse order: the section works on controls owned by the layout, and the
    // layout was loaded under the running engine, so each goes before what it depends on.
    section.reset();
    layout.root.Reset();
    skin::Tsi0UninitEngine();
    skin::Tsi0UninitCore();
  }

  static skin::Control& Typed(skin::Object* object) {
    skin::Control* control = skin::As<skin::Control>(object);
    EXPECT_NE(control, nullptr);
    return *control;
  }
  static std::u16string Text(skin::Object* control) {
    // With no buffer GetText returns the length without the terminator; the buffer gets one unit
    // more for it, which resize then drops.
    const int length = skin::GetText(control, 0, nullptr);
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    skin::GetText(control, length + 1, text.data());
    text.resize(static_cast<std::size_t>(length));
    return text;
  }
  skin::Object* Named(const char* name) const { return skin::FindControl(pane, name); }
  static platform::Rect RectOf(skin::Object* control) {
    platform::Rect rect;
    skin::GetControlRect(control, &rect);
    return rect;
  }

  platform::fake::FakePlatform fake;
  skin::Layout layout;
  skin::Object* pane = nullptr;
  std::unique_ptr<MoreSection> section;
  std::vector<std::pair<std::uint32_t, std::int32_t>> writes;
};

TEST_F(MoreSectionTest, EachShownTypeGetsItsFormInTheDriversOrderBelowTheTitle) {
  section->Build(EveryForm());
  ASSERT_EQ(section->RowCount(), 8U) << "the 64-bit and string controls are left out";
  const struct {
    std::uint32_t id;
    skin::ControlType form;
    bool labelled;
    bool valueBox;
  } rows[] = {
      {0x00980918, skin::ControlType::ComboBox, true, false},
      {0x009a0903, skin::ControlType::CheckBox, false, false},
      {0x0098f905, skin::ControlType::Slider, true, true},
      {0x0098f907, skin::ControlType::ComboBox, true, false},
      {0x0098f900, skin::ControlType::Button, false, false},
      {0x0098f911, skin::ControlType::TextView, true, false},
      {0x0098f912, skin::ControlType::TextView, true, false},
      {0x0098f90c, skin::ControlType::TextView, true, false},
  };
  skin::Object* title = Named(MoreSection::kHeaderName);
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(Typed(title).Visible());
  const std::int32_t firstTop = RectOf(title).bottom + MoreSection::kFirstRowGap;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(section->RowId(i), rows[i].id);
    skin::Object* control = section->RowControl(i);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(Typed(control).Type(), rows[i].form);
    EXPECT_TRUE(Typed(control).Visible());
    // A row owns a band of kRowPitch, and its control may sit anywhere inside it, since the forms
    // need not share one top offset. Row 2, for instance, must start at or below firstTop + 2 *
    // kRowPitch and above firstTop + 3 * kRowPitch.
    EXPECT_GE(RectOf(control).top, firstTop + static_cast<std::int32_t>(i) * MoreSection::kRowPitch);
    EXPECT_LT(RectOf(control).top, firstTop + static_cast<std::int32_t>(i + 1) * MoreSection::kRowPitch);
    EXPECT_EQ(section->RowLabel(i) != nullptr, rows[i].labelled);
    EXPECT_EQ(section->RowValueBox(i) != nullptr, rows[i].valueBox);
  }
  EXPECT_EQ(Text(section->RowLabel(0)), u"Power Line Frequency");
  EXPECT_EQ(Typed(section->RowLabel(0)).HintText(), u"Power Line Frequency");
  EXPECT_EQ(Text(section->RowControl(1)), u"Exposure, Dynamic Framerate");
  auto* frequency = skin::As<skin::ComboBox>(section->RowControl(0));
  ASSERT_NE(frequency, nullptr);
  ASSERT_EQ(frequency->Count(), 3);
  EXPECT_EQ(*frequency->ItemText(2), u"60 Hz");
  EXPECT_EQ(frequency->Selection(), 1);
  auto* integerMenu = skin::As<skin::ComboBox>(section->RowControl(3));
  ASSERT_NE(integerMenu, nullptr);
  EXPECT_EQ(*integerMenu->ItemText(1), u"13");
  EXPECT_EQ(integerMenu->Selection(), 1);
  EXPECT_EQ(Text(section->RowControl(4)), u"Reset Pan/Tilt");
  // The driver's English texts keep their order in a mirrored window; our
  // own On and Off follow the window.
  EXPECT_TRUE(Typed(section->RowLabel(0)).Style().leftToRightText);
  EXPECT_TRUE(Typed(section->RowControl(0)).Style().leftToRightText);
  EXPECT_TRUE(Typed(section->RowControl(6)).Style().leftToRightText);
  EXPECT_FALSE(Typed(section->RowControl(5)).Style().leftToRightText);
  EXPECT_EQ(Text(section->RowControl(5)), u"On");
  EXPECT_EQ(Text(section->RowControl(6)), u"Night");
  EXPECT_EQ(Text(section->RowControl(7)), u"9");
  skin::SliderInfo info{};
  info.size = sizeof info;
  skin::GetSliderInfo(section->RowControl(2), &info);
  EXPECT_EQ(info.lowerBound, 0);
  EXPECT_EQ(info.extent, 255);
  EXPECT_EQ(skin::GetSliderPos(section->RowControl(2)), 100);
  EXPECT_EQ(Text(section->RowValueBox(2)), u"100");

  // After the sixteen rows in the pane's order, so that Tab reaches them last.
  const auto& children = Typed(pane).Children();
  std::size_t iris = 0, first = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (children[i]->Name() == "chck_Iris") iris = i;
    if (children[i].Get() == &Typed(section->RowControl(0))) first = i;
  }
  EXPECT_GT(first, iris);
  for (const MoreSection::Template& model : MoreSection::kTemplates) {
    if (std::string(model.name) != MoreSection::kHeaderName) {
      EXPECT_FALSE(Typed(Named(model.name)).Visible()) << model.name;
    }
  }
}

// Each event follows a change of the control's own state, as with real input, and the write must
// carry that state. A button has no value, so its click writes 1.
TEST_F(MoreSectionTest, UserInputBecomesWritesAndReadOnlyRowsTakeNone) {
  section->Build(EveryForm());
  section->ShowState(0x0098f905, {100, true, false});  // active now: it takes input
  skin::SetSliderPos(section->RowControl(2), 40);
  skin::RaiseEvent(&Typed(section->RowControl(2)), skin::EventSliderMoving, nullptr);
  skin::SetCheck(section->RowControl(1), 1);
  skin::RaiseEvent(&Typed(section->RowControl(1)), skin::EventClick, nullptr);
  skin::ComboSetSel(section->RowControl(0), 2);
  skin::RaiseEvent(&Typed(section->RowControl(0)), skin::EventSelChange, nullptr);
  skin::ComboSetSel(section->RowControl(3), 0);
  skin::RaiseEvent(&Typed(section->RowControl(3)), skin::EventSelChange, nullptr);
  skin::RaiseEvent(&Typed(section->RowControl(4)), skin::EventClick, nullptr);
  skin::RaiseEvent(&Typed(section->RowControl(7)), skin::EventClick, nullptr);
  // Codes a form does not take change nothing.
  skin::RaiseEvent(&Typed(section->RowControl(0)), skin::EventClick, nullptr);
  const std::vector<std::pair<std::uint32_t, std::int32_t>> expected = {
      {0x0098f905, 40}, {0x009a0903, 1}, {0x00980918, 2}, {0x0098f907, 1}, {0x0098f900, 1}};
  // Comparing the whole vector checks order and count too, so a stray write from the last two
  // events would fail here.
  EXPECT_EQ(writes, expected);
  // The number box follows the slider during the move itself; no new state was handed in after it.
  EXPECT_EQ(Text(section->RowValueBox(2)), u"40");
}

// A row takes input only when its control is active and the section is usable. The test turns each
// of the two conditions off in turn and checks that restoring one does not override the other.
TEST_F(MoreSectionTest, InactiveRowsAreDisabledUntilTheDriverSaysOtherwise) {
  section->Build(EveryForm());
  skin::Object* frequency = section->RowControl(2);
  EXPECT_EQ(skin::IsEnabled(frequency), 0);
  EXPECT_EQ(skin::IsEnabled(section->RowValueBox(2)), 0);
  EXPECT_EQ(skin::IsEnabled(section->RowLabel(2)), 1);
  // The event must stop at the disabled control: it returns 0 and the section's write callback
  // stays unused.
  EXPECT_EQ(skin::RaiseEvent(&Typed(frequency), skin::EventSliderChanged, nullptr), 0);
  EXPECT_TRUE(writes.empty()) << "a disabled control takes no input";

  section->ShowState(0x0098f905, {120, true, false});
  EXPECT_EQ(skin::IsEnabled(frequency), 1);
  EXPECT_EQ(skin::GetSliderPos(frequency), 120);
  EXPECT_EQ(Text(section->RowValueBox(2)), u"120");

  section->SetUsable(false);
  for (std::size_t i = 0; i < section->RowCount(); ++i) {
    if (Typed(section->RowControl(i)).Type() == skin::ControlType::TextView) continue;
    EXPECT_EQ(skin::IsEnabled(section->RowControl(i)), 0) << i;
  }
  std::vector<ExtraControlInfo> now = EveryForm();
  // Position 3 of the list is row 2, the slider, since the 64-bit control at position 2 has no
  // row.
  now[3].inactive = true;
  now[0].value = 0;
  // Show comes while the section is unusable. Its state must be kept and take effect with
  // SetUsable(true): row 0 is enabled with its new selection 0, while row 2 stays disabled because
  // its control is inactive.
  section->Show(now);
  section->SetUsable(true);
  EXPECT_EQ(skin::IsEnabled(section->RowControl(0)), 1);
  EXPECT_EQ(skin::ComboGetSel(section->RowControl(0)), 0);
  EXPECT_EQ(skin::IsEnabled(frequency), 0) << "inactive again";
}

// Build starts over each time: eight rows shrink to one, then to none, then grow back to eight
// before Clear removes them. Looking up more_0 and more_7 in the pane shows that the old controls
// are gone from it, not just from the section's own count.
TEST_F(MoreSectionTest, AnotherCameraReplacesTheRowsAndOneWithoutAnyHidesTheSection) {
  section->Build(EveryForm());
  ASSERT_NE(Named("more_7"), nullptr);
  // The same id as the earlier menu, now a boolean: the row's form must come from the new
  // description, as GetCheck confirms.
  section->Build({Control(0x00980918, ExtraControlType::Boolean, "Only One", 0, 1, 1)});
  EXPECT_EQ(section->RowCount(), 1U);
  EXPECT_EQ(Named("more_7"), nullptr);
  EXPECT_EQ(skin::GetCheck(section->RowControl(0)), 1);
  // The list is not empty, but its one type gets no row, so the title must go as well.
  section->Build({Control(0x0098f903, ExtraControlType::Integer64, "Integer 64 Bits", 0, 9, 0)});
  EXPECT_FALSE(section->IsShown());
  EXPECT_FALSE(Typed(Named(MoreSection::kHeaderName)).Visible());
  EXPECT_EQ(Named("more_0"), nullptr);
  section->Build(EveryForm());
  section->Clear();
  EXPECT_EQ(Named("more_0"), nullptr);
  EXPECT_FALSE(Typed(Named(MoreSection::kHeaderName)).Visible());
}

}  // namespace
}  // namespace panel::test
