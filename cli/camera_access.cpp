/*
 * Works on cameras straight through the capture interfaces, with no session in between.
 * ListCameras builds entries from the backend's enumerator and marks the one the selection rule
 * picks; ChooseCamera then finds the entry a user's text means. OpenCamera wraps one bound filter,
 * asks it once for its control interfaces, and addresses properties by catalogue row. Reads come
 * before writes where a write needs the current state, as in SetAutomatic, SetMirror and Apply. A
 * missing interface reads as unsupported and refuses writes with StatusNotSupported.
 */
#include "cli/camera_access.h"

#include <algorithm>
#include <cctype>

#include "camera/camera_backend.h"
#include "camera/camera_property_catalogue.h"
#include "camera/device_selection.h"
#include "platform/text.h"
#include "profiles/chosen_camera_file.h"
#include "profiles/profile_attribute_table.h"

namespace cli {
namespace {

using Catalogue = camera::CameraPropertyCatalogue;
using camera::VideoProcAmp_Flags_Auto;
using camera::VideoProcAmp_Flags_Manual;
constexpr std::int32_t kFlipBit = camera::VideoControlFlag_FlipHorizontal;

// A device path's display name ends in "#{class}\" and the node's name.
std::string NodeOf(std::u16string_view displayName) {
  // With "...#{class}\video0" the search for the closing mark starts at "#{", so an earlier "}\"
  // is not taken for the end of the class. The mark's two units are skipped and "video0" becomes
  // "/dev/video0".
  const std::size_t classStart = displayName.find(u"#{");
  if (classStart == std::u16string_view::npos) return {};
  const std::size_t mark = displayName.find(u"}\\", classStart);
  if (mark == std::u16string_view::npos) return {};
  const std::string node = platform::Utf16ToUtf8(displayName.substr(mark + 2));
  if (node.empty() || node.find('/') != std::string::npos) return {};
  return "/dev/" + node;
}

// Calls `visit` for output pins whose capabilities include the flip bit. A pin whose direction or
// capabilities cannot be read is passed over, while a failed Next ends the walk. When no pin
// qualifies, `visit` is not called and the callers keep their unsupported result.
template <typename Visit>
void ForEachFlipPin(camera::IBaseFilter& filter, camera::IAMVideoControl& control, Visit&& visit) {
  camera::RefPtr<camera::IEnumPins> pins;
  if (camera::Failed(filter.EnumPins(pins)) || !pins) return;
  pins->Reset();
  for (;;) {
    camera::RefPtr<camera::IPin> pin;
    if (pins->Next(pin) != camera::StatusOk || !pin) return;
    camera::PinDirection direction = camera::PINDIR_INPUT;
    std::int32_t caps = 0;
    if (camera::Failed(pin->QueryDirection(direction)) || direction != camera::PINDIR_OUTPUT) continue;
    if (camera::Failed(control.GetCaps(pin.Get(), caps)) || (caps & kFlipBit) == 0) continue;
    visit(*pin);
  }
}

}  // namespace

std::vector<CameraEntry> ListCameras(camera::CameraBackend& backend, const platform::Platform& services) {
  std::vector<CameraEntry> cameras;
  camera::RefPtr<camera::ICreateDevEnum> create;
  camera::RefPtr<camera::IEnumMoniker> devices;
  if (camera::Failed(backend.CreateDeviceEnumerator(create)) || !create ||
      create->CreateClassEnumerator(camera::DeviceCategory::VideoInput, devices, 0) != camera::StatusOk ||
      !devices) {
    // A backend without an enumerator gives an empty list, not an error. CreateClassEnumerator
    // must return exactly StatusOk: another success code also counts as no devices.
    return cameras;
  }
  camera::RefPtr<camera::IMoniker> device;
  while (devices->Next(device) == camera::StatusOk && device) {
    CameraEntry entry;
    if (camera::Failed(device->ReadFriendlyName(entry.name))) continue;
    std::u16string display;
    if (camera::Succeeded(device->GetDisplayName(display))) {
      entry.deviceId = camera::DeviceIdOf(display);
      entry.node = NodeOf(display);
    }
    // The virtual-capture driver's devices by name, other virtual drivers'
    // (a loopback device, one with no bus) as the backend tells them.
    entry.isVirtual = camera::IsVirtualDeviceName(entry.name) || device->IsVirtualDevice();
    entry.moniker = device;
    cameras.push_back(std::move(entry));
  }

  // The window's camera: the one the user chose there while it is present,
  // else the selection rule's.
  camera::RefPtr<camera::IBaseFilter> chosen;
  char16_t chosenId[camera::kDeviceIdCapacity] = {};
  camera::SelectCaptureDevice(backend, services, chosen, chosenId, camera::kDeviceIdCapacity,
                              profiles::ReadChosenCamera(services));
  // No entry is marked when the selection finds no camera or gives no id. Virtual entries are
  // excluded, and the loop stops at the first match, so two entries with one id cannot both be the
  // default.
  const std::u16string_view chosenText = platform::BufferText(chosenId, camera::kDeviceIdCapacity);
  if (chosen && !chosenText.empty()) {
    for (CameraEntry& entry : cameras) {
      if (!entry.isVirtual && entry.deviceId == chosenText) {
        entry.isDefault = true;
        break;
      }
    }
  }
  return cameras;
}

// The pointer leads into `cameras` and holds only as long as that vector is unchanged.
const CameraEntry* ChooseCamera(const std::vector<CameraEntry>& cameras, const std::string& choice) {
  if (choice.empty()) {
    for (const CameraEntry& entry : cameras) {
      if (entry.isDefault) return &entry;
    }
    return nullptr;
  }
  const std::u16string wanted = platform::Utf8ToUtf16(choice);
  // "video0" and "/dev/video0" both look for the node "/dev/video0". Nodes are tried over the
  // whole list before device ids, so a node match wins over an id match of an earlier entry.
  const std::string node = choice.starts_with("/") ? choice : "/dev/" + choice;
  for (const CameraEntry& entry : cameras) {
    if (!entry.node.empty() && entry.node == node) return &entry;
  }
  for (const CameraEntry& entry : cameras) {
    if (entry.deviceId.empty()) continue;
    if (platform::EqualsNoCase(entry.deviceId, wanted) ||
        platform::EqualsNoCase(profiles::ToDevVidPid(entry.deviceId), profiles::ToDevVidPid(wanted))) {
      return &entry;
    }
  }
  return nullptr;
}

// A null filter leaves the interfaces null, so Capture still gives a record with zero values and
// Apply writes nothing.
OpenCamera::OpenCamera(camera::RefPtr<camera::IBaseFilter> filter) : m_filter(std::move(filter)) {
  if (!m_filter) return;
  m_videoProcAmp = m_filter->QueryVideoProcAmp();
  m_cameraControl = m_filter->QueryCameraControl();
  m_videoControl = m_filter->QueryVideoControl();
}

// Rows the catalogue does not give to VideoProcAmp go to the camera control interface. The result
// is null when the filter lacks that interface.
camera::IPropertyControl* OpenCamera::Interface(int row) const {
  if (Catalogue::Interface(row) == camera::PropertyInterface::VideoProcAmp) return m_videoProcAmp.Get();
  return m_cameraControl.Get();
}

PropertyState OpenCamera::ReadProperty(int row) {
  PropertyState state;
  state.row = row;
  camera::IPropertyControl* control = Interface(row);
  if (control == nullptr) return state;
  const std::int32_t id = Catalogue::PropertyId(row);
  state.supported = camera::Succeeded(
      control->GetRange(id, state.minimum, state.maximum, state.step, state.defaultValue, state.caps));
  if (!state.supported) return state;
  state.readable = camera::Succeeded(control->Get(id, state.value, state.mode));
  return state;
}

MirrorState OpenCamera::ReadMirror() {
  MirrorState state;
  if (!m_filter || !m_videoControl) return state;
  ForEachFlipPin(*m_filter, *m_videoControl, [&](camera::IPin& pin) {
    state.supported = true;
    std::int32_t mode = 0;
    if (camera::Succeeded(m_videoControl->GetMode(&pin, mode))) {
      state.readable = true;
      // With several flip pins, one that is mirrored is enough for `on`, and one readable pin for
      // `readable`.
      state.on = state.on || (mode & kFlipBit) != 0;
    }
  });
  return state;
}

camera::Status OpenCamera::SetManual(int row, std::int32_t value) {
  camera::IPropertyControl* control = Interface(row);
  if (control == nullptr) return camera::StatusNotSupported;
  return control->Set(Catalogue::PropertyId(row), value, VideoProcAmp_Flags_Manual);
}

camera::Status OpenCamera::SetAutomatic(int row) {
  camera::IPropertyControl* control = Interface(row);
  if (control == nullptr) return camera::StatusNotSupported;
  const PropertyState state = ReadProperty(row);
  // Set takes a value even with the automatic flag: the current one, so that the switch itself
  // asks for no other value, or the default when it cannot be read.
  return control->Set(Catalogue::PropertyId(row), state.readable ? state.value : state.defaultValue,
                      VideoProcAmp_Flags_Auto);
}

camera::Status OpenCamera::SetMirror(bool on) {
  if (!m_filter || !m_videoControl) return camera::StatusNotSupported;
  camera::Status result = camera::StatusNotSupported;
  ForEachFlipPin(*m_filter, *m_videoControl, [&](camera::IPin& pin) {
    std::int32_t mode = 0;
    // A mode that was never read is not written back with other bits guessed.
    camera::Status status = m_videoControl->GetMode(&pin, mode);
    if (camera::Succeeded(status)) {
      status = m_videoControl->SetMode(&pin, on ? (mode | kFlipBit) : (mode & ~kFlipBit));
    }
    // The first pin's status replaces the initial StatusNotSupported; after that a failure
    // replaces it. A success followed by StatusBusy gives StatusBusy, and StatusBusy followed by a
    // success stays StatusBusy.
    if (result == camera::StatusNotSupported || camera::Failed(status)) result = status;
  });
  return result;
}

profiles::CameraProfile OpenCamera::Capture(std::u16string_view deviceId, std::u16string_view name) {
  profiles::CameraProfile profile{};
  profiles::SetDevVidPid(profile, deviceId);
  profiles::SetProfileName(profile, name);
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    const PropertyState state = ReadProperty(row);
    // An unreadable row keeps the zeros of `profile{}`, for its value and its automatic flag
    // alike.
    if (!state.readable) continue;
    profile.values[static_cast<std::size_t>(row)] = state.value;
    profile.autoFlags[static_cast<std::size_t>(row)] = (state.mode & VideoProcAmp_Flags_Auto) != 0 ? 1 : 0;
  }
  profile.MirrorFilp = ReadMirror().on ? 1 : 0;
  return profile;
}

std::vector<OpenCamera::ApplyFailure> OpenCamera::Apply(const profiles::CameraProfile& profile) {
  std::vector<ApplyFailure> failures;
  // The second pass uses the capabilities kept here, so each row is read once, just before its
  // manual write.
  PropertyState states[Catalogue::kPropertyCount];
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    PropertyState& state = states[row];
    state = ReadProperty(row);
    if (!state.supported || (state.caps & VideoProcAmp_Flags_Manual) == 0) continue;
    const camera::Status status = SetManual(row, profile.values[static_cast<std::size_t>(row)]);
    if (camera::Failed(status)) failures.push_back({row, status});
  }
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    const PropertyState& state = states[row];
    if (!state.supported || profile.autoFlags[static_cast<std::size_t>(row)] == 0 ||
        (state.caps & VideoProcAmp_Flags_Auto) == 0) {
      continue;
    }
    // The profile's value is passed again with the automatic flag. `supported` proves that
    // Interface(row) is not null. A row refused in both passes appears twice in the list.
    const camera::Status status = Interface(row)->Set(
        Catalogue::PropertyId(row), profile.values[static_cast<std::size_t>(row)], VideoProcAmp_Flags_Auto);
    if (camera::Failed(status)) failures.push_back({row, status});
  }
  if (ReadMirror().supported) {
    const camera::Status status = SetMirror(profile.MirrorFilp != 0);
    if (camera::Failed(status)) failures.push_back({-1, status});
  }
  return failures;
}

int FindPropertyRow(std::string_view name) {
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    if (platform::EqualsNoCase(platform::Utf8ToUtf16(name), platform::Utf8ToUtf16(PropertyName(row)))) {
      return row;
    }
  }
  return -1;
}

std::string PropertyName(int row) {
  for (const profiles::ProfileAttribute& attribute : profiles::ProfileAttributeTable) {
    // Rows and table entries are joined through the cell number, not by position; a row without an
    // attribute gets an empty name.
    if (attribute.cell != profiles::CellValue(static_cast<std::size_t>(row))) continue;
    std::string name = platform::Utf16ToUtf8(attribute.name);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return name;
  }
  return {};
}

}  // namespace cli
