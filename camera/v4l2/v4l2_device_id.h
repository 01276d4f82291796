// Stable identities of V4L2 capture devices: the device id that profiles are
// tied to and the display name it is read back from.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace camera::v4l2 {

class V4l2Io;

// Profiles keep at most 49 units of a camera's identity.
inline constexpr std::size_t kMaxDeviceIdUnits = 49;

struct UsbIdentity {
  std::string vendorId;         // four hex digits, lower case
  std::string productId;        // four hex digits, lower case
  std::string interfaceNumber;  // two hex digits
  std::string serial;           // as the device reports it; may be empty
  std::string portPath;         // bus and port chain, "1-2.4"
};

// The USB identity of /dev/<nodeName> from sysfs; false for non-USB devices
// or when sysfs does not answer.
bool ReadUsbIdentity(V4l2Io& io, const std::string& nodeName, UsbIdentity& identity);

// A serial number that tells one unit from another: not empty, printable and
// not one character repeated (cheap cameras report "0000000000").
bool IsUsableSerial(std::string_view serial);

// "\\?\usb#vid_XXXX&pid_YYYY&mi_NN#" + the serial, or the port path when the
// serial is unusable.
std::string MakeUsbDeviceId(const UsbIdentity& identity);

// The ids of USB capture devices present at the same time, in the order
// given. Each is MakeUsbDeviceId's, except for twins: cameras that report
// the same usable serial (same vendor, product and interface) on different
// ports. Of those, the one on the first port (bus, then port chain, in
// number order) keeps its own id, so a lone camera and the profiles saved
// for it keep theirs, and every other one gets "&" + its port after the
// serial. So two cameras present together never share an id, and a camera
// with a unique serial keeps its id on any port.
std::vector<std::string> MakeUsbDeviceIds(const std::vector<UsbIdentity>& identities);

// "\\?\" + bus type + "#" + driver + "#" + the rest of the bus text of
// VIDIOC_QUERYCAP ("platform:vivid-000" from "vivid" gives
// "\\?\platform#vivid#vivid-000"); a bus text without a leading type gets
// "v4l2". An empty bus text falls back to the node name, which is unique but
// not stable.
std::string MakeBusDeviceId(std::string_view busInfo, std::string_view driver,
                            std::string_view nodeName);

// "@device:pnp:" + id + "#{class}\" + node name.
std::string MakeDisplayName(std::string_view deviceId, std::string_view nodeName);

}  // namespace camera::v4l2
