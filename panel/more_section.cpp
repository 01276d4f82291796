/*
 * Shows a camera's extra controls as rows of widgets in a pane and turns the user's actions on
 * them into writes. Bind supplies the pane, its templates and the callbacks, and must come before
 * Build, which makes the rows. Show and ShowState refresh those rows in place, while Matches tells
 * whether they still fit a list of controls. Each entry of m_rows holds its widgets and a copy of
 * the control's info, kept up to date by refreshes and user events alike. An event is traced from
 * its widget to the row, and the new value goes to m_write.
 */
#include "panel/more_section.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "platform/text.h"

namespace panel {
namespace {

// The longest 64-bit number takes 20 characters with its sign, so the buffer is always large
// enough. Digits and sign are ASCII, so each char widens to one UTF-16 unit.
std::u16string Decimal(std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::u16string(digits, result.ptr);
}

// maximum - minimum without overflow, for a control over the whole 32-bit range.
std::int32_t Extent(std::int64_t minimum, std::int64_t maximum) {
  // From -2147483648 to 2147483647 the difference is 4294967295, which is cut to 2147483647. A
  // maximum below the minimum gives 0.
  const std::int64_t extent = maximum - minimum;
  if (extent < 0) return 0;
  return static_cast<std::int32_t>(std::min<std::int64_t>(extent, std::numeric_limits<std::int32_t>::max()));
}

// Limits outside 32 bits stop at the nearest end: 3000000000 becomes 2147483647.
std::int32_t Clamp32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The items of an integer menu are numbers, so their value is the text; those of other menus have
// a name in UTF-8.
std::u16string ItemText(const camera::ExtraControlInfo& info, const camera::ExtraMenuItem& item) {
  if (info.type == camera::ExtraControlType::IntegerMenu) return Decimal(item.value);
  return platform::Utf8ToUtf16(item.name);
}

// A menu's indexes may have gaps, so an index is not a place in the combo box. With items of index
// 1 and 3, index 3 is at position 1 and index 2 gives -1.
int ItemPosition(const camera::ExtraControlInfo& info, std::int32_t index) {
  for (std::size_t i = 0; i < info.items.size(); ++i) {
    if (info.items[i].index == index) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

MoreSection::~MoreSection() {
  Clear();
  if (m_pane != nullptr) skin::Tsi0Release(m_pane);
}

// Clear comes first, while m_pane and m_templates are still the old ones, so the rows leave the
// old pane and its header is hidden. A null pane unbinds: the templates become null and Build
// makes no rows.
void MoreSection::Bind(skin::Object* pane, WriteControl write, UiString uiString) {
  Clear();
  if (m_pane != nullptr) skin::Tsi0Release(m_pane);
  m_pane = pane;
  if (m_pane != nullptr) skin::Tsi0Retain(m_pane);
  m_write = std::move(write);
  m_uiString = std::move(uiString);
  for (std::size_t i = 0; i < kTemplates.size(); ++i) {
    m_templates[i] = pane != nullptr ? skin::FindControl(pane, kTemplates[i].name) : nullptr;
  }
  // The templates give looks and places only; they are never shown.
  for (skin::Object* model : m_templates) skin::SetVisible(model, 0);
}

// Null when the layout lacks the template or the widget cannot be created. Otherwise the caller
// owns the reference returned, which Clear releases for kept rows and Build for a row it leaves
// out.
skin::Object* MoreSection::MakeControl(int objectClass, TemplateIndex look, std::int32_t top,
                                       const std::string& name) {
  skin::Object* model = m_templates[look];
  if (model == nullptr) return nullptr;
  skin::Object* control = skin::Tsi0CreateObj(objectClass);
  if (control == nullptr) return nullptr;
  skin::SetControlName(control, name.c_str());
  skin::CopyControlStyle(control, model);
  // Templates stand in a row at the top of the pane; each row is that
  // place moved down.
  platform::Rect rect;
  skin::GetControlRect(model, &rect);
  // `top` is an offset, not a position: a template from 4 to 24 with an offset of 30 gives a
  // widget from 34 to 54.
  rect.top += top;
  rect.bottom += top;
  skin::SetControlRect(control, rect);
  skin::SetParentControl(control, m_pane, -1);
  return control;
}

// Starts from nothing on each call, so widgets from an earlier Build are gone afterwards. The
// header is required because its lower edge places the first row.
void MoreSection::Build(const std::vector<camera::ExtraControlInfo>& controls) {
  Clear();
  skin::Object* header = m_templates[Header];
  if (m_pane == nullptr || header == nullptr) return;
  platform::Rect title;
  skin::GetControlRect(header, &title);
  // Grows by kRowPitch only after a row is kept, so controls passed over leave no hole.
  std::int32_t top = title.bottom + kFirstRowGap;
  for (const camera::ExtraControlInfo& info : controls) {
    if (!camera::IsShownType(info.type)) continue;
    Row row;
    row.info = info;
    // Numbered by rows kept, so the name agrees with the row's index: "more_0", with
    // "more_0_label" and "more_0_value" beside it.
    const std::string base = "more_" + std::to_string(m_rows.size());
    const std::u16string name = platform::Utf8ToUtf16(info.name);
    // A check box or button carries the name as its own text. A read-only one becomes a plain text
    // of its value, so it needs the label too.
    const bool labelled = info.readOnly || (info.type != camera::ExtraControlType::Boolean &&
                                            info.type != camera::ExtraControlType::Button);
    if (labelled) {
      row.label = MakeControl(skin::TextObjectClass, Label, top, base + "_label");
      skin::SetText(row.label, name.c_str());
      // A long driver name is cut in its column; the hint shows all of it.
      skin::SetHintText(row.label, name.c_str());
      skin::EnableHint(row.label, 1);
    }
    if (info.readOnly) {
      row.control = MakeControl(skin::TextObjectClass, Text, top, base);
    } else {
      switch (info.type) {
        case camera::ExtraControlType::Integer: {
          row.control = MakeControl(skin::SliderObjectClass, SliderTemplate, top, base);
          row.valueBox = MakeControl(skin::EditObjectClass, ValueTemplate, top, base + "_value");
          // The box only displays the number; the slider is what changes it.
          skin::SetReadOnly(row.valueBox, 1);
          skin::SliderInfo slider{};
          slider.size = sizeof slider;
          // Read first so that the fields not set below keep their present values when the whole
          // structure is written back.
          skin::GetSliderInfo(row.control, &slider);
          slider.lowerBound = Clamp32(info.minimum);
          slider.extent = Extent(info.minimum, info.maximum);
          skin::SetSliderInfo(row.control, slider);
          break;
        }
        case camera::ExtraControlType::Boolean:
          row.control = MakeControl(skin::CheckBoxObjectClass, Check, top, base);
          skin::SetText(row.control, name.c_str());
          break;
        case camera::ExtraControlType::Menu:
        case camera::ExtraControlType::IntegerMenu:
          row.control = MakeControl(skin::ComboObjectClass, Combo, top, base);
          // Appended in the order of info.items, which ItemPosition and HandleEvent rely on to
          // turn an index into a position and back.
          for (const camera::ExtraMenuItem& item : info.items) {
            skin::ComboAppendItem(row.control, ItemText(info, item).c_str());
          }
          break;
        case camera::ExtraControlType::Button:
          row.control = MakeControl(skin::ButtonObjectClass, ButtonTemplate, top, base);
          skin::SetText(row.control, name.c_str());
          break;
        // Leaves the control null, so the row is dropped below.
        default:
          break;
      }
    }
    // The parts already made are not in m_rows, so Clear would never reach them; they are detached
    // and released here.
    if (row.control == nullptr) {
      // A layout without the template for this form: the row is left out.
      for (skin::Object* part : {row.label, row.valueBox}) {
        if (part == nullptr) continue;
        skin::SetParentControl(part, nullptr, -1);
        skin::Tsi0Release(part);
      }
      continue;
    }
    // The driver's names are English: a mirrored window keeps them as
    // written. A read-only switch shows our own On or Off.
    skin::SetLeftToRightText(row.label, 1);
    if (!(info.readOnly && info.type == camera::ExtraControlType::Boolean)) {
      skin::SetLeftToRightText(row.control, 1);
    }
    if (!info.readOnly) skin::SetEventCallback(row.control, &MoreSection::OnEvent, this);
    m_rows.push_back(std::move(row));
    // Good only until the next push_back, which may move the rows.
    Row& added = m_rows.back();
    ShowValue(added, info.value, info.valueRead);
    ShowInactive(added, info.inactive);
    top += kRowPitch;
  }
  // Adding and removing controls redraws the pane; its scroll range
  // follows the visible children.
  skin::SetVisible(header, m_rows.empty() ? 0 : 1);
}

// Refreshes values and the inactive state only; limits and menu items stay as Build set them.
// Controls without a row are passed over.
void MoreSection::Show(const std::vector<camera::ExtraControlInfo>& controls) {
  for (const camera::ExtraControlInfo& info : controls) {
    Row* row = FindRow(info.id);
    if (row == nullptr) continue;
    ShowValue(*row, info.value, info.valueRead);
    ShowInactive(*row, info.inactive);
  }
}

void MoreSection::ShowState(std::uint32_t id, const camera::ExtraControlState& state) {
  Row* row = FindRow(id);
  if (row == nullptr) return;
  ShowValue(*row, state.value, state.valueRead);
  ShowInactive(*row, state.inactive);
}

// The camera's own inactive flag is kept apart from m_usable, so making the section usable again
// leaves inactive controls disabled.
void MoreSection::SetUsable(bool usable) {
  m_usable = usable;
  for (Row& row : m_rows) ShowInactive(row, row.inactive);
}

// The callback goes first, so a widget that someone else still holds cannot call back into this
// section after its row is gone.
void MoreSection::Clear() {
  for (Row& row : m_rows) {
    for (skin::Object* part : {row.label, row.control, row.valueBox}) {
      if (part == nullptr) continue;
      skin::SetEventCallback(part, nullptr, nullptr);
      skin::SetParentControl(part, nullptr, -1);
      skin::Tsi0Release(part);
    }
  }
  m_rows.clear();
  skin::SetVisible(m_templates[Header], 0);
}

// Compares in order what Build laid out, with menus compared by their number of items. Values and
// inactive flags do not count, for Show can refresh them. Types that are not shown are skipped:
// rows A and C match a list A, B, C when B is such a type, but not A alone.
bool MoreSection::Matches(const std::vector<camera::ExtraControlInfo>& controls) const {
  std::size_t row = 0;
  for (const camera::ExtraControlInfo& info : controls) {
    if (!camera::IsShownType(info.type)) continue;
    if (row >= m_rows.size()) return false;
    const camera::ExtraControlInfo& shown = m_rows[row++].info;
    if (shown.id != info.id || shown.type != info.type || shown.name != info.name ||
        shown.readOnly != info.readOnly || shown.minimum != info.minimum || shown.maximum != info.maximum ||
        shown.items.size() != info.items.size()) {
      return false;
    }
  }
  return row == m_rows.size();
}

// Null past the last row. The pointer is borrowed: the section releases its own reference at the
// next Clear, Build or Bind.
skin::Object* MoreSection::RowControl(std::size_t row) const {
  return row < m_rows.size() ? m_rows[row].control : nullptr;
}

skin::Object* MoreSection::RowLabel(std::size_t row) const {
  return row < m_rows.size() ? m_rows[row].label : nullptr;
}

// Also null for a row that has no value box; only writable integers get one.
skin::Object* MoreSection::RowValueBox(std::size_t row) const {
  return row < m_rows.size() ? m_rows[row].valueBox : nullptr;
}

// 0 stands for no such row.
std::uint32_t MoreSection::RowId(std::size_t row) const {
  return row < m_rows.size() ? m_rows[row].info.id : 0;
}

// Finds a row by its main control only; its label and value box do not match.
MoreSection::Row* MoreSection::FindRow(skin::Object* control) {
  for (Row& row : m_rows) {
    if (row.control == control) return &row;
  }
  return nullptr;
}

MoreSection::Row* MoreSection::FindRow(std::uint32_t id) {
  for (Row& row : m_rows) {
    if (row.info.id == id) return &row;
  }
  return nullptr;
}

// A value that was not read gives an empty text. A menu value without an item is shown as its
// number, as is a switch when no uiString was given.
std::u16string MoreSection::ReadOnlyText(const camera::ExtraControlInfo& info, std::int32_t value,
                                         bool valueRead) const {
  if (!valueRead) return {};
  switch (info.type) {
    case camera::ExtraControlType::Boolean:
      return m_uiString ? m_uiString(value != 0 ? TextMoreOn : TextMoreOff) : Decimal(value);
    case camera::ExtraControlType::Menu:
    case camera::ExtraControlType::IntegerMenu:
      if (const camera::ExtraMenuItem* item = info.FindItem(value)) return ItemText(info, *item);
      return Decimal(value);
    default:
      return Decimal(value);
  }
}

// The value is stored before it is shown, so row.info always holds the last one passed in, even
// for types with nothing to display.
void MoreSection::ShowValue(Row& row, std::int32_t value, bool valueRead) {
  row.info.value = value;
  row.info.valueRead = valueRead;
  if (row.info.readOnly) {
    skin::SetText(row.control, ReadOnlyText(row.info, value, valueRead).c_str());
    return;
  }
  switch (row.info.type) {
    case camera::ExtraControlType::Integer:
      skin::SetSliderPos(row.control, value);
      // An unread value leaves the box empty, though the slider still takes the position given.
      // The temporary string lives until SetText returns.
      skin::SetText(row.valueBox, valueRead ? Decimal(value).c_str() : u"");
      break;
    case camera::ExtraControlType::Boolean:
      skin::SetCheck(row.control, valueRead && value != 0 ? 1 : 0);
      break;
    case camera::ExtraControlType::Menu:
    case camera::ExtraControlType::IntegerMenu:
      // A selection of -1 stands for a value not read or not among the items.
      skin::ComboSetSel(row.control, valueRead ? ItemPosition(row.info, value) : -1);
      break;
    default:
      break;
  }
}

// Enabled takes both a usable section and an active control. The label is left as it is.
void MoreSection::ShowInactive(Row& row, bool inactive) {
  row.inactive = inactive;
  row.info.inactive = inactive;
  const int enabled = m_usable && !inactive ? 1 : 0;
  skin::SetEnabled(row.control, enabled);
  skin::SetEnabled(row.valueBox, enabled);
}

// `context` is the section that Build registered with the callback.
std::intptr_t MoreSection::OnEvent(skin::Object* control, std::uint32_t code, const void* /*data*/,
                                   void* context) {
  return static_cast<MoreSection*>(context)->HandleEvent(control, code);
}

// Returns 1 when the event led to a write, and 0 when it was ignored.
std::intptr_t MoreSection::HandleEvent(skin::Object* control, std::uint32_t code) {
  Row* row = FindRow(control);
  if (row == nullptr || row->info.readOnly || !m_write) return 0;
  const camera::ExtraControlInfo& info = row->info;
  std::int32_t value = 0;
  switch (info.type) {
    case camera::ExtraControlType::Integer:
      // Both events write, so the camera follows during a drag and not only at its end.
      if (code != skin::EventSliderMoving && code != skin::EventSliderChanged) return 0;
      value = skin::GetSliderPos(control);
      skin::SetText(row->valueBox, Decimal(value).c_str());
      break;
    case camera::ExtraControlType::Boolean:
      if (code != skin::EventClick) return 0;
      value = skin::GetCheck(control) != 0 ? 1 : 0;
      break;
    case camera::ExtraControlType::Menu:
    case camera::ExtraControlType::IntegerMenu: {
      if (code != skin::EventSelChange) return 0;
      const int selected = skin::ComboGetSel(control);
      if (selected < 0 || static_cast<std::size_t>(selected) >= info.items.size()) return 0;
      // The driver's index is written, not the position: with items of index 1 and 3, choosing the
      // second writes 3.
      value = info.items[static_cast<std::size_t>(selected)].index;
      break;
    }
    case camera::ExtraControlType::Button:
      if (code != skin::EventClick) return 0;
      // A button has no state to read, so each click sends the same 1, and the row keeps no value
      // for it.
      value = 1;
      break;
    default:
      return 0;
  }
  if (info.type != camera::ExtraControlType::Button) {
    // Keeps the stored copy in step with the widget, without waiting for the next Show.
    row->info.value = value;
    row->info.valueRead = true;
  }
  // The write is handed on; the row already shows it.
  m_write(info.id, value);
  return 1;
}

}  // namespace panel
