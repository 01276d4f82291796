#include "profiles/chosen_camera_file.h"

#include <vector>

#include "camera/device_selection.h"
#include "platform/file_read.h"
#include "platform/text.h"
#include "profiles/product_folder.h"
#include "profiles/xml/atomic_file.h"

namespace profiles {
namespace {

// A DeviceId and its line break; anything larger is not this file.
constexpr std::size_t kMaxFileBytes = camera::kDeviceIdCapacity * 4 + 2;

std::string FilePath(const platform::Platform& platform) {
  char16_t folder[MaxPathUnits] = {};
  if (!GetProductDataFolder(platform, folder)) return {};
  const std::u16string_view text = platform::BufferText(folder, MaxPathUnits);
  if (text.empty() || text.front() != PathSeparator) return {};
  std::string path = platform::Utf16ToUtf8(text);
  if (path.back() != '/') path += '/';
  return path + platform::Utf16ToUtf8(ChosenCameraFileName);
}

}  // namespace

std::u16string ReadChosenCamera(const platform::Platform& platform) {
  const std::string path = FilePath(platform);
  if (path.empty()) return {};
  std::vector<char> bytes;
  if (platform::ReadWholeFile(path, kMaxFileBytes, bytes) != platform::FileReadOutcome::Read) return {};
  std::string_view text(bytes.data(), bytes.size());
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.empty() || text.find_first_of("\r\n") != std::string_view::npos) return {};
  std::u16string id = platform::Utf8ToUtf16(text);
  if (id.size() >= camera::kDeviceIdCapacity) return {};
  return id;
}

bool WriteChosenCamera(const platform::Platform& platform, std::u16string_view deviceId) {
  if (deviceId.empty() || deviceId.size() >= camera::kDeviceIdCapacity) return false;
  const std::string path = FilePath(platform);
  if (path.empty()) return false;
  std::string text = platform::Utf16ToUtf8(deviceId);
  if (text.find_first_of("\r\n") != std::string::npos) return false;
  text += '\n';
  return xml::Succeeded(xml::ReplaceFileAtomically(path, text));
}

}  // namespace profiles
