// The keeper's one thread: asleep in poll(2) with no timeout on every
// source of news (hotplug, the seats, the access lists of cameras it waits
// for, the cameras' events, this program's notices, a signal to stop), and
// on a timer armed only while a decision is pending. poll, timerfd,
// inotify, sigaction and eventfd are called directly here: this loop is the
// keeper's own and exists only on Linux.
#pragma once

#include "camera/camera_backend.h"
#include "keeper/keeper.h"
#include "platform/clock.h"
#include "platform/linux/user_socket.h"
#include "platform/seats.h"

namespace keeper {

struct LoopParts {
  Keeper* keeper = nullptr;
  camera::CameraBackend* backend = nullptr;  // for hotplug
  platform::SeatService* seats = nullptr;
  platform::UserSocketListener* notices = nullptr;  // may be null: no notices then
  const platform::Clock* clock = nullptr;
  // Called once the first look at the cameras is done.
  void (*ready)() = nullptr;
};

// Runs until SIGTERM or SIGINT; 0 then, 1 when the loop cannot be set up.
int RunKeeperLoop(const LoopParts& parts);

}  // namespace keeper
