/*
 * Reads and writes one camera's settings through interfaces that the constructor takes from its
 * filter. Numbered rows reach one of two property interfaces through Row, the mirror is handled
 * pin by pin, and the extra controls go by driver id. The setters hand LoggedWrite the setting a
 * write will leave behind together with the write itself, and Apply and RestoreDefaults are built
 * on those setters. Two members change as the object is used: the pin enumerator's position, and
 * the table of extra keys that ReadExtras fills and SetExtra searches. ApplyToReading,
 * CaptureProfile and CaptureExtras work on readings alone.
 */
#include "session/bound_camera.h"

#include <algorithm>
#include <utility>

namespace session {
namespace {

using Catalogue = camera::CameraPropertyCatalogue;
using camera::VideoProcAmp_Flags_Auto;
using camera::VideoProcAmp_Flags_Manual;

constexpr std::int32_t kFlipBit = camera::VideoControlFlag_FlipHorizontal;

// Runs `visit` on each pin of the filter from the first, one fetch at a
// time, until no pin is fetched or a fetch fails; each pin is released
// before the next is fetched.
template <typename Visit>
void ForEachPin(camera::IEnumPins& pins, Visit&& visit) {
  // All walks share one enumerator, which stays where the last walk stopped. Without the reset, a
  // second walk would start at the end and find no pins.
  pins.Reset();
  for (;;) {
    camera::RefPtr<camera::IPin> pin;
    // Compared with StatusOk rather than tested with Failed, so a success code other than StatusOk
    // ends the walk too.
    if (pins.Next(pin) != camera::StatusOk || !pin) return;
    visit(*pin);
  }
}

// What a write of `flags` and `value` to `row` leaves the row at.
profiles::LastSetting RowSetting(int row, std::int32_t value, std::int32_t flags) {
  // In automatic mode the camera picks the value, so 0 is recorded in its place: value 40 with the
  // automatic flag gives {key, true, 0}, and with the manual flag {key, false, 40}.
  const bool automatic = (flags & VideoProcAmp_Flags_Auto) != 0;
  return profiles::LastSetting{profiles::RowSettingKey(row), automatic, automatic ? 0 : value};
}

bool CanFlip(camera::IAMVideoControl& control, camera::IPin& pin) {
  camera::PinDirection direction = camera::PINDIR_INPUT;
  // A pin that cannot tell its direction counts as one that cannot flip, and the capabilities are
  // asked of output pins only.
  if (camera::Failed(pin.QueryDirection(direction)) || direction != camera::PINDIR_OUTPUT) {
    return false;
  }
  std::int32_t caps = 0;
  return camera::Succeeded(control.GetCaps(&pin, caps)) && (caps & kFlipBit) != 0;
}

}  // namespace

BoundCamera::BoundCamera(camera::RefPtr<camera::IBaseFilter> filter) : m_filter(std::move(filter)) {
  if (!m_filter) return;
  m_videoProcAmp = m_filter->QueryVideoProcAmp();
  m_cameraControl = m_filter->QueryCameraControl();
  m_videoControl = m_filter->QueryVideoControl();
  // A failed enumeration clears the pointer, so testing m_pins is enough to know that the pins can
  // be walked.
  if (camera::Failed(m_filter->EnumPins(m_pins))) m_pins = nullptr;
  m_extras = m_filter->QueryExtraControls();
}

camera::IPropertyControl* BoundCamera::Row(int row) const {
  // Covers the markers used in WriteFailure as well: -1 and kExtraRow give null here and never
  // reach the catalogue.
  if (row < 0 || row >= kRowCount) return nullptr;
  if (Catalogue::Interface(row) == camera::PropertyInterface::VideoProcAmp) {
    return m_videoProcAmp.Get();
  }
  return m_cameraControl.Get();
}

// The result fills in two stages: `ranged` with the limits once GetRange succeeds, then `read`
// with value and mode once Get succeeds too. A row can therefore be ranged but not read. `gone` is
// raised here and never cleared, so Read can pass one flag through all rows, and a later row that
// answers does not undo it.
RowReading BoundCamera::ReadRow(int row, bool* gone) {
  RowReading out;
  camera::IPropertyControl* control = Row(row);
  if (control == nullptr) return out;
  const std::int32_t property = Catalogue::PropertyId(row);
  PropertyRange range;
  const camera::Status ranged = control->GetRange(property, range.minimum, range.maximum,
                                                  range.step, range.defaultValue, range.caps);
  if (camera::Failed(ranged)) {
    if (gone != nullptr && ranged == camera::StatusDeviceGone) *gone = true;
    return out;
  }
  out.ranged = true;
  out.range = range;
  std::int32_t value = 0;
  std::int32_t mode = 0;
  const camera::Status read = control->Get(property, value, mode);
  if (camera::Failed(read)) {
    if (gone != nullptr && read == camera::StatusDeviceGone) *gone = true;
    return out;
  }
  out.read = true;
  out.value = value;
  out.mode = mode;
  return out;
}

// One pin is enough for each flag: `supported` needs a pin that can flip, `readable` such a pin
// whose mode was read, and `on` one with the flip bit set. With two flipping pins, one mirrored
// and one not, the mirror reads as on.
MirrorReading BoundCamera::ReadMirror() {
  MirrorReading out;
  if (!m_pins || !m_videoControl) return out;
  out.pinsRead = true;
  ForEachPin(*m_pins, [&](camera::IPin& pin) {
    if (!CanFlip(*m_videoControl, pin)) return;
    out.supported = true;
    std::int32_t mode = 0;
    // A pin whose mode cannot be read leaves the mirror as it is.
    if (camera::Succeeded(m_videoControl->GetMode(&pin, mode))) {
      out.readable = true;
      if ((mode & kFlipBit) != 0) out.on = true;
    }
  });
  return out;
}

std::vector<camera::ExtraControlInfo> BoundCamera::ReadExtras() {
  std::vector<camera::ExtraControlInfo> controls;
  if (!m_extras || camera::Failed(m_extras->ListControls(controls))) return {};
  // Cleared only once the new list is in hand, so a failed listing leaves the earlier keys in
  // place for SetExtra.
  m_extraKeys.clear();
  for (const camera::ExtraControlInfo& control : controls) {
    if (IsKeptExtra(control)) m_extraKeys[control.id] = camera::ExtraControlKey(control.name);
  }
  return controls;
}

CameraReading BoundCamera::Read() {
  CameraReading reading;
  for (int row = 0; row < kRowCount; ++row) {
    // A row that reports the device gone does not end the reading: the other rows, the mirror and
    // the extras are still asked, and the caller has to look at `gone`.
    reading.rows[static_cast<std::size_t>(row)] = ReadRow(row, &reading.gone);
  }
  reading.mirror = ReadMirror();
  reading.extras = ReadExtras();
  return reading;
}

camera::Status BoundCamera::SetExtra(std::uint32_t id, std::int32_t value) {
  if (!m_extras) return camera::StatusNotSupported;
  // Keys exist only after a listing, so a logged write that finds none fetches the list first.
  // Without a log no key is needed, and the slow listing is spared.
  if (m_log != nullptr && m_extraKeys.empty()) ReadExtras();
  const auto key = m_extraKeys.find(id);
  // A button's press, or a control a profile does not keep, is no setting.
  if (key == m_extraKeys.end() || !profiles::IsLastSettingKey(key->second)) return m_extras->SetValue(id, value);
  return LoggedWrite(m_log, m_deviceId, profiles::LastSetting{key->second, false, value},
                     [&] { return m_extras->SetValue(id, value); });
}

std::optional<std::int32_t> BoundCamera::ReadExtraValue(std::uint32_t id) {
  if (!m_extras) return std::nullopt;
  camera::ExtraControlState state;
  // A state can be fetched without its value having been read, so both conditions must hold before
  // the value counts.
  if (camera::Failed(m_extras->GetState(id, state)) || !state.valueRead) return std::nullopt;
  return state.value;
}

void BoundCamera::ReadExtraFlags(std::vector<camera::ExtraControlInfo>& controls) {
  if (!m_extras) return;
  for (camera::ExtraControlInfo& control : controls) {
    if (!camera::IsShownType(control.type)) continue;
    camera::ExtraControlState state;
    // A control whose state cannot be fetched keeps the flag it came with.
    if (camera::Succeeded(m_extras->GetState(control.id, state))) control.inactive = state.inactive;
  }
}

// Only StatusDeviceGone counts as no answer. Any other failure still gives true, and so does a
// camera with neither property interface, which is not asked at all.
bool BoundCamera::Answers() {
  for (int row = 0; row < kRowCount; ++row) {
    camera::IPropertyControl* control = Row(row);
    if (control == nullptr) continue;
    std::int32_t value = 0;
    std::int32_t mode = 0;
    if (control->Get(Catalogue::PropertyId(row), value, mode) == camera::StatusDeviceGone) {
      return false;
    }
  }
  return true;
}

// The value is passed on as given; a caller that needs it within the row's range clamps it first,
// as Apply does for its manual values.
camera::Status BoundCamera::Set(int row, std::int32_t value, std::int32_t flags) {
  camera::IPropertyControl* control = Row(row);
  if (control == nullptr) return camera::StatusNotSupported;
  return LoggedWrite(m_log, m_deviceId, RowSetting(row, value, flags),
                     [&] { return control->Set(Catalogue::PropertyId(row), value, flags); });
}

// `written` receives the value about to be sent, and `reported` tells whether it came from the
// camera. With a fallback of 50, a camera reporting 62 gets 62 and `reported` is true; if Get
// fails it gets 50 and `reported` is false. When StatusNotSupported is returned before any write,
// `written` is left untouched.
camera::Status BoundCamera::SetManualAtCurrent(int row, std::int32_t fallback, bool& reported,
                                               std::int32_t& written) {
  reported = false;
  camera::IPropertyControl* control = Row(row);
  if (control == nullptr) return camera::StatusNotSupported;
  const std::int32_t property = Catalogue::PropertyId(row);
  PropertyRange range;
  if (camera::Failed(control->GetRange(property, range.minimum, range.maximum, range.step,
                                       range.defaultValue, range.caps)) ||
      (range.caps & VideoProcAmp_Flags_Manual) == 0) {
    return camera::StatusNotSupported;
  }
  std::int32_t value = fallback;
  std::int32_t mode = 0;
  reported = camera::Succeeded(control->Get(property, value, mode));
  // A failing Get may have changed `value` already, so the fallback is put back.
  if (!reported) value = fallback;
  written = value;
  return LoggedWrite(m_log, m_deviceId, RowSetting(row, value, VideoProcAmp_Flags_Manual),
                     [&] { return control->Set(property, value, VideoProcAmp_Flags_Manual); });
}

camera::Status BoundCamera::SetMirror(bool on) {
  if (!m_pins || !m_videoControl) return camera::StatusNotSupported;
  // The log gets one entry for the mirror as a whole, 1 or 0, however many pins are written.
  return LoggedWrite(m_log, m_deviceId, profiles::LastSetting{profiles::MirrorSettingKey, false, on ? 1 : 0},
                     [&] { return SetMirrorOfPins(on); });
}

// Expects m_pins and m_videoControl to be set; SetMirror checks both before it comes here.
camera::Status BoundCamera::SetMirrorOfPins(bool on) {
  camera::Status result = camera::StatusNotSupported;
  ForEachPin(*m_pins, [&](camera::IPin& pin) {
    std::int32_t mode = 0;
    // Writing back a mode that was never read could change the pin's other
    // bits; such a pin is left alone.
    camera::Status status = m_videoControl->GetMode(&pin, mode);
    if (camera::Succeeded(status)) {
      status = m_videoControl->SetMode(&pin, on ? (mode | kFlipBit) : (mode & ~kFlipBit));
    }
    // Every pin is written, but only the pins that can flip tell whether the
    // picture is mirrored now: another that refuses the bit changes nothing.
    if (!CanFlip(*m_videoControl, pin)) return;
    // A status is taken while the result is still StatusNotSupported, and after that only if it is
    // a failure. Pins giving StatusOk, StatusFail, StatusOk thus end in StatusFail, and a later
    // success does not hide it. If no pin can flip, the result stays StatusNotSupported.
    if (result == camera::StatusNotSupported || camera::Failed(status)) result = status;
  });
  return result;
}

void BoundCamera::RestoreDefaults() {
  for (int row = 0; row < kRowCount; ++row) {
    camera::IPropertyControl* control = Row(row);
    if (control == nullptr) continue;
    const std::int32_t property = Catalogue::PropertyId(row);
    PropertyRange range;
    if (camera::Failed(control->GetRange(property, range.minimum, range.maximum, range.step,
                                         range.defaultValue, range.caps))) {
      continue;
    }
    // The status of this write is not needed, because the mode is read back next: the default is
    // then written again in whichever mode the camera reports. A row without automatic mode gets
    // only that second write, in its present mode.
    if ((range.caps & VideoProcAmp_Flags_Auto) != 0) Set(row, range.defaultValue, VideoProcAmp_Flags_Auto);
    std::int32_t value = 0;
    std::int32_t mode = 0;
    if (camera::Succeeded(control->Get(property, value, mode))) Set(row, range.defaultValue, mode);
  }
  // Listing here also refills the key table, so the SetExtra calls below find their keys without
  // listing again.
  for (const camera::ExtraControlInfo& control : ReadExtras()) {
    if (!IsKeptExtra(control) || camera::Failed(camera::CheckExtraValue(control, control.defaultValue))) {
      continue;
    }
    SetExtra(control.id, static_cast<std::int32_t>(control.defaultValue));
  }
}

// A refused write is added to the list and the work goes on, so one call can return several
// failures, even two for the same row: one from the manual pass and one from the automatic pass.
std::vector<WriteFailure> BoundCamera::Apply(const profiles::CameraProfile& profile,
                                             const profiles::ExtraSettings& extras) {
  std::vector<WriteFailure> failures;
  // Kept from the first pass so that the second can test for automatic mode without asking the
  // camera for each range again.
  std::array<PropertyRange, kRowCount> ranges{};
  std::array<bool, kRowCount> ranged{};
  for (int row = 0; row < kRowCount; ++row) {
    const auto index = static_cast<std::size_t>(row);
    camera::IPropertyControl* control = Row(row);
    if (control == nullptr) continue;
    PropertyRange& range = ranges[index];
    ranged[index] = camera::Succeeded(control->GetRange(Catalogue::PropertyId(row), range.minimum,
                                                        range.maximum, range.step,
                                                        range.defaultValue, range.caps));
    if (!ranged[index] || (range.caps & VideoProcAmp_Flags_Manual) == 0) continue;
    // std::clamp requires its lower bound not to exceed its upper one, so the upper is raised to
    // the minimum if a driver reports them reversed. For a range of 0 to 100 a stored 130 becomes
    // 100; for a reported minimum of 10 and maximum of 5 every value becomes 10.
    const std::int32_t value = std::clamp(profile.values[index], range.minimum,
                                          std::max(range.minimum, range.maximum));
    const camera::Status status = Set(row, value, VideoProcAmp_Flags_Manual);
    if (camera::Failed(status)) failures.push_back({row, status, 0, {}});
  }
  // A separate pass after the manual one, because a manual write to a row takes it out of
  // automatic mode again.
  for (int row = 0; row < kRowCount; ++row) {
    const auto index = static_cast<std::size_t>(row);
    if (!ranged[index] || profile.autoFlags[index] == 0 ||
        (ranges[index].caps & VideoProcAmp_Flags_Auto) == 0) {
      continue;
    }
    const camera::Status status = Set(row, profile.values[index], VideoProcAmp_Flags_Auto);
    if (camera::Failed(status)) failures.push_back({row, status, 0, {}});
  }
  if (!extras.empty()) {
    // In the driver's order, so that a mode control comes before the
    // controls it makes active.
    for (const camera::ExtraControlInfo& control : ReadExtras()) {
      if (!IsKeptExtra(control)) continue;
      const auto setting = std::find_if(extras.begin(), extras.end(), [&](const profiles::ExtraSetting& s) {
        return s.SameControl(control.id, control.name);
      });
      // A control without a stored setting, or with a value that fails the check, is passed over
      // and not listed as a failure.
      if (setting == extras.end() || camera::Failed(camera::CheckExtraValue(control, setting->value))) continue;
      const camera::Status status = SetExtra(control.id, setting->value);
      if (camera::Failed(status)) failures.push_back({kExtraRow, status, control.id, control.name});
    }
  }
  // Asked first because SetMirror returns StatusNotSupported on a camera that cannot flip, which
  // would otherwise be listed as a failure.
  if (ReadMirror().supported) {
    const camera::Status status = SetMirror(profile.MirrorFilp != 0);
    if (camera::Failed(status)) failures.push_back({-1, status, 0, {}});
  }
  return failures;
}

CameraReading ApplyToReading(const CameraReading& reading, const profiles::CameraProfile& profile) {
  CameraReading out = reading;
  for (int row = 0; row < kRowCount; ++row) {
    const auto index = static_cast<std::size_t>(row);
    RowReading& shown = out.rows[index];
    // Rows that were not read stay as they were, as do the extras, which this function leaves
    // alone.
    if (!shown.read) continue;
    shown.value = std::clamp(profile.values[index], shown.range.minimum,
                             std::max(shown.range.minimum, shown.range.maximum));
    // A profile that asks for automatic mode on a row without it is shown as manual, matching
    // Apply, which skips the automatic write for such a row.
    shown.mode = profile.autoFlags[index] != 0 && shown.CanAuto() ? VideoProcAmp_Flags_Auto
                                                                  : VideoProcAmp_Flags_Manual;
  }
  if (out.mirror.supported) out.mirror.on = profile.MirrorFilp != 0;
  return out;
}

profiles::CameraProfile CaptureProfile(const CameraReading& reading, const Toggles& toggles,
                                       std::u16string_view deviceId, std::u16string_view name) {
  // The zeroing matters: the loop below passes over unread rows, and this is where their 0 comes
  // from.
  profiles::CameraProfile profile{};
  // The same cut as every look-up applies, so the record finds its camera.
  profiles::SetDevVidPid(profile, deviceId);
  profiles::SetProfileName(profile, name);
  for (int row = 0; row < kRowCount; ++row) {
    const auto index = static_cast<std::size_t>(row);
    const RowReading& shown = reading.rows[index];
    if (!shown.read) continue;
    profile.values[index] = shown.value;
    profile.autoFlags[index] = shown.IsAuto() ? 1 : 0;
  }
  profile.MirrorFilp = reading.mirror.supported && reading.mirror.on ? 1 : 0;
  profile.LedOn = toggles.led ? 1 : 0;
  profile.VidOff = toggles.videoOff ? 1 : 0;
  return profile;
}

profiles::ExtraSettings CaptureExtras(const CameraReading& reading) {
  profiles::ExtraSettings settings;
  for (const camera::ExtraControlInfo& control : reading.extras) {
    if (IsKeptExtra(control)) settings.push_back({control.id, control.name, control.value});
  }
  return settings;
}

camera::RefPtr<camera::IControlEvents> BoundCamera::FollowChanges(const CameraReading& reading) {
  if (!m_filter) return nullptr;
  camera::RefPtr<camera::IControlEvents> events = m_filter->QueryControlEvents();
  if (!events) return nullptr;
  for (int row = 0; row < kRowCount; ++row) {
    // A known range is enough, so a row whose value could not be read is still followed. Row is
    // tested too because `reading` is the caller's and need not match the interfaces held here.
    if (!reading.rows[static_cast<std::size_t>(row)].ranged || Row(row) == nullptr) continue;
    events->SubscribeProperty(Catalogue::Interface(row), Catalogue::PropertyId(row));
  }
  if (reading.mirror.supported) events->SubscribeMirror();
  for (const camera::ExtraControlInfo& control : reading.extras) {
    if (camera::IsShownType(control.type)) events->SubscribeControl(control.id);
  }
  return events;
}

int BoundCamera::RowOf(const camera::ControlEvent& event) {
  if (event.target != camera::ControlTarget::PropertyValue &&
      event.target != camera::ControlTarget::PropertyMode) {
    return -1;
  }
  for (int row = 0; row < kRowCount; ++row) {
    // Both parts must match, since the two interfaces number their properties separately and the
    // same id can occur in each.
    if (Catalogue::Interface(row) == event.interface && Catalogue::PropertyId(row) == event.property) {
      return row;
    }
  }
  return -1;
}

}  // namespace session
