/*
 * Keeps a position and a drag position inside a range stored as a lower bound plus an extent.
 * Every incoming position passes through Clamp, which reads the current range, so code that
 * changes the range must store it before clamping. SetInfo and the two setters call Invalidate
 * after a change, while ApplyLayoutAttributes only fills the fields.
 */
#include "skin/controls/slider.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace skin {

namespace {
// Keeps lowerBound + extent inside 32 bits.
constexpr std::int32_t SliderLimit = 1'000'000'000;
}  // namespace

Slider::~Slider() = default;

// The extent is never negative, so the upper bound is never below the lower one, as std::clamp
// requires. With bound 10 and extent 90, a value of 150 gives 100.
std::int32_t Slider::Clamp(std::int64_t value) const {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(value, m_lowerBound, std::int64_t{m_lowerBound} + m_extent));
}

void Slider::GetInfo(SliderInfo* info) const {
  info->lowerBound = m_lowerBound;
  info->extent = m_extent;
  info->pageSize = m_pageSize;
  info->position = m_position;
  info->trackPosition = m_trackPosition;
  info->reserved = m_reserved;
}

void Slider::SetInfo(const SliderInfo& info) {
  if ((info.mask & SliderInfoRange) != 0) {
    m_lowerBound = std::clamp(info.lowerBound, -SliderLimit, SliderLimit);
    m_extent = std::clamp(info.extent, 0, SliderLimit);
  }
  if ((info.mask & SliderInfoPage) != 0) m_pageSize = std::max(info.pageSize, 0);
  // Both positions are clamped again even when their bits are clear, since the range may have
  // shrunk: 80 becomes 50 once the range is 0 to 50.
  m_position = Clamp((info.mask & SliderInfoPosition) != 0 ? info.position : m_position);
  m_trackPosition =
      Clamp((info.mask & SliderInfoTrackPosition) != 0 ? info.trackPosition : m_trackPosition);
  Invalidate();
}

void Slider::SetPosition(std::int32_t position) {
  const std::int32_t clamped = Clamp(position);
  m_trackPosition = clamped;
  if (clamped == m_position) return;
  m_position = clamped;
  Invalidate();
}

void Slider::SetTrackPosition(std::int32_t position) {
  const std::int32_t clamped = Clamp(position);
  if (clamped == m_trackPosition) return;
  m_trackPosition = clamped;
  Invalidate();
}

void Slider::ApplyLayoutAttributes(const LayoutAttributes& attributes) {
  const char* orientation = attributes.Find("orientation");
  m_orientation = orientation != nullptr && std::string_view(orientation) == "vertical"
                      ? Orientation::Vertical
                      : Orientation::Horizontal;
  const std::int32_t minimum = attributes.Int("min", 0, -SliderLimit, SliderLimit);
  // Without "max" the range is empty and sits at the minimum.
  const std::int32_t maximum = attributes.Int("max", minimum, -SliderLimit, SliderLimit);
  m_lowerBound = minimum;
  // A maximum below the minimum gives extent 0. The difference is at most 2,000,000,000, which
  // still fits 32 bits before the clamp.
  m_extent = std::clamp(maximum - minimum, 0, SliderLimit);
  m_pageSize = attributes.Int("page", 0, 0, SliderLimit);
  m_position = Clamp(attributes.Int("pos", minimum, -SliderLimit, SliderLimit));
  m_trackPosition = m_position;
}

}  // namespace skin
