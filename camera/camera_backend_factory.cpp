// The one place that chooses between the real and the simulated devices.
#include <optional>
#include <string>

#include "camera/camera_backend.h"
#include "camera/sim/sim_backend.h"
#include "camera/v4l2/linux_v4l2_io.h"
#include "camera/v4l2/v4l2_backend.h"

namespace camera {

std::unique_ptr<CameraBackend> CreateCameraBackend(std::string_view choice, platform::Clock* clock,
                                                   std::string_view simStatePath) {
  constexpr std::string_view kSimFile = "sim:";
  // Nothing reads the write log of a simulated camera made here.
  if (choice == "sim") {
    auto backend = std::make_unique<sim::SimCameraBackend>(sim::DefaultSimDescription(), clock,
                                                           std::string(simStatePath));
    backend->DropWriteLog();
    return backend;
  }
  if (choice.starts_with(kSimFile)) {
    // A file that cannot be used gives no devices rather than the real ones:
    // whoever asked for simulated cameras must not get their webcam changed.
    const std::string path(choice.substr(kSimFile.size()));
    sim::SimDescription description;
    if (!sim::LoadSimDescriptionFile(path, description, nullptr)) description = {};
    // The file stays the way to plug and unplug its devices while they run.
    auto backend = std::make_unique<sim::SimCameraBackend>(std::move(description), clock,
                                                           std::string(simStatePath), path);
    backend->DropWriteLog();
    return backend;
  }
  return std::make_unique<v4l2::V4l2CameraBackend>(std::make_shared<v4l2::LinuxV4l2Io>());
}

std::unique_ptr<CameraBackend> CreateCameraBackendFromEnvironment(const platform::EnvironmentLookup& environment,
                                                                  platform::Clock* clock) {
  const std::optional<std::string> choice = environment(kCameraBackendVariable);
  const std::optional<std::string> statePath = environment(kSimStateVariable);
  return CreateCameraBackend(choice.value_or(""), clock, statePath.value_or(""));
}

}  // namespace camera
