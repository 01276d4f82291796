/*
 * Works out, from a control's description alone, the key of its name, the word for its type and
 * whether a value may be written to it, with no call to the camera.
 */
#include "camera/extra_controls.h"

namespace camera {

RefPtr<IExtraControls> IBaseFilter::QueryExtraControls() { return nullptr; }

const ExtraMenuItem* ExtraControlInfo::FindItem(std::int32_t index) const {
  // Compares indexes instead of using them as positions, since a menu's indexes may have gaps. The
  // pointer leads into items and is good only while that vector is unchanged.
  for (const ExtraMenuItem& item : items) {
    if (item.index == index) return &item;
  }
  return nullptr;
}

std::string ExtraControlKey(std::string_view driverName) {
  std::string key;
  bool gap = false;
  // " LED1 Mode (%)" becomes "led1_mode": a separator only sets gap, and the underscore is written
  // when the next letter or digit comes. Bytes outside ASCII count as separators.
  for (const char c : driverName) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    const bool digit = c >= '0' && c <= '9';
    if (!lower && !upper && !digit) {
      // Leading separators are dropped, trailing ones never written.
      gap = !key.empty();
      continue;
    }
    if (gap) key += '_';
    gap = false;
    key += upper ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

Status CheckExtraValue(const ExtraControlInfo& control, std::int64_t value) {
  if (control.readOnly || !IsShownType(control.type)) return StatusNotSupported;
  switch (control.type) {
    case ExtraControlType::Button:
      return StatusOk;
    case ExtraControlType::Boolean:
      return value == 0 || value == 1 ? StatusOk : StatusInvalidArgument;
    case ExtraControlType::Menu:
    case ExtraControlType::IntegerMenu:
      if (value < control.minimum || value > control.maximum) return StatusInvalidArgument;
      // A menu with the range 0 to 3 that lists 0, 1 and 3 refuses 2 here, though it passed the
      // range check.
      return control.FindItem(static_cast<std::int32_t>(value)) != nullptr ? StatusOk
                                                                            : StatusInvalidArgument;
    // Only Integer gets this far, as IsShownType has turned the other types away; both ends of the
    // range are allowed.
    default:
      return value >= control.minimum && value <= control.maximum ? StatusOk
                                                                  : StatusInvalidArgument;
  }
}

std::string_view ExtraControlTypeName(ExtraControlType type) {
  switch (type) {
    case ExtraControlType::Integer:
      return "int";
    case ExtraControlType::Boolean:
      return "bool";
    case ExtraControlType::Menu:
      return "menu";
    case ExtraControlType::IntegerMenu:
      return "intmenu";
    case ExtraControlType::Button:
      return "button";
    case ExtraControlType::Integer64:
      return "int64";
    case ExtraControlType::String:
      return "str";
    case ExtraControlType::Bitmask:
      return "bitmask";
    case ExtraControlType::Compound:
      return "compound";
  }
  return "compound";
}

}  // namespace camera
