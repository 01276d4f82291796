// Choosing the webcam to adjust: the virtual-capture driver's shared record
// of the device it feeds from, and the scan over the capture devices.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "camera/capture_device.h"

namespace platform {
struct Platform;
}

namespace camera {

class CameraBackend;

// Layout of the record the virtual-capture driver publishes (little-endian).
struct SharedCaptureRecord {
  static constexpr std::u16string_view kMappingName = u"Global\\CovVIveduza_VDRendGraphFileMapping";
  static constexpr std::size_t kViewBytes = 2048;
  static constexpr std::size_t kActiveOffset = 0;
  static constexpr std::size_t kAuxValueOffset = 12;
  static constexpr std::size_t kNameLengthOffset = 16;
  static constexpr std::size_t kDeviceNameOffset = 20;
};

// The panel's DeviceId buffer: at most 259 units and the terminating zero.
inline constexpr std::size_t kDeviceIdCapacity = 260;

// Devices of the virtual-capture driver, never chosen (exact, whole text).
inline constexpr std::array<std::u16string_view, 3> kVirtualDeviceNames{
    u"Corvane Virtual Camera Driver",
    u"Tarsi-x Virtual Capture",
    u"Corvane Webcam Sharing Manager",
};

bool IsVirtualDeviceName(std::u16string_view friendlyName);

// Copies the published device name into `buffer` (`capacity` units, zero
// filled first) and its auxiliary value into `auxValue` (0 unless a name was
// copied; may be null). True when a name was copied. Writes one debug line
// when the mapping cannot be opened or mapped.
bool ReadSharedCaptureRecord(const platform::Platform& services, char16_t* buffer,
                             std::size_t capacity, std::uint32_t* auxValue);

// The DeviceId of a display name: from the first "\\?" up to the first "#{"
// after it. Without "\\?" it starts at the beginning, without a following
// "#{" it runs to the end; it is cut to capacity - 1 units without splitting
// a surrogate pair. `deviceId` is cleared first.
void ExtractDeviceId(std::u16string_view displayName, char16_t* deviceId, std::size_t capacity);

// Scans the video-input devices, skipping the virtual ones, and binds the
// published device, else the first physical one (the last physical one when
// a published name matches none). `filter` is cleared first and holds the
// result; `deviceId` (`capacity` units) is rewritten from each physical
// device whose display name can be read, and otherwise keeps what it held.
// Devices of virtual drivers (IMoniker::IsVirtualDevice) are taken by the
// same rule only when no physical device could be bound. A device whose
// DeviceId equals `preferredDeviceId` (ignoring case) is taken before all
// of that when it can be bound.
RefPtr<IBaseFilter> SelectCaptureDevice(CameraBackend& backend, const platform::Platform& services,
                                        RefPtr<IBaseFilter>& filter, char16_t* deviceId,
                                        std::size_t deviceIdCapacity,
                                        std::u16string_view preferredDeviceId = {});

// A device the user may choose.
struct CaptureDeviceEntry {
  RefPtr<IMoniker> moniker;
  std::u16string friendlyName;
  std::u16string deviceId;  // empty when the display name cannot be read
  std::string node;         // "/dev/video0"; empty when the display name names none
  bool isVirtual = false;
};

// Whether a listing includes the devices of the virtual-capture driver.
enum class CaptureDriverDevices { Skip, Include };

// Every video-input device with a friendly name, in enumeration order; the
// virtual-capture driver's own only when asked for.
std::vector<CaptureDeviceEntry> ListCaptureDevices(
    CameraBackend& backend, CaptureDriverDevices driverDevices = CaptureDriverDevices::Skip);

// The DeviceId of a display name, as ExtractDeviceId gives it.
std::u16string DeviceIdOf(std::u16string_view displayName);

// The device node a display name ends in (after the class, "#{...}\"), as
// "/dev/" and the node's name; empty when it names none.
std::string DeviceNodeOf(std::u16string_view displayName);

}  // namespace camera
