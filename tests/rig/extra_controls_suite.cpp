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

namespace rig {
namespace {

using namespace camera;

// What the catalogue's rows and the mirror stand for, written out here as
// the witness rather than taken from the code under test.
const std::set<std::uint32_t>& CatalogueIds() {
  static const std::set<std::uint32_t> ids{
      V4L2_CID_BRIGHTNESS,          V4L2_CID_CONTRAST,
      V4L2_CID_HUE,                 V4L2_CID_HUE_AUTO,
      V4L2_CID_SATURATION,          V4L2_CID_SHARPNESS,
      V4L2_CID_GAMMA,               V4L2_CID_WHITE_BALANCE_TEMPERATURE,
      V4L2_CID_AUTO_WHITE_BALANCE,  V4L2_CID_BACKLIGHT_COMPENSATION,
      V4L2_CID_GAIN,                V4L2_CID_AUTOGAIN,
      V4L2_CID_PAN_ABSOLUTE,        V4L2_CID_TILT_ABSOLUTE,
      V4L2_CID_ZOOM_ABSOLUTE,       V4L2_CID_EXPOSURE_ABSOLUTE,
      V4L2_CID_EXPOSURE_AUTO,       V4L2_CID_IRIS_ABSOLUTE,
      V4L2_CID_FOCUS_ABSOLUTE,      V4L2_CID_FOCUS_AUTO,
      V4L2_CID_HFLIP,
  };
  return ids;
}

struct PrintedItem {
  int index = 0;
  std::string text;  // a menu's name, or an integer menu's decimal value
};

struct PrintedControl {
  std::string key;
  std::uint32_t id = 0;
  std::string type;  // "int", "menu", "u8", ...
  std::map<std::string, std::string> values;  // min, max, step, default, value
  std::set<std::string> flags;
  std::vector<PrintedItem> items;
};

// The controls `v4l2-ctl --list-ctrls-menus` prints, in its order.
std::vector<PrintedControl> ParseListing(const std::string& output) {
  std::vector<PrintedControl> controls;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] == '\t') {
      if (controls.empty()) continue;
      const std::size_t colon = line.find(": ");
      if (colon == std::string::npos) continue;
      PrintedItem item;
      item.index = std::stoi(line.substr(line.find_first_not_of('\t')));
      item.text = line.substr(colon + 2);
      // "5 (0x5)" for an integer menu: the decimal value.
      if (controls.back().type == "intmenu") item.text = item.text.substr(0, item.text.find(' '));
      controls.back().items.push_back(item);
      continue;
    }
    std::istringstream words(line);
    PrintedControl control;
    std::string id, type;
    if (!(words >> control.key >> id >> type) || id.rfind("0x", 0) != 0 || type.front() != '(') {
      continue;
    }
    control.id = static_cast<std::uint32_t>(std::stoul(id, nullptr, 16));
    control.type = type.substr(1, type.find(')') - 1);
    const std::size_t colon = line.find(" : ", line.find(id));
    std::string rest = colon == std::string::npos ? "" : line.substr(colon + 3);
    if (const std::size_t flags = rest.find("flags="); flags != std::string::npos) {
      std::string list = rest.substr(flags + 6);
      rest = rest.substr(0, flags);
      std::istringstream items(list);
      for (std::string flag; std::getline(items, flag, ',');) {
        flag.erase(0, flag.find_first_not_of(' '));
        control.flags.insert(flag);
      }
    }
    std::istringstream pairs(rest);
    for (std::string pair; pairs >> pair;) {
      const std::size_t equals = pair.find('=');
      if (equals != std::string::npos) control.values[pair.substr(0, equals)] = pair.substr(equals + 1);
    }
    controls.push_back(control);
  }
  return controls;
}

bool IsListedClass(std::uint32_t id) {
  const std::uint32_t controlClass = V4L2_CTRL_ID2CLASS(id);
  return controlClass == V4L2_CTRL_CLASS_USER || controlClass == V4L2_CTRL_CLASS_CAMERA;
}

std::string TypeWord(const std::string& printed) {
  for (const char* word : {"int", "bool", "menu", "intmenu", "button", "int64", "str", "bitmask"}) {
    if (printed == word) return printed;
  }
  return "compound";
}

std::string Hex(std::uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", id);
  return text;
}

// The value `v4l2-ctl --get-ctrl` reads, or a note of why none.
std::string ReadWithTool(const std::string& node, const std::string& key) {
  const CommandResult got = RunCommand("v4l2-ctl -d /dev/" + node + " --get-ctrl=" + key);
  const std::size_t colon = got.output.find(": ");
  if (got.status != 0 || colon == std::string::npos) return "(v4l2-ctl: " + got.output + ")";
  // A menu's value comes with its item: "1 (Menu Item 1)".
  std::string value = got.output.substr(colon + 2);
  return value.substr(0, value.find_first_of(" \n"));
}

// Another value the control takes: the far end of an integer's range on
// its step, the other boolean, another listed item.
bool OtherValue(const ExtraControlInfo& control, std::int32_t& value) {
  switch (control.type) {
    case ExtraControlType::Integer: {
      const std::int64_t step = control.step > 0 ? control.step : 1;
      const std::int64_t top = control.minimum + (control.maximum - control.minimum) / step * step;
      value = static_cast<std::int32_t>(control.value == control.minimum ? top : control.minimum);
      return value != control.value;
    }
    case ExtraControlType::Boolean:
      value = control.value != 0 ? 0 : 1;
      return true;
    case ExtraControlType::Menu:
    case ExtraControlType::IntegerMenu:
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

void CompareWithListing(const ListedCamera& camera, const std::vector<ExtraControlInfo>& listed,
                        const std::vector<PrintedControl>& printed, bool everyType) {
  std::vector<const PrintedControl*> expected;
  for (const PrintedControl& control : printed) {
    if (IsListedClass(control.id) && control.type != "ctrl_class" &&
        CatalogueIds().count(control.id) == 0) {
      expected.push_back(&control);
    }
  }
  std::string want, got;
  for (const PrintedControl* control : expected) want += control->key + " ";
  for (const ExtraControlInfo& control : listed) got += ExtraControlKey(control.name) + " ";
  CheckEqual(got, want, camera.node + ": the other controls, in the driver's order");
  if (expected.size() != listed.size()) return;

  std::set<std::string> types;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const ExtraControlInfo& mine = listed[i];
    const PrintedControl& tool = *expected[i];
    const std::string what = camera.node + " " + tool.key;
    CheckEqual(Hex(mine.id), Hex(tool.id), what + ": id");
    CheckEqual(ExtraControlTypeName(mine.type), TypeWord(tool.type), what + ": type");
    types.insert(TypeWord(tool.type));
    if (!IsShownType(mine.type)) continue;
    const auto number = [&](const char* key, std::int64_t value) {
      const auto found = tool.values.find(key);
      if (found != tool.values.end()) {
        CheckEqual(std::to_string(value), found->second, what + ": " + key);
      }
    };
    if (mine.type != ExtraControlType::Button) {
      number("min", mine.minimum);
      number("max", mine.maximum);
      number("step", mine.step);
      number("default", mine.defaultValue);
      if (tool.flags.count("volatile") == 0 && mine.valueRead) number("value", mine.value);
    }
    CheckEqual(mine.readOnly, tool.flags.count("read-only") != 0, what + ": read-only flag");
    CheckEqual(mine.writeOnly, tool.flags.count("write-only") != 0, what + ": write-only flag");
    CheckEqual(mine.inactive, tool.flags.count("inactive") != 0, what + ": inactive flag");
    std::string myItems, toolItems;
    for (const ExtraMenuItem& item : mine.items) {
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
    for (const char* type : kEveryType) {
      Check(types.count(type) != 0, camera.node + ": lists a control of type " + type);
    }
  }
}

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
      Check(Failed(controls.SetValue(control.id, control.value)), what + ": read-only is refused");
      continue;
    }
    if (control.type == ExtraControlType::Button) {
      CheckEqual(controls.SetValue(control.id, 1), StatusOk, what + ": pressed");
      continue;
    }
    std::int32_t value = 0;
    if (control.inactive || !control.valueRead || !OtherValue(control, value)) continue;
    CheckEqual(controls.SetValue(control.id, value), StatusOk,
               what + ": " + std::to_string(value) + " is taken");
    CheckEqual(ReadWithTool(camera.node, key), std::to_string(value), what + ": v4l2-ctl reads it back");
    CheckEqual(controls.SetValue(control.id, control.value), StatusOk, what + ": put back");
    CheckEqual(ReadWithTool(camera.node, key), std::to_string(control.value),
               what + ": v4l2-ctl reads the old value again");
  }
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
  const bool everyType = std::find(options.arguments.begin(), options.arguments.end(),
                                   "every-type") != options.arguments.end();
  const std::vector<ListedCamera> cameras = ListCameras();
  if (!Check(!cameras.empty(), "cameras are listed")) return;
  for (const ListedCamera& camera : cameras) {
    BoundCamera bound;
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
    CompareWithListing(camera, listed, ParseListing(tool.output), everyType);
    WriteAndReadBack(camera, *controls, listed);
  }
}

RIG_SUITE("extra-controls", ExtraControls);

}  // namespace
}  // namespace rig
