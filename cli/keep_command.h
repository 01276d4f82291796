// `viveduza-ctl keep`: the user's keeper as a service, until it is stopped.
#pragma once

#include <ostream>

namespace camera {
class CameraBackend;
}

namespace platform {
struct Platform;
}

namespace cli {

// Runs the keeper; its lines go to `log` (the journal, under the service
// manager). 0 when stopped, 1 when another keeper of this user runs or it
// cannot be set up.
int RunKeeper(const platform::Platform& services, camera::CameraBackend& backend, std::ostream& log);

}  // namespace cli
