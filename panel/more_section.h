// The "More" section at the end of the settings pane: one row per control
// of the camera beyond the sixteen properties and the mirror, built at run
// time in the form the control's type asks for, in the look of the
// layout's templates.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "camera/extra_controls.h"
#include "skin/toolkit.h"

namespace panel {

// Interface texts of the section (the title is the layout's, 163).
inline constexpr int TextMoreOn = 164;
inline constexpr int TextMoreOff = 165;

class MoreSection {
 public:
  // The layout's controls the section takes its places and looks from.
  struct Template {
    const char* name;
    const char* layoutType;  // as the layout writes it
  };
  static constexpr const char* kHeaderName = "mcata";
  static constexpr std::array<Template, 8> kTemplates{{
      {kHeaderName, "frame"},
      {"more_Label", "text"},
      {"more_Slider", "slider"},
      {"more_Value", "edit"},
      {"more_Check", "checkbox"},
      {"more_Combo", "combo"},
      {"more_Button", "button"},
      {"more_Text", "text"},
  }};
  // Distance between the tops of two rows, as the sixteen rows stand.
  static constexpr std::int32_t kRowPitch = 34;
  // From the bottom of the title to the top of the first row.
  static constexpr std::int32_t kFirstRowGap = 4;

  using WriteControl = std::function<void(std::uint32_t id, std::int32_t value)>;
  using UiString = std::function<std::u16string(int)>;

  MoreSection() = default;
  ~MoreSection();
  MoreSection(const MoreSection&) = delete;
  MoreSection& operator=(const MoreSection&) = delete;

  // Finds the title and the templates inside `pane` (the settings pane);
  // without a title the section is never shown. `write` receives every
  // value the user gives a control.
  void Bind(skin::Object* pane, WriteControl write, UiString uiString);

  // Rows for the controls of `controls` whose type is shown, in their
  // order, replacing those shown so far; none: the section is hidden.
  void Build(const std::vector<camera::ExtraControlInfo>& controls);
  // New values and flags for the rows of the same ids, without building
  // anew; rows of other ids are left as they are.
  void Show(const std::vector<camera::ExtraControlInfo>& controls);
  // One control's value and inactive flag.
  void ShowState(std::uint32_t id, const camera::ExtraControlState& state);
  // Every row usable or not (a camera that went away), inactive ones
  // staying disabled.
  void SetUsable(bool usable);
  // Removes every row and hides the title.
  void Clear();

  bool IsShown() const { return !m_rows.empty(); }
  // Whether the rows stand for exactly the shown controls of `controls`, in
  // the same forms and ranges: then Show suffices, else Build.
  bool Matches(const std::vector<camera::ExtraControlInfo>& controls) const;
  std::size_t RowCount() const { return m_rows.size(); }
  // The control a row's value is set with (slider, check box, combo box,
  // button) or shown in (text of a read-only control); for tests and the
  // panel's checks.
  skin::Object* RowControl(std::size_t row) const;
  skin::Object* RowLabel(std::size_t row) const;
  skin::Object* RowValueBox(std::size_t row) const;
  std::uint32_t RowId(std::size_t row) const;

 private:
  struct Row {
    camera::ExtraControlInfo info;
    skin::Object* label = nullptr;     // each held with a reference of ours
    skin::Object* control = nullptr;
    skin::Object* valueBox = nullptr;  // integers
    bool inactive = false;
  };

  enum TemplateIndex { Header, Label, SliderTemplate, ValueTemplate, Check, Combo, ButtonTemplate, Text };

  static std::intptr_t OnEvent(skin::Object* control, std::uint32_t code, const void* data,
                               void* context);
  std::intptr_t HandleEvent(skin::Object* control, std::uint32_t code);
  Row* FindRow(skin::Object* control);
  Row* FindRow(std::uint32_t id);
  skin::Object* MakeControl(int objectClass, TemplateIndex look, std::int32_t top,
                            const std::string& name);
  void ShowValue(Row& row, std::int32_t value, bool valueRead);
  void ShowInactive(Row& row, bool inactive);
  std::u16string ReadOnlyText(const camera::ExtraControlInfo& info, std::int32_t value,
                              bool valueRead) const;

  skin::Object* m_pane = nullptr;
  std::array<skin::Object*, kTemplates.size()> m_templates{};
  WriteControl m_write;
  UiString m_uiString;
  std::vector<Row> m_rows;
  bool m_usable = true;
};

}  // namespace panel
