// What `v4l2-ctl --list-ctrls-menus` prints, read back for the checks of
// the camera's other controls, and the value `v4l2-ctl --get-ctrl` reads.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rig {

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
std::vector<PrintedControl> ParseListing(const std::string& output);
// Those the program lists as the camera's other controls: user and camera
// classes, no class heading, none of the catalogue's (written out in the
// listing's file as the witness).
std::vector<const PrintedControl*> OtherControls(const std::vector<PrintedControl>& printed);
// v4l2-ctl's type word as the program names it ("u8" and the like: "compound").
std::string TypeWord(const std::string& printed);
// Whether the window shows a control of that type.
bool IsShownTypeWord(const std::string& word);
// The value `v4l2-ctl --get-ctrl` reads (a menu's index), or a note why none.
std::string ReadWithTool(const std::string& node, const std::string& key);

}  // namespace rig
