// A viewport over its children: they are laid out in content coordinates
// and shown shifted by the content offset.
#pragma once

#include "skin/control.h"

namespace skin {

class ScrollPane : public Control {
 public:
  static bool IsKindOf(const Object& object) {
    return Control::IsKindOf(object) &&
           static_cast<const Control&>(object).Type() == ControlType::ScrollPane;
  }

  ScrollPane() : Control(ControlType::ScrollPane) {}

  // Which scroll bars may appear (ConfigureScrollPane's two values):
  // horizontal, then vertical; non-zero allows the bar.
  int HorizontalScroll() const { return m_horizontal; }
  int VerticalScroll() const { return m_vertical; }
  void Configure(int horizontal, int vertical);

  platform::Point ContentOffset() const { return m_offset; }
  // Clamped to [0, content extent - viewport] in each axis.
  void SetContentOffset(platform::Point offset);
  // The bounding box of the visible children, from the content origin.
  platform::Size ContentSize() const;

  void ApplyLayoutAttributes(const LayoutAttributes& attributes) override;

 protected:
  ~ScrollPane() override;

 private:
  int m_horizontal = 1;
  int m_vertical = 1;
  platform::Point m_offset;
};

}  // namespace skin
