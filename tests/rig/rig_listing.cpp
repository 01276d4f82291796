/*
 * Turns the text v4l2-ctl prints into values the checks can compare. ParseListing builds the
 * controls from a whole listing, and OtherControls picks from them those outside the catalogue;
 * ReadWithTool instead runs the tool itself for a single value. OtherControls returns pointers
 * into the vector it was given, so that vector must outlive the result and stay unchanged
 * meanwhile.
 */
#include "tests/rig/rig_listing.h"

#include <linux/videodev2.h>

#include <sstream>

#include "tests/rig/rig_check.h"

namespace rig {
namespace {

// What the catalogue's rows and the mirror stand for, written out here as
// the witness rather than taken from the code under test.
const std::set<std::uint32_t>& CatalogueIds() {
  // The automatic partners are in the set beside their value controls; without them
  // V4L2_CID_FOCUS_AUTO, for one, would count as another control of the camera.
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

bool IsListedClass(std::uint32_t id) {
  // The class sits in the upper bits of the id: 0x00980900 gives 0x00980000, the user class.
  const std::uint32_t controlClass = V4L2_CTRL_ID2CLASS(id);
  return controlClass == V4L2_CTRL_CLASS_USER || controlClass == V4L2_CTRL_CLASS_CAMERA;
}

}  // namespace

std::vector<PrintedControl> ParseListing(const std::string& output) {
  std::vector<PrintedControl> controls;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // A tabbed line is a menu item of the control pushed last; with no control yet it has no owner
    // and is skipped.
    if (!line.empty() && line[0] == '\t') {
      if (controls.empty()) continue;
      const std::size_t colon = line.find(": ");
      if (colon == std::string::npos) continue;
      PrintedItem item;
      // stoi stops at the colon, so "1: 50 Hz" after its tabs gives index 1 and text "50 Hz".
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
    // A control line reads key, 0x id, bracketed type; class headings and blank lines fail this
    // and are skipped. A successful read leaves a non-empty word, so front() is valid here.
    if (!(words >> control.key >> id >> type) || id.rfind("0x", 0) != 0 || type.front() != '(') {
      continue;
    }
    control.id = static_cast<std::uint32_t>(std::stoul(id, nullptr, 16));
    // For "(int)" the closing bracket is at 4, so three characters are taken from position 1:
    // "int".
    control.type = type.substr(1, type.find(')') - 1);
    const std::size_t colon = line.find(" : ", line.find(id));
    std::string rest = colon == std::string::npos ? "" : line.substr(colon + 3);
    // The flags are cut off before the pairs are read, because they are separated by a comma and a
    // blank: split at blanks, "flags=inactive, volatile" would put a "flags" entry among the
    // values and lose the second flag.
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
    // Words without an equals sign are passed over, so "value=1 (Menu Item 1)" leaves just value
    // "1".
    for (std::string pair; pairs >> pair;) {
      const std::size_t equals = pair.find('=');
      if (equals != std::string::npos) control.values[pair.substr(0, equals)] = pair.substr(equals + 1);
    }
    controls.push_back(control);
  }
  return controls;
}

std::string TypeWord(const std::string& printed) {
  for (const char* word : {"int", "bool", "menu", "intmenu", "button", "int64", "str", "bitmask"}) {
    if (printed == word) return printed;
  }
  return "compound";
}

// The value `v4l2-ctl --get-ctrl` reads, or a note of why none.
std::string ReadWithTool(const std::string& node, const std::string& key) {
  const CommandResult got = RunCommand("v4l2-ctl -d /dev/" + node + " --get-ctrl=" + key);
  const std::size_t colon = got.output.find(": ");
  // The note opens with a bracket, so it cannot equal a number the caller compares it with.
  if (got.status != 0 || colon == std::string::npos) return "(v4l2-ctl: " + got.output + ")";
  // A menu's value comes with its item: "1 (Menu Item 1)".
  std::string value = got.output.substr(colon + 2);
  // Cuts at the first blank or line break: "1 (Menu Item 1)" becomes "1". A text value holding
  // blanks would keep its first word alone.
  return value.substr(0, value.find_first_of(" \n"));
}

std::vector<const PrintedControl*> OtherControls(const std::vector<PrintedControl>& printed) {
  std::vector<const PrintedControl*> others;
  for (const PrintedControl& control : printed) {
    if (IsListedClass(control.id) && control.type != "ctrl_class" && CatalogueIds().count(control.id) == 0) {
      others.push_back(&control);
    }
  }
  return others;
}

// Takes the words TypeWord returns; "int64", "str", "bitmask" and "compound" are the ones it turns
// down.
bool IsShownTypeWord(const std::string& word) {
  return word == "int" || word == "bool" || word == "menu" || word == "intmenu" || word == "button";
}

}  // namespace rig
