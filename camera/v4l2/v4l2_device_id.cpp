/*
 * Builds device ids from what sysfs or the driver reports, so that a camera can be recognised
 * again later. For USB, ReadUsbIdentity collects the fields and MakeUsbDeviceIds turns the
 * identities of all present cameras into ids, which needs the whole set at once to tell twins
 * apart. Other devices get an id from their bus text through MakeBusDeviceId. Both ways sanitise
 * each field before joining and shorten the result last, and MakeDisplayName then wraps the id.
 * Saved profiles depend on the exact text, so a change to any of these steps orphans them.
 */
#include "camera/v4l2/v4l2_device_id.h"

#include <charconv>
#include <cstdint>

#include "camera/v4l2/v4l2_io.h"

namespace camera::v4l2 {
namespace {

constexpr std::string_view kIdStart = "\\\\?\\";
constexpr std::string_view kCaptureClass = "65e8773d-8f56-11d0-a3b9-00a0c9223196";
// Kept in front of the hash when an id is shortened: the whole USB prefix
// "\\?\usb#vid_XXXX&pid_YYYY&mi_NN#".
constexpr std::size_t kKeptBeforeHash = 32;

// Sysfs attributes end in a newline, which would otherwise fail the digit checks and end up in
// ids.
std::string Trimmed(std::string_view text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool IsHex(std::string_view text, std::size_t digits) {
  if (text.size() != digits) return false;
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Characters that cannot end the id early or be read as a separator: the
// device id rule stops at "#{", and '#', '&' and '\' separate its fields.
// Whether ':' survives sanitising (it separates the parts of a bus path).
enum class Colon { Replace, Keep };

// Works byte by byte and keeps the length: a two-byte UTF-8 letter becomes "__". The output is
// pure ASCII, which the length limit in Shortened relies on.
std::string Sanitized(std::string_view text, Colon colon) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       c == '.' || c == '-' || c == '_' || (colon == Colon::Keep && c == ':');
    out.push_back(plain ? c : '_');
  }
  return out;
}

// A fixed algorithm rather than std::hash, whose results may differ between library builds,
// because the value becomes part of saved ids.
std::uint64_t Fnv1a64(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string Hex16(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (std::size_t i = 0; i < 16; ++i) {
    // Fills from the right and keeps leading zeros, so 0xAB gives "00000000000000ab" and the
    // length is constant.
    out[15 - i] = kDigits[value & 0xF];
    value >>= 4;
  }
  return out;
}

// Ids are ASCII, so one character is one UTF-16 unit.
std::string Shortened(std::string id) {
  if (id.size() <= kMaxDeviceIdUnits) return id;
  // The hash covers the whole id, not just the part cut off. The result is 32 + 16 = 48
  // characters, within the limit of 49. A USB id therefore stays readable up to a 17-character
  // tail.
  return id.substr(0, kKeptBeforeHash) + Hex16(Fnv1a64(id));
}

std::string UsbIdPrefix(const UsbIdentity& identity) {
  std::string id(kIdStart);
  id += "usb#vid_" + Sanitized(identity.vendorId, Colon::Replace) + "&pid_" +
        Sanitized(identity.productId, Colon::Replace) + "&mi_" + Sanitized(identity.interfaceNumber, Colon::Replace) +
        "#";
  return id;
}

bool ReadTrimmed(V4l2Io& io, const std::string& path, std::string& value) {
  std::string text;
  if (!io.ReadTextFile(path, text)) return false;
  value = Trimmed(text);
  return true;
}

}  // namespace

bool ReadUsbIdentity(V4l2Io& io, const std::string& nodeName, UsbIdentity& identity) {
  // "device" links to the USB interface the driver bound; its parent
  // directory is the USB device.
  const std::string interfaceDir = "/sys/class/video4linux/" + nodeName + "/device/";
  const std::string deviceDir = interfaceDir + "../";
  UsbIdentity found;
  std::string busNumber;
  std::string devicePath;
  // All five attributes are required; a non-USB device lacks some of them and is turned away here.
  if (!ReadTrimmed(io, deviceDir + "idVendor", found.vendorId) ||
      !ReadTrimmed(io, deviceDir + "idProduct", found.productId) ||
      !ReadTrimmed(io, interfaceDir + "bInterfaceNumber", found.interfaceNumber) ||
      !ReadTrimmed(io, deviceDir + "busnum", busNumber) ||
      !ReadTrimmed(io, deviceDir + "devpath", devicePath)) {
    return false;
  }
  // The exact widths also keep the USB prefix at 32 characters, which kKeptBeforeHash counts on.
  if (!IsHex(found.vendorId, 4) || !IsHex(found.productId, 4) || !IsHex(found.interfaceNumber, 2) ||
      busNumber.empty() || devicePath.empty()) {
    return false;
  }
  found.vendorId = Lower(found.vendorId);
  found.productId = Lower(found.productId);
  found.interfaceNumber = Lower(found.interfaceNumber);
  found.portPath = busNumber + "-" + devicePath;
  // Many cameras have no serial, so a failed read is not an error; the port path takes its place
  // in the id.
  if (!ReadTrimmed(io, deviceDir + "serial", found.serial)) found.serial.clear();
  identity = std::move(found);
  return true;
}

bool IsUsableSerial(std::string_view serial) {
  if (serial.empty()) return false;
  bool allSame = true;
  for (char c : serial) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) return false;
    if (c != serial.front()) allSame = false;
  }
  // A single character passes although it trivially repeats itself: "7" is usable, "0000" is not.
  return !allSame || serial.size() == 1;
}

std::string MakeUsbDeviceId(const UsbIdentity& identity) {
  const std::string serial = Trimmed(identity.serial);
  const std::string tail = IsUsableSerial(serial) ? serial : identity.portPath;
  return Shortened(UsbIdPrefix(identity) + Sanitized(tail, Colon::Replace));
}

namespace {

// Bus number, then each port of the chain, compared as numbers.
std::vector<std::uint64_t> PortNumbers(std::string_view port) {
  std::vector<std::uint64_t> numbers;
  while (!port.empty()) {
    // from_chars leaves the number alone on failure, and a part that is no number or too large
    // sorts last as UINT64_MAX. "1-2.10" gives 1, 2, 10 and so comes after "1-2.9", which a text
    // comparison would reverse.
    std::uint64_t number = UINT64_MAX;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    numbers.push_back(error == std::errc{} ? number : UINT64_MAX);
    const std::size_t next = port.find_first_of("-.", static_cast<std::size_t>(end - port.data()));
    if (next == std::string_view::npos) break;
    port.remove_prefix(next + 1);
  }
  return numbers;
}

bool PortBefore(const std::string& a, const std::string& b) {
  const std::vector<std::uint64_t> numbersA = PortNumbers(a);
  const std::vector<std::uint64_t> numbersB = PortNumbers(b);
  // The text decides when the numbers are equal, as for "1-2" and "1-02", so two different paths
  // always have an order and exactly one twin comes first.
  return numbersA != numbersB ? numbersA < numbersB : a < b;
}

}  // namespace

std::vector<std::string> MakeUsbDeviceIds(const std::vector<UsbIdentity>& identities) {
  std::vector<std::string> ids;
  ids.reserve(identities.size());
  for (std::size_t i = 0; i < identities.size(); ++i) {
    const UsbIdentity& identity = identities[i];
    const std::string serial = Trimmed(identity.serial);
    bool twinOnEarlierPort = false;
    if (IsUsableSerial(serial)) {
      const std::string prefix = UsbIdPrefix(identity);
      for (const UsbIdentity& other : identities) {
        // Entries on the same port, this one included, are not twins. Finding one twin on an
        // earlier port is enough, so the result does not depend on the order of the input.
        if (other.portPath != identity.portPath && UsbIdPrefix(other) == prefix &&
            Trimmed(other.serial) == serial && PortBefore(other.portPath, identity.portPath)) {
          twinOnEarlierPort = true;
          break;
        }
      }
    }
    if (!twinOnEarlierPort) {
      ids.push_back(MakeUsbDeviceId(identity));
      continue;
    }
    // With serial "A1" on ports 1-2 and 1-10, the first id ends in "#A1" and the second in
    // "#A1&1-10". The "&" is added after sanitising, so a serial cannot imitate it.
    ids.push_back(Shortened(UsbIdPrefix(identity) + Sanitized(serial, Colon::Replace) + "&" +
                            Sanitized(identity.portPath, Colon::Replace)));
  }
  return ids;
}

std::string MakeBusDeviceId(std::string_view busInfo, std::string_view driver,
                            std::string_view nodeName) {
  // The bus type leads, ended by ':' ("platform:vivid-000", "PCI:0000:05:00.0")
  // or by '-' ("usb-0000:00:14.0-2").
  const std::string bus = Trimmed(busInfo);
  std::size_t letters = 0;
  while (letters < bus.size() && ((bus[letters] >= 'a' && bus[letters] <= 'z') ||
                                  (bus[letters] >= 'A' && bus[letters] <= 'Z'))) {
    ++letters;
  }
  std::string type = "v4l2";
  std::string rest = bus;
  if (bus.empty()) {
    rest = std::string(nodeName);
  } else if (letters > 0 && letters + 1 < bus.size() && (bus[letters] == ':' || bus[letters] == '-')) {
    type = Lower(bus.substr(0, letters));
    rest = bus.substr(letters + 1);
  }
  std::string id(kIdStart);
  id += Sanitized(type, Colon::Replace) + "#" + Sanitized(Trimmed(driver), Colon::Replace) + "#" + Sanitized(rest, Colon::Keep);
  return Shortened(std::move(id));
}

// The id goes in unescaped. It can be read back up to the first "#{" because Sanitized has
// replaced every "{" in its fields.
std::string MakeDisplayName(std::string_view deviceId, std::string_view nodeName) {
  std::string name = "@device:pnp:";
  name += deviceId;
  name += "#{";
  name += kCaptureClass;
  name += "}\\";
  name += nodeName;
  return name;
}

}  // namespace camera::v4l2
