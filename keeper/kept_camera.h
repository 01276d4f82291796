// What the keeper needs of cameras: the devices present (and those present
// but not openable by this user now), and of one open camera its handle's
// events, reads and writes. Implemented over the camera library
// (camera_source.h) and by fakes in tests.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera/capture_device.h"
#include "keeper/change_rules.h"
#include "profiles/last_settings.h"

namespace keeper {

struct CameraInfo {
  std::string node;  // "/dev/video0"
  std::u16string deviceId;
  std::u16string name;
  bool isVirtual = false;
};

// A capture node that is there but could not be opened.
struct UnopenedCamera {
  std::string node;
  camera::Status status = camera::StatusAccessDenied;
};

struct ObservedChange {
  profiles::LastSetting setting;
  Millis at = 0;
};

class KeptCamera {
 public:
  virtual ~KeptCamera() = default;

  // To sleep on in poll(2) with PollEvents(); negative when there is none.
  virtual int Descriptor() = 0;
  virtual short PollEvents() = 0;
  // The value changes other handles made since the last call (never this
  // handle's own writes); false once the camera is gone.
  virtual bool TakeChanges(std::vector<ObservedChange>& changes) = 0;
  // What the camera holds now; none when it lacks the control or it cannot
  // be read.
  virtual std::optional<profiles::LastSetting> Read(const std::string& key) = 0;
  virtual camera::Status Write(const profiles::LastSetting& setting) = 0;
};

class CameraSource {
 public:
  virtual ~CameraSource() = default;

  virtual std::vector<CameraInfo> List() = 0;
  virtual std::vector<UnopenedCamera> ListUnopened() = 0;
  // Null with the reason in `status` when it cannot be opened.
  virtual std::unique_ptr<KeptCamera> Open(const CameraInfo& camera, camera::Status& status) = 0;
};

// Lines for the journal (the service's standard error).
class KeeperLog {
 public:
  virtual ~KeeperLog() = default;
  virtual void Line(const std::string& line) = 0;
};

}  // namespace keeper
