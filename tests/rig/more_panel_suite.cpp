// The setting panel's More section over the real backend: its rows are the
// controls `v4l2-ctl --list-ctrls-menus` prints in the same boot (of the
// types the window shows, in the driver's order, each in its form), and a
// menu and a switch changed in the section are read back with v4l2-ctl.
#include <string>
#include <vector>

#include "camera/extra_controls.h"
#include "platform/text.h"
#include "skin/control.h"
#include "skin/controls/combo_box.h"
#include "skin/input.h"
#include "skin/toolkit.h"
#include "tests/rig/rig_camera.h"
#include "tests/rig/rig_check.h"
#include "tests/rig/rig_listing.h"
#include "tests/rig/rig_panel.h"

namespace rig {
namespace {

// Asks for the length first, then fetches with room for the terminator and cuts it off again:
// "Gain" reports 4, is read into 5 units and ends as 4.
std::string TextOf(skin::Object* control) {
  const int length = skin::GetText(control, 0, nullptr);
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  skin::GetText(control, length + 1, text.data());
  text.resize(static_cast<std::size_t>(length));
  return platform::Utf16ToUtf8(text);
}

// The control type a row must have for a listed control. Read-only is decided before the type, so
// a read-only int is expected as plain text and not as a slider. What is left after int, bool and
// button is expected as a combo box, which relies on the caller having dropped the types the
// window does not show.
skin::ControlType Form(const PrintedControl& control) {
  const bool readOnly = control.flags.count("read-only") != 0;
  const std::string word = TypeWord(control.type);
  if (readOnly) return skin::ControlType::TextView;
  if (word == "int") return skin::ControlType::Slider;
  if (word == "bool") return skin::ControlType::CheckBox;
  if (word == "button") return skin::ControlType::Button;
  return skin::ControlType::ComboBox;
}

// The name a row shows: its label's, or a switch's or button's own.
std::string RowName(const RigPanel& panel, std::size_t row) {
  const std::string base = "more_" + std::to_string(row);
  if (skin::Object* label = panel.Find((base + "_label").c_str())) return TextOf(label);
  return TextOf(panel.Find(base.c_str()));
}

void MorePanel(const Options& /*options*/) {
  RigPanel panel;
  if (!Check(panel.HasCamera(), "the panel shows a camera")) return;
  std::string node;
  // v4l2-ctl needs a node name while the panel knows only its device id, so the camera list
  // translates one into the other.
  for (const ListedCamera& camera : ListCameras()) {
    if (camera.deviceId == panel.DeviceId()) node = camera.node;
  }
  if (!Check(!node.empty(), "the panel's camera is listed", panel.DeviceId())) return;
  const CommandResult tool = RunCommand("v4l2-ctl -d /dev/" + node + " --list-ctrls-menus");
  if (!CheckEqual(tool.status, 0, node + ": v4l2-ctl lists the controls")) return;
  const std::vector<PrintedControl> printed = ParseListing(tool.output);
  std::vector<const PrintedControl*> shown;
  for (const PrintedControl* control : OtherControls(printed)) {
    if (IsShownTypeWord(TypeWord(control->type))) shown.push_back(control);
  }

  // Both sides become one string of keys, so a single comparison covers names, number and order.
  // Row names are turned into keys first, because the tool prints keys and the panel shows labels.
  std::string want, got;
  for (const PrintedControl* control : shown) want += control->key + " ";
  std::size_t rows = 0;
  // Rows are numbered from 0 without gaps; the first missing number ends the count.
  while (panel.Find(("more_" + std::to_string(rows)).c_str()) != nullptr) {
    got += camera::ExtraControlKey(RowName(panel, rows)) + " ";
    ++rows;
  }
  CheckEqual(got, want, node + ": the More section's rows are the driver's other controls it can show");
  const skin::Control* title = skin::As<skin::Control>(panel.Find("mcata"));
  Check(shown.empty() != (title != nullptr && title->Visible()),
        node + ": the section's title is shown exactly when it has rows");
  // From here on row N is paired with shown[N], which only holds when both have the same length.
  if (rows != shown.size()) return;

  const PrintedControl* menu = nullptr;
  const PrintedControl* toggle = nullptr;
  std::size_t menuRow = 0, toggleRow = 0;
  for (std::size_t row = 0; row < rows; ++row) {
    const PrintedControl& control = *shown[row];
    skin::Object* made = panel.Find(("more_" + std::to_string(row)).c_str());
    const skin::Control* typed = skin::As<skin::Control>(made);
    if (typed == nullptr) continue;
    CheckEqual(static_cast<long long>(typed->Type()), static_cast<long long>(Form(control)),
               node + " " + control.key + ": the form its type asks for");
    CheckEqual(typed->Enabled(), control.flags.count("inactive") == 0,
               node + " " + control.key + ": enabled unless inactive");
    if (const auto* combo = skin::As<skin::ComboBox>(made)) {
      std::string mine, theirs;
      for (const skin::ComboItem& item : combo->Items()) mine += platform::Utf16ToUtf8(item.text) + "|";
      for (const PrintedItem& item : control.items) theirs += item.text + "|";
      CheckEqual(mine, theirs, node + " " + control.key + ": the menu's items");
      // The first active menu with at least two items is taken, so that there is another item to
      // change to.
      if (menu == nullptr && control.flags.count("inactive") == 0 && control.items.size() > 1) {
        menu = &control;
        menuRow = row;
      }
    }
    // Likewise the first active switch; an inactive one is disabled in the panel.
    if (typed->Type() == skin::ControlType::CheckBox && toggle == nullptr &&
        control.flags.count("inactive") == 0) {
      toggle = &control;
      toggleRow = row;
    }
  }

  if (menu != nullptr) {
    skin::Object* combo = panel.Find(("more_" + std::to_string(menuRow)).c_str());
    const int before = skin::ComboGetSel(combo);
    // Any item but the current one will do: from 0 it goes to 1, from 2 it goes to 0.
    const int other = before == 0 ? 1 : 0;
    skin::ComboSetSel(combo, other);
    // The selection is set before the event is raised, so whoever handles the event finds the new
    // item already chosen.
    skin::RaiseEvent(skin::As<skin::Control>(combo), skin::EventSelChange, nullptr);
    panel.Settle();
    // The position in the list is not the driver's value, since a V4L2 menu may skip indices. The
    // expected number is therefore the index printed for that item.
    CheckEqual(ReadWithTool(node, menu->key), std::to_string(menu->items[static_cast<std::size_t>(other)].index),
               node + " " + menu->key + ": the item chosen in the section, read back with v4l2-ctl");
    // The same path back, so the camera is left with the item it had.
    skin::ComboSetSel(combo, before);
    skin::RaiseEvent(skin::As<skin::Control>(combo), skin::EventSelChange, nullptr);
    panel.Settle();
  }
  if (toggle != nullptr) {
    skin::Object* box = panel.Find(("more_" + std::to_string(toggleRow)).c_str());
    const int before = skin::GetCheck(box);
    skin::SetCheck(box, before != 0 ? 0 : 1);
    skin::RaiseEvent(skin::As<skin::Control>(box), skin::EventClick, nullptr);
    panel.Settle();
    // The expected value is the opposite of the state before: a box that was ticked must now read
    // 0.
    CheckEqual(ReadWithTool(node, toggle->key), before != 0 ? "0" : "1",
               node + " " + toggle->key + ": the switch ticked in the section, read back with v4l2-ctl");
    // Puts the switch back as it was found.
    skin::SetCheck(box, before);
    skin::RaiseEvent(skin::As<skin::Control>(box), skin::EventClick, nullptr);
    panel.Settle();
  }
}

}  // namespace

RIG_SUITE("panel-more", MorePanel);

}  // namespace rig
