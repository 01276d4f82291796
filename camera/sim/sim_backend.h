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
  enum class Kind { Property, PinMode, Control };
  Kind kind = Kind::Property;
  std::size_t device = 0;  // index in the description
  PropertyInterface interface = PropertyInterface::VideoProcAmp;
  std::int32_t id = 0;  // property id, or pin index for PinMode
  std::int32_t value = 0;
  std::int32_t flags = 0;  // mode flags of a property write; the mode of a pin write
  Status status = StatusOk;
  std::uint32_t control = 0;  // the id of a control write
};

class SimWorld;

// Camera calls, plugging and unplugging are serialised; State and Writes
// are read only while no call is in flight.
class SimCameraBackend final : public CameraBackend {
 public:
  // Writes wait `latencyMs` on `clock` (no wait when it is null). With a
  // `statePath` the whole state is written there at once and after every write.
  // With a `descriptionPath` (the file `description` was read from), that
  // file is read again whenever it is replaced, for as long as the backend
  // lives: devices are plugged, unplugged and added to match it, and what
  // it changed in a running device's properties and pins is changed as by
  // another program (ChangeAsOtherProgram).
  SimCameraBackend(SimDescription description, platform::Clock* clock, std::string statePath,
                   std::string descriptionPath = {});
  ~SimCameraBackend() override;

  // The devices as they are now, values and modes included.
  const SimDescription& State() const;
  // The same, to change the camera under its user (a call that starts to
  // fail, a value that moves); the same rule as above applies.
  SimDescription& EditState();
  // Every Set, SetMode and control write in order, refused ones included.
  const std::vector<SimWrite>& Writes() const;
  void ClearWrites();
  // No write is logged from now on: the log is for tests, and a program
  // running on the simulated camera for days would keep every write.
  void DropWriteLog();

  // A device that is unplugged answers every call with StatusDeviceGone and
  // is no longer enumerated; objects taken from it before stay gone after it
  // is plugged in again. Plugging it in again gives it `fresh`'s values and
  // modes (a camera starts afresh), keeping its write count. Each change
  // tells the watchers.
  void Unplug(std::size_t device);
  void Replug(std::size_t device);
  void Replug(std::size_t device, const SimDevice& fresh);
  // Appends a device (plugged in unless it says otherwise); false beyond
  // kMaxSimDevices.
  bool AddDevice(SimDevice device);
  // Plugs, unplugs and adds devices so that the presence of each matches
  // `now` by its place in the list; devices beyond `now` are unplugged.
  void ApplyPresence(const SimDescription& now);
  // As another program would change the camera under this one: the
  // running device's properties (matched by interface and id) take the
  // values, modes, ranges and flags `now` gives them, its pins (by place)
  // their modes, and every event source subscribed to what changed is told
  // (the program's own handles included). Not recorded as a write. False
  // when the device is not plugged in.
  bool ChangeAsOtherProgram(std::size_t device, const SimDevice& now);

  std::unique_ptr<DeviceWatcher> WatchDevices(DeviceChangeCallback changed) override;

 protected:
  RefPtr<ICreateDevEnum> NewDeviceEnumerator() override;

 private:
  static std::unique_ptr<DeviceWatcher> WatchDescriptionFile(std::shared_ptr<SimWorld> world,
                                                             const std::string& descriptionPath);

  std::shared_ptr<SimWorld> m_world;
  std::string m_descriptionPath;
  std::unique_ptr<DeviceWatcher> m_file;
};

}  // namespace camera::sim
