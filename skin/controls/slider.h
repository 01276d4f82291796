// A slider (track bar) over [lowerBound, lowerBound + extent].
#pragma once

#include "skin/control.h"

namespace skin {

enum class Orientation : std::uint8_t { Horizontal, Vertical };

// SliderInfo.mask bits: which fields SetSliderInfo takes.
inline constexpr std::uint32_t SliderInfoRange = 0x01;      // lowerBound, extent
inline constexpr std::uint32_t SliderInfoPage = 0x02;       // pageSize
inline constexpr std::uint32_t SliderInfoPosition = 0x04;   // position
inline constexpr std::uint32_t SliderInfoTrackPosition = 0x10;

class Slider : public Control {
 public:
  static bool IsKindOf(const Object& object) {
    return Control::IsKindOf(object) &&
           static_cast<const Control&>(object).Type() == ControlType::Slider;
  }

  Slider() : Control(ControlType::Slider) {}

  Orientation GetOrientation() const { return m_orientation; }

  // All six fields; size and mask are left as the caller set them.
  void GetInfo(SliderInfo* info) const;
  // Takes the fields named by info.mask. A negative extent counts as 0;
  // the positions are clamped into the new range.
  void SetInfo(const SliderInfo& info);

  std::int32_t Minimum() const { return m_lowerBound; }
  std::int32_t Maximum() const { return m_lowerBound + m_extent; }
  std::int32_t PageSize() const { return m_pageSize; }
  std::int32_t Position() const { return m_position; }
  void SetPosition(std::int32_t position);  // clamped
  // The thumb's place while it is dragged.
  std::int32_t TrackPosition() const { return m_trackPosition; }
  void SetTrackPosition(std::int32_t position);  // clamped

  void ApplyLayoutAttributes(const LayoutAttributes& attributes) override;

 protected:
  ~Slider() override;

 private:
  std::int32_t Clamp(std::int64_t value) const;

  Orientation m_orientation = Orientation::Horizontal;
  std::int32_t m_lowerBound = 0;
  std::int32_t m_extent = 0;
  std::int32_t m_pageSize = 0;
  std::int32_t m_position = 0;
  std::int32_t m_trackPosition = 0;
  std::int32_t m_reserved = 0;
};

}  // namespace skin
