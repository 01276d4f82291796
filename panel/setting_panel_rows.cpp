// The panel's rows and toggles: how they show the session's state, and the
// handlers that hand the user's changes to the session.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include "panel/setting_panel.h"

namespace panel {
namespace {

using Catalogue = camera::CameraPropertyCatalogue;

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

}  // namespace

void SettingPanel::ResetRow(const Row& row) {
  skin::SetEnabled(row.valueBox, 0);
  skin::SetEnabled(row.autoCheck, 0);
  skin::SetCheck(row.autoCheck, 0);
  SetSliderRange(row.slider, 0, 0);
  skin::SetSliderPos(row.slider, 0);
  skin::SetEnabled(row.slider, 0);
  skin::SetText(row.valueBox, u"0");
  // A row the camera lacks looks disabled; one that shows a value reads as one.
  skin::SetReadOnly(row.valueBox, 0);
}

void SettingPanel::ShowValue(const Row& row, std::int32_t value) {
  skin::SetSliderPos(row.slider, value);
  SetDecimalText(row.valueBox, value);
}

void SettingPanel::ShowRow(const Row& row) {
  const session::RowReading& shown = m_session->State().rows[static_cast<std::size_t>(row.index)];
  ResetRow(row);
  skin::SetVisible(row.label, 0);
  // A row whose current value cannot be read stays reset: the panel shows
  // no value it has not read.
  if (!shown.read) return;
  SetSliderRange(row.slider, shown.range.minimum, Extent(shown.range.minimum, shown.range.maximum));
  if (shown.CanAuto()) skin::SetEnabled(row.autoCheck, 1);
  if (shown.CanManual()) skin::SetEnabled(row.slider, 1);
  ShowValue(row, shown.value);
  skin::SetReadOnly(row.valueBox, 1);
  if (shown.IsAuto()) {
    skin::SetCheck(row.autoCheck, 1);
    skin::SetEnabled(row.slider, 0);
  }
  // The camera ignores the value for now (as uvcvideo the exposure time
  // while automatic exposure is on, set by another program too): the slider
  // waits, the Auto box stays usable.
  if (shown.IsInactive()) skin::SetEnabled(row.slider, 0);
  // Another program holds the control (a stream can): read-only until it
  // lets go.
  if (shown.ValueHeld()) skin::SetEnabled(row.slider, 0);
  if (shown.ModeHeld()) skin::SetEnabled(row.autoCheck, 0);
  skin::SetVisible(row.label, 1);
  // A camera that is away keeps its values in sight, greyed.
  if (m_session->IsDisconnected()) {
    skin::SetEnabled(row.slider, 0);
    skin::SetEnabled(row.autoCheck, 0);
  }
}

void SettingPanel::ShowMirror() {
  const session::MirrorReading& mirror = m_session->State().mirror;
  skin::Object* box = m_toggles[Catalogue::kMirrorToggle];
  skin::SetCheck(box, mirror.supported && mirror.on ? 1 : 0);
  skin::SetEnabled(box, mirror.supported && !mirror.Held() && !m_session->IsDisconnected() ? 1 : 0);
  skin::SetVisible(m_mirrorLabel, mirror.supported ? 1 : 0);
}

void SettingPanel::ShowToggles() {
  const session::Toggles& toggles = m_session->ToggleState();
  skin::SetCheck(m_toggles[Catalogue::kLedToggle], toggles.led ? 1 : 0);
  skin::SetCheck(m_toggles[Catalogue::kVideoOffToggle], toggles.videoOff ? 1 : 0);
}

void SettingPanel::OnStateChanged(const session::StateChange& change) {
  for (const Row& row : m_rows) {
    if (change.rows.test(static_cast<std::size_t>(row.index))) ShowRow(row);
  }
  if (change.mirror) ShowMirror();
  if (change.toggles) ShowToggles();
  if (change.extras) ShowExtras();
}

void SettingPanel::ShowExtras() {
  const std::vector<camera::ExtraControlInfo>& extras = m_session->State().extras;
  if (m_more.Matches(extras)) {
    m_more.Show(extras);
  } else {
    m_more.Build(extras);
  }
  m_more.SetUsable(!IsCameraDisconnected());
}

std::intptr_t SettingPanel::OnAutoCheckClicked(Row& row, std::uint32_t code) {
  if (code != skin::EventClick || !m_session->Interfaces().videoProcAmp || IsCameraDisconnected()) {
    return 0;
  }
  if (skin::GetCheck(row.autoCheck) != 0) {
    m_session->SetAutomatic(row.index, true);
    skin::SetEnabled(row.slider, 0);
    return 1;
  }
  // The box answers at once from the capabilities last read; the value the
  // camera reports once it is manual follows as a reading.
  m_session->SetAutomatic(row.index, false);
  const session::RowReading& shown = m_session->State().rows[static_cast<std::size_t>(row.index)];
  skin::SetEnabled(row.slider, shown.CanManual() && !shown.ValueHeld() && !shown.IsInactive() ? 1 : 0);
  return 1;
}

std::intptr_t SettingPanel::OnSliderChanged(Row& row, std::uint32_t code, const void* data) {
  if ((code != skin::EventSliderMoving && code != skin::EventSliderChanged) || data == nullptr ||
      !m_session->Interfaces().videoProcAmp || IsCameraDisconnected()) {
    return 0;
  }
  const std::int32_t position = static_cast<const skin::SliderEventData*>(data)->position;
  SetDecimalText(row.valueBox, position);
  // Queued, not waited for: a drag must not wait on a slow camera.
  m_session->SetValue(row.index, position);
  return 1;
}

std::intptr_t SettingPanel::OnMirrorClicked(skin::Object* /*control*/, std::uint32_t code,
                                            const void* /*data*/) {
  const session::CameraInterfaces& interfaces = m_session->Interfaces();
  if (code != skin::EventClick || !interfaces.videoProcAmp || !interfaces.pins ||
      IsCameraDisconnected()) {
    return 0;
  }
  m_session->SetMirror(skin::GetCheck(m_toggles[Catalogue::kMirrorToggle]) != 0);
  return 1;
}

std::intptr_t SettingPanel::OnLedClicked(skin::Object* /*control*/, std::uint32_t code,
                                         const void* /*data*/) {
  if (code != skin::EventClick) return 0;
  // The LED state lives only in the check box and in profiles.
  m_session->SetToggle(session::Toggle::Led, skin::GetCheck(m_toggles[Catalogue::kLedToggle]) != 0);
  return 1;
}

std::intptr_t SettingPanel::OnVideoOffClicked(skin::Object* /*control*/, std::uint32_t code,
                                              const void* /*data*/) {
  if (code != skin::EventClick) return 0;
  m_session->SetToggle(session::Toggle::VideoOff,
                       skin::GetCheck(m_toggles[Catalogue::kVideoOffToggle]) != 0);
  return 1;
}

std::intptr_t SettingPanel::RestoreDefaults(skin::Object* /*control*/, std::uint32_t code,
                                            const void* /*data*/) {
  const session::CameraInterfaces& interfaces = m_session->Interfaces();
  if (code != skin::EventClick || !interfaces.videoProcAmp || !interfaces.cameraControl ||
      IsCameraDisconnected()) {
    return 0;
  }
  ResetControlStates();
  // The rows show the defaults last read at once (the session tells), and
  // what the camera reports once the writes are made.
  m_session->RestoreDefaults();
  return 1;
}

void SettingPanel::ResetControlStates() {
  const session::CameraReading& state = m_session->State();
  for (const Row& row : m_rows) {
    skin::SetEnabled(row.valueBox, 0);
    skin::SetEnabled(row.autoCheck, 0);
    skin::SetCheck(row.autoCheck, 0);
    skin::SetEnabled(row.slider, 0);
    skin::SetVisible(row.label, 0);
    const session::RowReading& shown = state.rows[static_cast<std::size_t>(row.index)];
    if (!shown.ranged) continue;
    if (shown.CanManual()) skin::SetEnabled(row.slider, 1);
    if (shown.CanAuto()) skin::SetEnabled(row.autoCheck, 1);
    skin::SetVisible(row.label, 1);
  }
  // The LED and video-off boxes have no device behind them: they stay as
  // the fill at start leaves them.
  skin::Object* mirror = m_toggles[Catalogue::kMirrorToggle];
  skin::SetEnabled(mirror, state.mirror.supported ? 1 : 0);
  skin::SetVisible(m_mirrorLabel, state.mirror.supported ? 1 : 0);
}

}  // namespace panel
