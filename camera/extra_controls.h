// The camera's own controls beyond the catalogue's sixteen properties,
// their automatic modes and the mirror: the driver's power-line frequency,
// dynamic frame rate, LED modes, buttons and menus, under the driver's ids
// and names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "camera/capture_device.h"

namespace camera {

enum class ExtraControlType : std::uint8_t {
  Integer,
  Boolean,
  Menu,         // items with names
  IntegerMenu,  // items with 64-bit values
  Button,       // a write is a press; nothing to read
  Integer64,
  String,
  Bitmask,
  Compound,  // arrays, areas and other payload types
};

// The types a 32-bit value and the setting pane can represent; the others
// are listed (for diagnostics) but never read, written or kept.
constexpr bool IsShownType(ExtraControlType type) {
  return type == ExtraControlType::Integer || type == ExtraControlType::Boolean ||
         type == ExtraControlType::Menu || type == ExtraControlType::IntegerMenu ||
         type == ExtraControlType::Button;
}

// A driver's names are at most 31 bytes; longer ones are cut to this.
inline constexpr std::size_t kExtraControlNameBytes = 31;
// Bounds on what one camera may list, so a broken driver stays cheap.
inline constexpr std::size_t kMaxExtraControls = 256;
inline constexpr std::size_t kMaxExtraMenuItems = 256;

struct ExtraMenuItem {
  std::int32_t index = 0;
  std::string name;         // a menu's item text
  std::int64_t value = 0;   // an integer menu's item value
};

struct ExtraControlInfo {
  std::uint32_t id = 0;
  std::string name;  // as the driver gives it (UTF-8, in practice ASCII)
  ExtraControlType type = ExtraControlType::Integer;
  std::int64_t minimum = 0;
  std::int64_t maximum = 0;
  std::int64_t step = 0;
  std::int64_t defaultValue = 0;
  bool readOnly = false;
  bool writeOnly = false;
  bool inactive = false;
  std::vector<ExtraMenuItem> items;  // menus: the entries the driver lists, in index order
  // The current value of a shown type that can be read; 0 otherwise.
  std::int32_t value = 0;
  bool valueRead = false;

  // The listed item of a menu with this index, or null.
  const ExtraMenuItem* FindItem(std::int32_t index) const;
};

// What may change while a control is shown.
struct ExtraControlState {
  std::int32_t value = 0;
  bool valueRead = false;  // false for write-only controls
  bool inactive = false;
};

class IExtraControls : public IUnknown {
 public:
  // Every control beyond the catalogue's, in the driver's order, with its
  // current value where its type is shown and it can be read.
  virtual Status ListControls(std::vector<ExtraControlInfo>& controls) = 0;
  // StatusNotSupported for a control the camera does not have (or whose
  // type is not shown).
  virtual Status GetState(std::uint32_t id, ExtraControlState& state) = 0;
  // A button takes any value as a press. Values outside the range, and
  // menu indexes the driver does not list, are refused with
  // StatusInvalidArgument.
  virtual Status SetValue(std::uint32_t id, std::int32_t value) = 0;
};

// The form `v4l2-ctl` prints a driver's control name in: lower case, each
// run of other characters between letters and digits one underscore
// ("Exposure, Dynamic Framerate" -> "exposure_dynamic_framerate").
std::string ExtraControlKey(std::string_view driverName);

// Why `value` cannot be written to `control`: StatusOk when it can.
// Integers must lie in the range, booleans be 0 or 1, menus name a listed
// item; read-only controls refuse everything.
Status CheckExtraValue(const ExtraControlInfo& control, std::int64_t value);

// The type's word as `v4l2-ctl` shows it ("int", "bool", "menu", "intmenu",
// "button", "int64", "str", "bitmask", "compound").
std::string_view ExtraControlTypeName(ExtraControlType type);

}  // namespace camera
