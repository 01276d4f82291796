/*
 * Finds the camera to use among the backend's video-input devices and turns display names into ids
 * and device nodes. SelectCaptureDevice tries the caller's preferred id first, then scans for the
 * name published in shared memory, physical devices before loopback ones. ListCaptureDevices walks
 * the same kind of enumeration but opens no device. Both rewind the enumerator before each walk,
 * because it keeps its position between calls to Next.
 */
#include "camera/device_selection.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "camera/camera_backend.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace camera {
namespace {

// Takes the lowest byte first whatever the host's byte order, so 2A 01 00 00 gives 298. Each byte
// is widened before its shift, as a high last byte shifted by 24 would not fit a signed int. The
// caller makes sure that four bytes can be read.
std::uint32_t ReadLittleEndian32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void WriteDebug(const platform::Platform& services, std::u16string_view line) {
  if (services.debug != nullptr) services.debug->Write(line);
}

}  // namespace

bool IsVirtualDeviceName(std::u16string_view friendlyName) {
  return std::find(kVirtualDeviceNames.begin(), kVirtualDeviceNames.end(), friendlyName) !=
         kVirtualDeviceNames.end();
}

bool ReadSharedCaptureRecord(const platform::Platform& services, char16_t* buffer,
                             std::size_t capacity, std::uint32_t* auxValue) {
  // Both outputs are cleared before anything can fail, so a false return leaves an empty name and
  // 0, not old contents.
  if (buffer != nullptr && capacity > 0) std::fill(buffer, buffer + capacity, u'\0');
  if (auxValue != nullptr) *auxValue = 0;

  std::unique_ptr<platform::SharedMapping> mapping;
  if (services.sharedMemory != nullptr) {
    mapping = services.sharedMemory->OpenMapping(std::u16string(SharedCaptureRecord::kMappingName));
  }
  if (!mapping) {
    WriteDebug(services, u"Could not Open Mapping File");
    return false;
  }
  std::size_t mapped = 0;
  const std::uint8_t* view = mapping->Map(SharedCaptureRecord::kViewBytes, &mapped);
  if (view == nullptr) {
    WriteDebug(services, u"Could not MapViewOfFile");
    return false;
  }
  // The writer may shrink its object; nothing beyond the mapped bytes is read.
  mapped = std::min(mapped, SharedCaptureRecord::kViewBytes);
  // More than 20 mapped bytes means that the number fields, which end at byte 19, and the first
  // byte of the name can be read below.
  if (buffer == nullptr || capacity == 0 || mapped <= SharedCaptureRecord::kDeviceNameOffset) {
    return false;
  }
  // Each field is read once: the writer may change the record meanwhile.
  const std::uint32_t active = ReadLittleEndian32(view + SharedCaptureRecord::kActiveOffset);
  const std::uint32_t nameLength = ReadLittleEndian32(view + SharedCaptureRecord::kNameLengthOffset);
  const std::uint8_t* name = view + SharedCaptureRecord::kDeviceNameOffset;
  // The length in bytes is held against the capacity in characters, as the
  // driver's readers have always done: a name above capacity - 1 bytes is
  // ignored even though the buffer could hold it.
  if (active == 0 || name[0] == 0 || nameLength == 0 || nameLength > capacity - 1 ||
      nameLength > mapped - SharedCaptureRecord::kDeviceNameOffset) {
    return false;
  }
  // Joins two bytes per unit, low byte first: 41 00 42 00 becomes 0x0041, 0x0042. The OR works
  // because the buffer was zeroed above, and the same zeros end the text.
  for (std::size_t i = 0; i < nameLength; ++i) {
    const auto byte = static_cast<char16_t>(name[i]);
    buffer[i / 2] = static_cast<char16_t>(buffer[i / 2] | (i % 2 == 0 ? byte : byte << 8));
  }
  if (auxValue != nullptr) *auxValue = ReadLittleEndian32(view + SharedCaptureRecord::kAuxValueOffset);
  return true;
}

void ExtractDeviceId(std::u16string_view displayName, char16_t* deviceId, std::size_t capacity) {
  if (deviceId == nullptr || capacity == 0) return;
  std::fill(deviceId, deviceId + capacity, u'\0');
  std::size_t start = displayName.find(u"\\\\?");
  if (start == std::u16string_view::npos) start = 0;
  std::u16string_view fragment = displayName.substr(start);
  fragment = fragment.substr(0, fragment.find(u"#{"));
  platform::CopyText(deviceId, capacity, fragment);
}

namespace {

RefPtr<IEnumMoniker> EnumerateVideoInput(CameraBackend& backend) {
  RefPtr<ICreateDevEnum> deviceEnumerator;
  if (Failed(backend.CreateDeviceEnumerator(deviceEnumerator)) || !deviceEnumerator) {
    return nullptr;
  }
  RefPtr<IEnumMoniker> devices;
  const Status created =
      deviceEnumerator->CreateClassEnumerator(DeviceCategory::VideoInput, devices, 0);
  if (Failed(created) || !devices) return nullptr;
  return devices;
}

}  // namespace

// Goes through a buffer of kDeviceIdCapacity units, so a long id is cut just as it is for a caller
// whose buffer has that size, and the two still compare equal.
std::u16string DeviceIdOf(std::u16string_view displayName) {
  char16_t buffer[kDeviceIdCapacity] = {};
  ExtractDeviceId(displayName, buffer, kDeviceIdCapacity);
  return std::u16string(platform::BufferText(buffer, kDeviceIdCapacity));
}

RefPtr<IBaseFilter> SelectCaptureDevice(CameraBackend& backend, const platform::Platform& services,
                                        RefPtr<IBaseFilter>& filter, char16_t* deviceId,
                                        std::size_t deviceIdCapacity,
                                        std::u16string_view preferredDeviceId) {
  filter = nullptr;
  RefPtr<IEnumMoniker> devices = EnumerateVideoInput(backend);
  if (!devices) return nullptr;

  RefPtr<IMoniker> device;
  // IsVirtualDevice is not asked in this search, so a loopback device can be taken by its id; the
  // names in kVirtualDeviceNames are still refused.
  if (!preferredDeviceId.empty()) {
    devices->Reset();
    while (devices->Next(device) == StatusOk && device) {
      std::u16string friendlyName;
      std::u16string displayName;
      if (Failed(device->ReadFriendlyName(friendlyName)) || IsVirtualDeviceName(friendlyName) ||
          Failed(device->GetDisplayName(displayName)) ||
          !platform::EqualsNoCase(DeviceIdOf(displayName), preferredDeviceId)) {
        continue;
      }
      RefPtr<IBaseFilter> bound;
      // The first match that cannot be opened ends this search, and the general scan below takes
      // over.
      if (Failed(device->BindToObject(bound)) || !bound) break;
      filter = bound;
      ExtractDeviceId(displayName, deviceId, deviceIdCapacity);
      return filter;
    }
  }

  char16_t published[kDeviceIdCapacity] = {};
  // The result can be ignored: on failure the buffer stays empty, and with an empty name the scan
  // takes the first device that opens.
  ReadSharedCaptureRecord(services, published, kDeviceIdCapacity, nullptr);
  const std::u16string_view publishedName = platform::BufferText(published, kDeviceIdCapacity);

  // Physical cameras first; a loopback device only when there is no other.
  for (const bool virtualDriver : {false, true}) {
    devices->Reset();
    bool takeThisDevice = true;
    while (devices->Next(device) == StatusOk && device) {
      std::u16string friendlyName;
      if (Failed(device->ReadFriendlyName(friendlyName))) continue;
      if (IsVirtualDeviceName(friendlyName)) continue;
      if (device->IsVirtualDevice() != virtualDriver) continue;
      // A device that cannot be opened is passed over like one without a
      // name, so that it neither ends the scan with no filter nor lends its
      // DeviceId to the filter of an earlier device.
      RefPtr<IBaseFilter> bound;
      if (Failed(device->BindToObject(bound)) || !bound) continue;
      filter = bound;
      std::u16string displayName;
      if (Succeeded(device->GetDisplayName(displayName))) {
        ExtractDeviceId(displayName, deviceId, deviceIdCapacity);
        // The published text is compared with the whole display name, case included, not with the
        // DeviceId. Without a match the scan goes on and filter holds the latest device opened:
        // with A and B present and C published, B remains.
        if (!publishedName.empty()) takeThisDevice = publishedName == displayName;
      }
      if (takeThisDevice) break;
    }
    // A physical device that opened, matching or not, keeps the loopback pass from running.
    if (filter) break;
  }
  return filter;
}

std::string DeviceNodeOf(std::u16string_view displayName) {
  const std::size_t classStart = displayName.find(u"#{");
  if (classStart == std::u16string_view::npos) return {};
  // In "#{c}\video0" the mark is the closing brace with its backslash, so the node starts two
  // units later and gives "/dev/video0".
  const std::size_t mark = displayName.find(u"}\\", classStart);
  if (mark == std::u16string_view::npos) return {};
  const std::string node = platform::Utf16ToUtf8(displayName.substr(mark + 2));
  // A name with a slash is refused, so that the result is a single name right after "/dev/".
  if (node.empty() || node.find('/') != std::string::npos) return {};
  return "/dev/" + node;
}

std::vector<CaptureDeviceEntry> ListCaptureDevices(CameraBackend& backend,
                                                   CaptureDriverDevices driverDevices) {
  std::vector<CaptureDeviceEntry> entries;
  RefPtr<IEnumMoniker> devices = EnumerateVideoInput(backend);
  if (!devices) return entries;
  devices->Reset();
  RefPtr<IMoniker> device;
  while (devices->Next(device) == StatusOk && device) {
    CaptureDeviceEntry entry;
    if (Failed(device->ReadFriendlyName(entry.friendlyName))) continue;
    if (driverDevices == CaptureDriverDevices::Skip && IsVirtualDeviceName(entry.friendlyName)) {
      continue;
    }
    std::u16string displayName;
    if (Succeeded(device->GetDisplayName(displayName))) {
      entry.deviceId = DeviceIdOf(displayName);
      entry.node = DeviceNodeOf(displayName);
    }
    entry.isVirtual = device->IsVirtualDevice();
    entry.moniker = device;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace camera
