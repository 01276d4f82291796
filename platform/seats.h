// Who may use a device now. Under a login manager with seats (logind), a
// device belongs to a seat and is the user's whose session is active on
// that seat; without one, it is whoever can open it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

class SeatService {
 public:
  virtual ~SeatService() = default;

  // False where no login manager keeps seats.
  virtual bool HasSeats() = 0;
  // The seat of the device behind a /dev node ("seat0" unless udev says
  // otherwise); empty for a device of no seat; none while udev has not yet
  // handled the device (its seat, and its access list, are not known yet).
  virtual std::optional<std::string> DeviceSeat(const std::string& node) = 0;
  // The user whose session is active on `seat`; none while nobody's is.
  virtual std::optional<std::uint32_t> ActiveUser(const std::string& seat) = 0;

  // A descriptor that becomes readable (POLLIN) when a seat's active
  // session changes; negative when there is none. Acknowledge after each
  // wake-up.
  virtual int ChangeDescriptor() = 0;
  virtual void Acknowledge() = 0;
};

}  // namespace platform
