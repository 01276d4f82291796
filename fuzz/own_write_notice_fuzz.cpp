// Notices of this program's writes come from other processes: any packet is
// either refused or read as a notice that is sent the same way again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "profiles/own_writes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view packet(reinterpret_cast<const char*>(data), size);
  const std::optional<profiles::OwnWriteNotice> notice = profiles::DecodeNotice(packet);
  if (!notice) return 0;
  const std::optional<profiles::OwnWriteNotice> again = profiles::DecodeNotice(profiles::EncodeNotice(*notice));
  if (!again || !(*again == *notice)) std::abort();
  return 0;
}
