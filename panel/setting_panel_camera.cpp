// Keeping the panel's rows and the camera in step: the fill when the panel
// opens, the row and toggle handlers, the default command, and the
// re-derivation of enabled states.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include "panel/setting_panel.h"
#include "platform/text.h"

namespace panel {
namespace {

using Catalogue = camera::CameraPropertyCatalogue;
using camera::VideoProcAmp_Flags_Auto;
using camera::VideoProcAmp_Flags_Manual;

constexpr std::int32_t kFlipBit = camera::VideoControlFlag_FlipHorizontal;

// Plain decimal text: a minus sign for negative values, no grouping.
void SetDecimalText(skin::Object* control, std::int32_t value) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  char16_t text[16] = {};
  std::size_t length = 0;
  for (const char* c = digits; c != result.ptr; ++c) text[length++] = static_cast<char16_t>(*c);
  skin::SetText(control, text);
}

// maximum - minimum without overflow, for a camera that reports the whole
// 32-bit range.
std::int32_t Extent(std::int32_t minimum, std::int32_t maximum) {
  const std::int64_t extent = std::int64_t{maximum} - minimum;
  if (extent < 0) return 0;
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(extent, std::numeric_limits<std::int32_t>::max()));
}

void SetSliderRange(skin::Object* slider, std::int32_t lowerBound, std::int32_t extent) {
  skin::SliderInfo info{};
  info.size = sizeof(skin::SliderInfo);
  info.mask = 0x3F;
  skin::GetSliderInfo(slider, &info);
  info.lowerBound = lowerBound;
  info.extent = extent;
  info.position = 0;
  skin::SetSliderInfo(slider, info);
  skin::SliderRefresh(slider);
}

// Runs `visit` on each pin of the filter from the first, one fetch at a
// time, until no pin is fetched or a fetch fails; each pin is released
// before the next is fetched.
template <typename Visit>
void ForEachPin(camera::IEnumPins& pins, Visit&& visit) {
  pins.Reset();
  for (;;) {
    camera::RefPtr<camera::IPin> pin;
    if (pins.Next(pin) != camera::StatusOk || !pin) return;
    visit(*pin);
  }
}

bool CanFlip(camera::IAMVideoControl& control, camera::IPin& pin) {
  camera::PinDirection direction = camera::PINDIR_INPUT;
  if (camera::Failed(pin.QueryDirection(direction)) || direction != camera::PINDIR_OUTPUT) {
    return false;
  }
  std::int32_t caps = 0;
  return camera::Succeeded(control.GetCaps(&pin, caps)) && (caps & kFlipBit) != 0;
}

}  // namespace

camera::IPropertyControl* SettingPanel::RowInterface(int row) const {
  if (Catalogue::Interface(row) == camera::PropertyInterface::VideoProcAmp) {
    return m_videoProcAmp.Get();
  }
  return m_cameraControl.Get();
}

bool SettingPanel::ReadRange(camera::IPropertyControl* control, std::int32_t property,
                             Range& range) {
  if (control == nullptr) return false;
  std::int32_t step = 0;
  Range read;
  const auto lock = m_writer.Acquire();
  if (camera::Failed(control->GetRange(property, read.minimum, read.maximum, step,
                                       read.defaultValue, read.caps))) {
    return false;
  }
  range = read;
  return true;
}

bool SettingPanel::ReadValue(camera::IPropertyControl* control, std::int32_t property,
                             std::int32_t& value, std::int32_t& mode) {
  if (control == nullptr) return false;
  std::int32_t readValue = 0;
  std::int32_t readMode = 0;
  const auto lock = m_writer.Acquire();
  if (camera::Failed(control->Get(property, readValue, readMode))) return false;
  value = readValue;
  mode = readMode;
  return true;
}

void SettingPanel::PostSet(int row, std::int32_t value, std::int32_t flags) {
  camera::IPropertyControl* control = RowInterface(row);
  if (control == nullptr) return;
  m_writer.PostSet(camera::RefPtr<camera::IPropertyControl>(control), Catalogue::PropertyId(row),
                   value, flags);
}

void SettingPanel::ResetRow(int row, RowLabel label) {
  const RowControls& controls = m_rows[static_cast<std::size_t>(row)];
  skin::SetEnabled(controls.valueBox, 0);
  skin::SetEnabled(controls.autoCheck, 0);
  skin::SetCheck(controls.autoCheck, 0);
  if (label == RowLabel::Hide) skin::SetVisible(controls.label, 0);
  SetSliderRange(controls.slider, 0, 0);
  skin::SetSliderPos(controls.slider, 0);
  skin::SetEnabled(controls.slider, 0);
  skin::SetText(controls.valueBox, u"0");
}

void SettingPanel::ShowRange(int row, const Range& range) {
  const RowControls& controls = m_rows[static_cast<std::size_t>(row)];
  SetSliderRange(controls.slider, range.minimum, Extent(range.minimum, range.maximum));
}

void SettingPanel::ShowValue(int row, std::int32_t value) {
  const RowControls& controls = m_rows[static_cast<std::size_t>(row)];
  skin::SetSliderPos(controls.slider, value);
  SetDecimalText(controls.valueBox, value);
}

int SettingPanel::InitCameraControls() {
  if (!m_captureFilter) SelectCaptureDevice();
  if (!m_captureFilter) return 0;

  m_videoProcAmp = m_captureFilter->QueryVideoProcAmp();
  m_cameraControl = m_captureFilter->QueryCameraControl();
  m_videoControl = m_captureFilter->QueryVideoControl();
  m_pinEnumerator = nullptr;
  if (camera::Failed(m_captureFilter->EnumPins(m_pinEnumerator))) m_pinEnumerator = nullptr;
  if (m_environment.services.clock != nullptr) {
    m_environment.services.clock->Sleep(CameraSettleMilliseconds);
  }

  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    ResetRow(row, RowLabel::Hide);
    camera::IPropertyControl* control = RowInterface(row);
    const std::int32_t property = Catalogue::PropertyId(row);
    Range range;
    if (!ReadRange(control, property, range)) continue;
    // A row whose current value cannot be read stays reset: the panel
    // shows no value it has not read.
    std::int32_t value = 0;
    std::int32_t mode = 0;
    if (!ReadValue(control, property, value, mode)) continue;

    const RowControls& controls = m_rows[static_cast<std::size_t>(row)];
    ShowRange(row, range);
    if ((range.caps & VideoProcAmp_Flags_Auto) != 0) skin::SetEnabled(controls.autoCheck, 1);
    if ((range.caps & VideoProcAmp_Flags_Manual) != 0) skin::SetEnabled(controls.slider, 1);
    ShowValue(row, value);
    if ((mode & VideoProcAmp_Flags_Auto) != 0) {
      skin::SetCheck(controls.autoCheck, 1);
      skin::SetEnabled(controls.slider, 0);
    }
    skin::SetVisible(controls.label, 1);
  }

  skin::Object* mirror = m_toggles[Catalogue::kMirrorToggle];
  skin::SetCheck(mirror, 0);
  skin::SetEnabled(mirror, 0);
  skin::SetVisible(m_mirrorLabel, 0);
  if (!m_pinEnumerator || !m_videoControl) return 0;

  {
    const auto lock = m_writer.Acquire();
    ForEachPin(*m_pinEnumerator, [&](camera::IPin& pin) {
      if (!CanFlip(*m_videoControl, pin)) return;
      skin::SetVisible(m_mirrorLabel, 1);
      skin::SetEnabled(mirror, 1);
      std::int32_t mode = 0;
      // A pin whose mode cannot be read leaves the box as it is.
      if (camera::Succeeded(m_videoControl->GetMode(&pin, mode)) && (mode & kFlipBit) != 0) {
        skin::SetCheck(mirror, 1);
      }
    });
  }
  UpdateProfileControls();
  return 1;
}

std::intptr_t SettingPanel::OnAutoCheckClicked(skin::Object* control, std::uint32_t code,
                                               const void* /*data*/) {
  if (code != skin::EventClick || !m_videoProcAmp) return 0;
  char name[ControlNameBytes] = {};
  skin::GetControlName(control, name);
  const int row = Catalogue::FindAutoCheckRow(name);
  if (row < 0) return 0;
  skin::Object* slider = m_rows[static_cast<std::size_t>(row)].slider;

  if (skin::GetCheck(control) != 0) {
    PostSet(row, skin::GetSliderPos(slider), VideoProcAmp_Flags_Auto);
    skin::SetEnabled(slider, 0);
    return 1;
  }
  Range range;
  if (!ReadRange(RowInterface(row), Catalogue::PropertyId(row), range)) range.caps = 0;
  if ((range.caps & VideoProcAmp_Flags_Manual) != 0) {
    skin::SetEnabled(slider, 1);
    // The automatic mode has moved the value since the row was filled (a
    // white balance follows the light): the picture stays as it is now, at
    // the value the camera reports, or else at the one the row shows.
    std::int32_t value = skin::GetSliderPos(slider);
    std::int32_t mode = 0;
    if (ReadValue(RowInterface(row), Catalogue::PropertyId(row), value, mode)) ShowValue(row, value);
    PostSet(row, value, VideoProcAmp_Flags_Manual);
  } else {
    skin::SetEnabled(slider, 0);
  }
  return 1;
}

std::intptr_t SettingPanel::OnSliderChanged(skin::Object* control, std::uint32_t code,
                                            const void* /*data*/) {
  if ((code != skin::EventSliderMoving && code != skin::EventSliderChanged) || !m_videoProcAmp) {
    return 0;
  }
  char name[ControlNameBytes] = {};
  skin::GetControlName(control, name);
  const int row = Catalogue::FindSliderRow(name);
  if (row < 0) return 0;
  const std::int32_t position = skin::GetSliderPos(control);
  SetDecimalText(m_rows[static_cast<std::size_t>(row)].valueBox, position);
  // Queued, not waited for: a drag must not wait on a slow camera.
  PostSet(row, position, VideoProcAmp_Flags_Manual);
  return 1;
}

std::intptr_t SettingPanel::OnMirrorClicked(skin::Object* /*control*/, std::uint32_t code,
                                            const void* /*data*/) {
  if (code != skin::EventClick || !m_videoProcAmp || !m_pinEnumerator || !m_videoControl) return 0;
  const bool checked = skin::GetCheck(m_toggles[Catalogue::kMirrorToggle]) != 0;
  m_writer.PostJob([pins = m_pinEnumerator, control = m_videoControl, checked] {
    ForEachPin(*pins, [&](camera::IPin& pin) {
      std::int32_t mode = 0;
      // Writing back a mode that was never read could change the pin's
      // other bits; such a pin is left alone.
      if (camera::Failed(control->GetMode(&pin, mode))) return;
      mode = checked ? (mode | kFlipBit) : (mode & ~kFlipBit);
      control->SetMode(&pin, mode);
    });
  });
  return 1;
}

std::intptr_t SettingPanel::OnLedClicked(skin::Object* /*control*/, std::uint32_t code,
                                         const void* /*data*/) {
  if (code != skin::EventClick) return 0;
  // The LED state lives only in the check box and in profiles.
  skin::GetCheck(m_toggles[Catalogue::kLedToggle]);
  return 1;
}

std::intptr_t SettingPanel::RestoreDefaults(skin::Object* /*control*/, std::uint32_t code,
                                            const void* /*data*/) {
  if (code != skin::EventClick || !m_videoProcAmp || !m_cameraControl) return 0;
  ResetControlStates();

  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    const RowControls& controls = m_rows[static_cast<std::size_t>(row)];
    const std::int32_t shown = skin::GetSliderPos(controls.slider);
    ResetRow(row, RowLabel::Keep);
    camera::IPropertyControl* control = RowInterface(row);
    const std::int32_t property = Catalogue::PropertyId(row);
    Range range;
    if (!ReadRange(control, property, range)) continue;

    ShowRange(row, range);
    if ((range.caps & VideoProcAmp_Flags_Manual) != 0) skin::SetEnabled(controls.slider, 1);
    bool written = false;
    if ((range.caps & VideoProcAmp_Flags_Auto) != 0) {
      skin::SetEnabled(controls.autoCheck, 1);
      skin::SetCheck(controls.autoCheck, 1);
      skin::SetEnabled(controls.slider, 0);
      PostSet(row, range.defaultValue, VideoProcAmp_Flags_Auto);
      written = true;
    }
    std::int32_t value = 0;
    std::int32_t mode = 0;
    if (ReadValue(control, property, value, mode)) {
      PostSet(row, range.defaultValue, mode);
      written = true;
    }
    // Without a mode to write the default with, nothing reached a camera
    // that is manual only: the row keeps showing the value it had.
    ShowValue(row, written ? range.defaultValue : shown);
  }

  if (skin::Object* mirror = m_toggles[Catalogue::kMirrorToggle];
      skin::IsEnabled(mirror) != 0) {
    skin::SetCheck(mirror, 0);
    OnMirrorClicked(mirror, skin::EventClick, nullptr);
  }
  if (skin::Object* led = m_toggles[Catalogue::kLedToggle]; skin::IsEnabled(led) != 0) {
    skin::SetCheck(led, 0);
    OnLedClicked(led, skin::EventClick, nullptr);
  }
  if (skin::Object* video = m_toggles[Catalogue::kVideoOffToggle]; skin::IsEnabled(video) != 0) {
    skin::SetCheck(video, 0);
  }
  return 1;
}

void SettingPanel::ResetControlStates() {
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    const RowControls& controls = m_rows[static_cast<std::size_t>(row)];
    skin::SetEnabled(controls.valueBox, 0);
    skin::SetEnabled(controls.autoCheck, 0);
    skin::SetCheck(controls.autoCheck, 0);
    skin::SetEnabled(controls.slider, 0);
    skin::SetVisible(controls.label, 0);
    Range range;
    if (!ReadRange(RowInterface(row), Catalogue::PropertyId(row), range)) continue;
    if ((range.caps & VideoProcAmp_Flags_Manual) != 0) skin::SetEnabled(controls.slider, 1);
    if ((range.caps & VideoProcAmp_Flags_Auto) != 0) skin::SetEnabled(controls.autoCheck, 1);
    skin::SetVisible(controls.label, 1);
  }

  skin::Object* mirror = m_toggles[Catalogue::kMirrorToggle];
  skin::SetEnabled(mirror, 0);
  skin::SetVisible(m_mirrorLabel, 0);
  if (!m_pinEnumerator || !m_videoControl) return;
  {
    const auto lock = m_writer.Acquire();
    ForEachPin(*m_pinEnumerator, [&](camera::IPin& pin) {
      if (!CanFlip(*m_videoControl, pin)) return;
      skin::SetEnabled(mirror, 1);
      skin::SetVisible(m_mirrorLabel, 1);
    });
  }
  skin::Object* led = m_toggles[Catalogue::kLedToggle];
  skin::SetEnabled(led, 0);
  skin::SetVisible(led, 0);
}

}  // namespace panel
