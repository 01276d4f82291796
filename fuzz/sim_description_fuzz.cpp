// The simulated-camera description parser on any text; what it accepts must
// format and parse back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "camera/sim/sim_description.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  camera::sim::SimDescription description;
  std::string error;
  if (!camera::sim::ParseSimDescription(text, description, &error)) return 0;
  const std::string formatted = camera::sim::FormatSimDescription(description);
  camera::sim::SimDescription again;
  if (!camera::sim::ParseSimDescription(formatted, again, &error) ||
      camera::sim::FormatSimDescription(again) != formatted) {
    std::abort();
  }
  return 0;
}
