// Telling the service manager that a service is up (sd_notify); nothing
// happens when the process was not started as such a service.
#pragma once

namespace platform {

void TellServiceManagerReady();

}  // namespace platform
