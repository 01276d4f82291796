// The per-user memory file on any bytes: what it reads is written back in a
// form that reads the same again, and that is never taken for a damaged file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "profiles/camera_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > profiles::MaxCameraMemoryBytes) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const profiles::CameraMemory memory = profiles::CameraMemory::Parse(bytes);
  const std::string written = memory.Serialize();
  bool damaged = false;
  const profiles::CameraMemory again = profiles::CameraMemory::Parse(written, &damaged);
  if (again.Serialize() != written || damaged) std::abort();
  memory.RestoreOnConnect();
  memory.LastProfile(u"\\\\?\\usb#vid_046d&pid_0825&mi_00#A1");
  return 0;
}
