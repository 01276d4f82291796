// Simulated capture devices: a real backend over a SimDescription that keeps
// every write where a test (in process, or a script through the state file)
// can read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera_backend.h"
#include "camera/sim/sim_description.h"

namespace platform {
class Clock;
}

namespace camera::sim {

struct SimWrite {
  enum class Kind { Property, PinMode };
  Kind kind = Kind::Property;
  std::size_t device = 0;  // index in the description
  PropertyInterface interface = PropertyInterface::VideoProcAmp;
  std::int32_t id = 0;  // property id, or pin index for PinMode
  std::int32_t value = 0;
  std::int32_t flags = 0;  // mode flags of a property write; the mode of a pin write
  Status status = StatusOk;
};

class SimWorld;

// Not synchronised: one camera call at a time (a writer thread that owns the
// camera while it writes is fine), and State and Writes are read only while
// no call is in flight.
class SimCameraBackend final : public CameraBackend {
 public:
  // Writes wait `latencyMs` on `clock` (no wait when it is null). With a
  // `statePath` the whole state is written there at once and after every write.
  SimCameraBackend(SimDescription description, platform::Clock* clock, std::string statePath);
  ~SimCameraBackend() override;

  // The devices as they are now, values and modes included.
  const SimDescription& State() const;
  // The same, to change the camera under its user (a call that starts to
  // fail, a value that moves); the same rule as above applies.
  SimDescription& EditState();
  // Every Set and SetMode call in order, refused ones included.
  const std::vector<SimWrite>& Writes() const;
  void ClearWrites();

  // A device that is unplugged answers every call with StatusDeviceGone and
  // is no longer enumerated.
  void Unplug(std::size_t device);

 protected:
  RefPtr<ICreateDevEnum> NewDeviceEnumerator() override;

 private:
  std::shared_ptr<SimWorld> m_world;
};

}  // namespace camera::sim
