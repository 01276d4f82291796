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

camera::IPropertyControl* SettingPanel::CameraInterfaces::Row(int row) const {
  if (Catalogue::Interface(row) == camera::PropertyInterface::VideoProcAmp) {
    return videoProcAmp.Get();
  }
  return cameraControl.Get();
}

camera::IPropertyControl* SettingPanel::RowInterface(int row) const {
  if (Catalogue::Interface(row) == camera::PropertyInterface::VideoProcAmp) {
    return m_videoProcAmp.Get();
  }
  return m_cameraControl.Get();
}

SettingPanel::CameraInterfaces SettingPanel::Interfaces() const {
  return {m_videoProcAmp, m_cameraControl, m_videoControl, m_pinEnumerator};
}

SettingPanel::CameraReading SettingPanel::ReadCamera(const CameraInterfaces& camera) {
  CameraReading reading;
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    camera::IPropertyControl* control = camera.Row(row);
    if (control == nullptr) continue;
    RowReading& out = reading.rows[static_cast<std::size_t>(row)];
    const std::int32_t property = Catalogue::PropertyId(row);
    std::int32_t step = 0;
    Range range;
    if (camera::Failed(control->GetRange(property, range.minimum, range.maximum, step,
                                         range.defaultValue, range.caps))) {
      continue;
    }
    out.ranged = true;
    out.range = range;
    std::int32_t value = 0;
    std::int32_t mode = 0;
    if (camera::Failed(control->Get(property, value, mode))) continue;
    out.read = true;
    out.value = value;
    out.mode = mode;
  }
  if (!camera.pins || !camera.videoControl) return reading;
  reading.pinsRead = true;
  ForEachPin(*camera.pins, [&](camera::IPin& pin) {
    if (!CanFlip(*camera.videoControl, pin)) return;
    reading.canFlip = true;
    std::int32_t mode = 0;
    // A pin whose mode cannot be read leaves the box as it is.
    if (camera::Succeeded(camera.videoControl->GetMode(&pin, mode)) && (mode & kFlipBit) != 0) {
      reading.flipped = true;
    }
  });
  return reading;
}

void SettingPanel::ShowReading(const CameraReading& reading, const EditCounts& edits) {
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    const auto index = static_cast<std::size_t>(row);
    if (edits.rows[index] != m_edits.rows[index]) continue;
    m_lastReading.rows[index] = reading.rows[index];
    ResetRow(row, RowLabel::Hide);
    // A row whose current value cannot be read stays reset: the panel
    // shows no value it has not read.
    const RowReading& read = reading.rows[index];
    if (!read.read) continue;
    const RowControls& controls = m_rows[index];
    ShowRange(row, read.range);
    if ((read.range.caps & VideoProcAmp_Flags_Auto) != 0) skin::SetEnabled(controls.autoCheck, 1);
    if ((read.range.caps & VideoProcAmp_Flags_Manual) != 0) skin::SetEnabled(controls.slider, 1);
    ShowValue(row, read.value);
    skin::SetReadOnly(controls.valueBox, 1);
    if ((read.mode & VideoProcAmp_Flags_Auto) != 0) {
      skin::SetCheck(controls.autoCheck, 1);
      skin::SetEnabled(controls.slider, 0);
    }
    skin::SetVisible(controls.label, 1);
  }

  if (edits.mirror != m_edits.mirror) return;
  m_lastReading.pinsRead = reading.pinsRead;
  m_lastReading.canFlip = reading.canFlip;
  m_lastReading.flipped = reading.flipped;
  skin::Object* mirror = m_toggles[Catalogue::kMirrorToggle];
  skin::SetCheck(mirror, reading.flipped ? 1 : 0);
  skin::SetEnabled(mirror, reading.canFlip ? 1 : 0);
  skin::SetVisible(m_mirrorLabel, reading.canFlip ? 1 : 0);
}

void SettingPanel::PostRefresh() {
  m_writer.PostJob([camera = Interfaces(), self = std::weak_ptr<SettingPanel*>(m_self),
                    edits = m_edits] {
    CameraReading reading = ReadCamera(camera);
    skin::PostToUiThread([self, edits, reading] {
      if (const std::shared_ptr<SettingPanel*> panel = self.lock()) {
        (*panel)->ShowReading(reading, edits);
      }
    });
  });
}

void SettingPanel::SettleCamera() {
  do {
    m_writer.Flush();
  } while (skin::RunPostedTasks() > 0);
}

void SettingPanel::PostSet(int row, std::int32_t value, std::int32_t flags) {
  if (RowInterface(row) == nullptr) return;
  m_writer.PostSet(row, value, flags);
}

void SettingPanel::PostWriterInterfaces() {
  m_writer.PostJob([this, interfaces = Interfaces()] { m_writerInterfaces = interfaces; });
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
  // A row the camera lacks looks disabled; one that shows a value reads as one.
  skin::SetReadOnly(controls.valueBox, 0);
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
  PostWriterInterfaces();
  if (m_environment.services.clock != nullptr) {
    m_environment.services.clock->Sleep(CameraSettleMilliseconds);
  }

  {
    // At start the window is not shown yet: the fill waits for the camera.
    const auto lock = m_writer.Acquire();
    m_lastReading = ReadCamera(Interfaces());
  }
  ShowReading(m_lastReading, m_edits);
  if (!m_pinEnumerator || !m_videoControl) return 0;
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
  const auto index = static_cast<std::size_t>(row);
  skin::Object* slider = m_rows[index].slider;
  ++m_edits.rows[index];

  const std::int32_t position = skin::GetSliderPos(slider);
  if (skin::GetCheck(control) != 0) {
    PostSet(row, position, VideoProcAmp_Flags_Auto);
    skin::SetEnabled(slider, 0);
    return 1;
  }
  // The box answers at once from the capabilities last read; whether the
  // manual write is made is decided by the camera's own answer, in the
  // worker's order, so a slow camera never holds the interface.
  const RowReading& last = m_lastReading.rows[index];
  const bool manual = last.ranged && (last.range.caps & VideoProcAmp_Flags_Manual) != 0;
  skin::SetEnabled(slider, manual ? 1 : 0);
  if (camera::IPropertyControl* target = RowInterface(row)) {
    m_writer.PostJob([target = camera::RefPtr<camera::IPropertyControl>(target),
                      property = Catalogue::PropertyId(row), position, row,
                      self = std::weak_ptr<SettingPanel*>(m_self), edits = m_edits] {
      std::int32_t minimum = 0;
      std::int32_t maximum = 0;
      std::int32_t step = 0;
      std::int32_t defaultValue = 0;
      std::int32_t caps = 0;
      if (camera::Failed(target->GetRange(property, minimum, maximum, step, defaultValue, caps)) ||
          (caps & VideoProcAmp_Flags_Manual) == 0) {
        return;
      }
      // The automatic mode has moved the value since the row was filled (a
      // white balance follows the light): the picture stays as it is now, at
      // the value the camera reports, or else at the one the row shows.
      std::int32_t value = position;
      std::int32_t mode = 0;
      const bool read = camera::Succeeded(target->Get(property, value, mode));
      if (!read) value = position;
      target->Set(property, value, VideoProcAmp_Flags_Manual);
      if (!read) return;
      skin::PostToUiThread([self, edits, row, value] {
        const std::shared_ptr<SettingPanel*> panel = self.lock();
        if (!panel) return;
        SettingPanel& owner = **panel;
        const auto at = static_cast<std::size_t>(row);
        if (edits.rows[at] != owner.m_edits.rows[at]) return;
        owner.ShowValue(row, value);
      });
    });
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
  ++m_edits.rows[static_cast<std::size_t>(row)];
  SetDecimalText(m_rows[static_cast<std::size_t>(row)].valueBox, position);
  // Queued, not waited for: a drag must not wait on a slow camera.
  PostSet(row, position, VideoProcAmp_Flags_Manual);
  return 1;
}

std::intptr_t SettingPanel::OnMirrorClicked(skin::Object* /*control*/, std::uint32_t code,
                                            const void* /*data*/) {
  if (code != skin::EventClick || !m_videoProcAmp || !m_pinEnumerator || !m_videoControl) return 0;
  const bool checked = skin::GetCheck(m_toggles[Catalogue::kMirrorToggle]) != 0;
  ++m_edits.mirror;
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

  // The rows show the defaults last read at once; the reading that follows
  // the writes shows what the camera then reports.
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    const auto index = static_cast<std::size_t>(row);
    ++m_edits.rows[index];
    ResetRow(row, RowLabel::Keep);
    const RowReading& last = m_lastReading.rows[index];
    if (!last.read) continue;
    const RowControls& controls = m_rows[index];
    ShowRange(row, last.range);
    if ((last.range.caps & VideoProcAmp_Flags_Manual) != 0) skin::SetEnabled(controls.slider, 1);
    if ((last.range.caps & VideoProcAmp_Flags_Auto) != 0) {
      skin::SetEnabled(controls.autoCheck, 1);
      skin::SetCheck(controls.autoCheck, 1);
      skin::SetEnabled(controls.slider, 0);
    }
    ShowValue(row, last.range.defaultValue);
    skin::SetReadOnly(controls.valueBox, 1);
  }
  // Each property: its default in automatic mode where it has one, then its
  // default in the mode the camera then reports, as one job so that these
  // writes keep their place before any later one.
  m_writer.PostJob([camera = Interfaces()] {
    for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
      camera::IPropertyControl* control = camera.Row(row);
      if (control == nullptr) continue;
      const std::int32_t property = Catalogue::PropertyId(row);
      std::int32_t step = 0;
      Range range;
      if (camera::Failed(control->GetRange(property, range.minimum, range.maximum, step,
                                           range.defaultValue, range.caps))) {
        continue;
      }
      if ((range.caps & VideoProcAmp_Flags_Auto) != 0) {
        control->Set(property, range.defaultValue, VideoProcAmp_Flags_Auto);
      }
      std::int32_t value = 0;
      std::int32_t mode = 0;
      if (camera::Succeeded(control->Get(property, value, mode))) {
        control->Set(property, range.defaultValue, mode);
      }
    }
  });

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
  PostRefresh();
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
    const RowReading& last = m_lastReading.rows[static_cast<std::size_t>(row)];
    if (!last.ranged) continue;
    if ((last.range.caps & VideoProcAmp_Flags_Manual) != 0) skin::SetEnabled(controls.slider, 1);
    if ((last.range.caps & VideoProcAmp_Flags_Auto) != 0) skin::SetEnabled(controls.autoCheck, 1);
    skin::SetVisible(controls.label, 1);
  }
  // The LED and video-off boxes have no device behind them: they stay as
  // the fill at start leaves them.
  skin::Object* mirror = m_toggles[Catalogue::kMirrorToggle];
  skin::SetEnabled(mirror, m_lastReading.canFlip ? 1 : 0);
  skin::SetVisible(m_mirrorLabel, m_lastReading.canFlip ? 1 : 0);
}

}  // namespace panel
