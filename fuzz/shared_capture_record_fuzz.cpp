// The shared capture record reader on any object contents and size: the
// first byte picks the caller's capacity, the rest is the shared object.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "camera/device_selection.h"
#include "platform/fake/fake_platform.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t capacity = data[0] == 0 ? camera::kDeviceIdCapacity : data[0];
  platform::fake::FakePlatform fake;
  fake.sharedMemory.SetMapping(std::u16string(camera::SharedCaptureRecord::kMappingName),
                               std::vector<std::uint8_t>(data + 1, data + size));
  // Exactly the capacity, so that the address sanitizer sees any overrun.
  std::vector<char16_t> buffer(capacity);
  std::uint32_t aux = 0;
  if (camera::ReadSharedCaptureRecord(fake.Services(), buffer.data(), capacity, &aux) &&
      buffer[capacity - 1] != u'\0') {
    std::abort();
  }
  return 0;
}
