// Seats on Linux: logind through sd-login (its seat files and their
// monitor), and udev for the seat a device belongs to.
#pragma once

#include "platform/seats.h"

struct sd_login_monitor;
struct udev;

namespace platform {

class LogindSeatService final : public SeatService {
 public:
  LogindSeatService();
  ~LogindSeatService() override;
  LogindSeatService(const LogindSeatService&) = delete;
  LogindSeatService& operator=(const LogindSeatService&) = delete;

  bool HasSeats() override;
  std::optional<std::string> DeviceSeat(const std::string& node) override;
  std::optional<std::uint32_t> ActiveUser(const std::string& seat) override;
  int ChangeDescriptor() override;
  void Acknowledge() override;

 private:
  sd_login_monitor* m_monitor = nullptr;
  struct udev* m_udev = nullptr;
};

}  // namespace platform
