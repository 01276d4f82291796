/*
 * Reports readiness through sd_notify; the 0 leaves the notification variables in the environment.
 */
#include "platform/linux/service_manager.h"

#include <systemd/sd-daemon.h>

namespace platform {

void TellServiceManagerReady() { ::sd_notify(0, "READY=1"); }

}  // namespace platform
