// The camera's other controls against a real driver: what the program's
// camera code lists is what `v4l2-ctl --list-ctrls-menus` prints in the same
// boot (user and camera classes, without the catalogue's controls), and
// writes of every shown type are read back with `v4l2-ctl --get-ctrl`.
#include <linux/videodev2.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "camera/extra_controls.h"
#include "tests/rig/rig_camera.h"
#include "tests/rig/rig_check.h"
#include "tests/rig/rig_listing.h"

namespace rig {
namespace {

using namespace camera;

// Ids are compared as text so that a failed check shows them in hexadecimal. Two characters of
// prefix, eight digits and the terminator take 11 of the 16 bytes.
std::string Hex(std::uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", id);
  return text;
}

// Another value the control takes: the far end of an integer's range on
// its step, the other boolean, another listed item.
bool OtherValue(const ExtraControlInfo& control, std::int32_t& value) {
  switch (control.type) {
    case ExtraControlType::Integer: {
      // A step of zero or less counts as 1, which also avoids dividing by zero in the next line.
      const std::int64_t step = control.step > 0 ? control.step : 1;
      // The integer division drops what does not fill a whole step: 0..10 with step 3 gives 9, the
      // highest value on the step. The minimum is chosen unless the control is already there.
      const std::int64_t top = control.minimum + (control.maximum - control.minimum) / step * step;
      value = static_cast<std::int32_t>(control.value == control.minimum ? top : control.minimum);
      // False when the range holds a single value, so there is nothing else to write.
      return value != control.value;
    }
    case ExtraControlType::Boolean:
      value = control.value != 0 ? 0 : 1;
      return true;
    case ExtraControlType::Menu:
    case ExtraControlType::IntegerMenu:
      // Takes an index from the list because a menu may have gaps, so the current index plus one
      // need not exist. A menu with one item gives false.
      for (const ExtraMenuItem& item : control.items) {
        if (item.index != control.value) {
          value = item.index;
          return true;
        }
      }
      return false;
    default:
      return false;
  }
}

// The types `extra-controls:every-type` expects a driver to list (vivid does).
constexpr const char* kEveryType[] = {"int", "bool", "menu", "intmenu", "button", "int64", "str", "bitmask"};

// Compares names and order first, as two joined strings, and then pairs the controls by position.
// The tool's text is the reference throughout.
void CompareWithListing(const ListedCamera& camera, const std::vector<ExtraControlInfo>& listed,
                        const std::vector<PrintedControl>& printed, bool everyType) {
  const std::vector<const PrintedControl*> expected = OtherControls(printed);
  std::string want, got;
  for (const PrintedControl* control : expected) want += control->key + " ";
  for (const ExtraControlInfo& control : listed) got += ExtraControlKey(control.name) + " ";
  CheckEqual(got, want, camera.node + ": the other controls, in the driver's order");
  // The pairing below indexes `expected` by the places of `listed`, so it needs equal lengths. The
  // string check above has already reported the difference.
  if (expected.size() != listed.size()) return;

  std::set<std::string> types;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const ExtraControlInfo& mine = listed[i];
    const PrintedControl& tool = *expected[i];
    const std::string what = camera.node + " " + tool.key;
    CheckEqual(Hex(mine.id), Hex(tool.id), what + ": id");
    CheckEqual(ExtraControlTypeName(mine.type), TypeWord(tool.type), what + ": type");
    // Recorded before the skip below, so types the window does not show still count for the
    // every-type check.
    types.insert(TypeWord(tool.type));
    if (!IsShownType(mine.type)) continue;
    // Compares a field where the tool printed one and passes over it otherwise, since the tool
    // does not print the same fields for all types.
    const auto number = [&](const char* key, std::int64_t value) {
      const auto found = tool.values.find(key);
      if (found != tool.values.end()) {
        CheckEqual(std::to_string(value), found->second, what + ": " + key);
      }
    };
    // A button has no range or value to compare, but its flags are still checked below.
    if (mine.type != ExtraControlType::Button) {
      number("min", mine.minimum);
      number("max", mine.maximum);
      number("step", mine.step);
      number("default", mine.defaultValue);
      // A volatile value can change between the program's reading and the tool's, so it is left
      // out, as is a value the program could not read.
      if (tool.flags.count("volatile") == 0 && mine.valueRead) number("value", mine.value);
    }
    CheckEqual(mine.readOnly, tool.flags.count("read-only") != 0, what + ": read-only flag");
    CheckEqual(mine.writeOnly, tool.flags.count("write-only") != 0, what + ": write-only flag");
    CheckEqual(mine.inactive, tool.flags.count("inactive") != 0, what + ": inactive flag");
    std::string myItems, toolItems;
    for (const ExtraMenuItem& item : mine.items) {
      // An integer menu's items are numbers, so the value is compared there and the name
      // elsewhere. Each item becomes "index:text|", and a control without a menu compares two
      // empty strings.
      myItems += std::to_string(item.index) + ":" +
                 (mine.type == ExtraControlType::IntegerMenu ? std::to_string(item.value) : item.name) +
                 "|";
    }
    for (const PrintedItem& item : tool.items) {
      toolItems += std::to_string(item.index) + ":" + item.text + "|";
    }
    CheckEqual(myItems, toolItems, what + ": menu items");
  }
  std::string seen;
  for (const std::string& type : types) seen += type + " ";
  Note(camera.node + ": types listed: " + seen);
  if (everyType) {
    // These words are compared with the ones TypeWord gives for the tool's types, so the spelling
    // must be the same.
    for (const char* type : kEveryType) {
      Check(types.count(type) != 0, camera.node + ": lists a control of type " + type);
    }
  }
}

// Writes through the program's interface and reads back through a separate v4l2-ctl process, so a
// value the program merely remembered would not pass. The type is tested first, then read-only,
// then button, since those cases have no changed value to read back.
void WriteAndReadBack(const ListedCamera& camera, IExtraControls& controls,
                      const std::vector<ExtraControlInfo>& listed) {
  for (const ExtraControlInfo& control : listed) {
    const std::string key = ExtraControlKey(control.name);
    const std::string what = camera.node + " " + key;
    if (!IsShownType(control.type)) {
      CheckEqual(controls.SetValue(control.id, 0), StatusNotSupported,
                 what + ": a type the window cannot show is not written");
      continue;
    }
    if (control.readOnly) {
      // Offers the control the value it was listed with, so that a write which went through by
      // mistake would not move it.
      Check(Failed(controls.SetValue(control.id, control.value)), what + ": read-only is refused");
      continue;
    }
    if (control.type == ExtraControlType::Button) {
      CheckEqual(controls.SetValue(control.id, 1), StatusOk, what + ": pressed");
      continue;
    }
    std::int32_t value = 0;
    // OtherValue stands last because it fills `value`, which is used once all three tests have
    // passed. Inactive and unreadable controls are passed over without a check.
    if (control.inactive || !control.valueRead || !OtherValue(control, value)) continue;
    CheckEqual(controls.SetValue(control.id, value), StatusOk,
               what + ": " + std::to_string(value) + " is taken");
    CheckEqual(ReadWithTool(camera.node, key), std::to_string(value), what + ": v4l2-ctl reads it back");
    // Restores the listed value before the next control is tried, and the read after it confirms
    // that the driver has it again.
    CheckEqual(controls.SetValue(control.id, control.value), StatusOk, what + ": put back");
    CheckEqual(ReadWithTool(camera.node, key), std::to_string(control.value),
               what + ": v4l2-ctl reads the old value again");
  }
  // Tries one value past the top, for example 256 on a range of 0..255, on the first integer
  // control that can take part, and then stops. SetValue is given 32 bits, so a maximum of
  // 2147483647 is excluded: one more would not fit.
  for (const ExtraControlInfo& control : listed) {
    if (control.type != ExtraControlType::Integer || control.readOnly || control.inactive ||
        control.maximum >= 2147483647) {
      continue;
    }
    CheckEqual(controls.SetValue(control.id, static_cast<std::int32_t>(control.maximum + 1)),
               StatusInvalidArgument,
               camera.node + " " + ExtraControlKey(control.name) + ": past the range is refused");
    break;
  }
}

// extra-controls[:every-type]
void ExtraControls(const Options& options) {
  // The word is accepted at any place among the arguments. Without it, the types are noted but
  // none is required.
  const bool everyType = std::find(options.arguments.begin(), options.arguments.end(),
                                   "every-type") != options.arguments.end();
  const std::vector<ListedCamera> cameras = ListCameras();
  if (!Check(!cameras.empty(), "cameras are listed")) return;
  for (const ListedCamera& camera : cameras) {
    BoundCamera bound;
    // A failure on one camera moves on to the next, so the remaining cameras are still tested.
    if (!Check(bound.Bind(camera), camera.node + ": binds")) continue;
    RefPtr<IExtraControls> controls = bound.Filter()->QueryExtraControls();
    if (!Check(static_cast<bool>(controls), camera.node + ": has the other-controls interface")) {
      continue;
    }
    std::vector<ExtraControlInfo> listed;
    if (!CheckEqual(controls->ListControls(listed), StatusOk, camera.node + ": lists them")) continue;
    const CommandResult tool = RunCommand("v4l2-ctl -d /dev/" + camera.node + " --list-ctrls-menus");
    if (!CheckEqual(tool.status, 0, camera.node + ": v4l2-ctl lists the controls")) {
      Note(tool.output);
      continue;
    }
    // Runs before the writes, while both listings still describe the state in which they were
    // taken.
    CompareWithListing(camera, listed, ParseListing(tool.output), everyType);
    WriteAndReadBack(camera, *controls, listed);
  }
}

RIG_SUITE("extra-controls", ExtraControls);

}  // namespace
}  // namespace rig
