// Seats as a test scripts them.
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/seats.h"

namespace platform::fake {

class FakeSeatService final : public SeatService {
 public:
  bool HasSeats() override { return hasSeats; }
  std::optional<std::string> DeviceSeat(const std::string& node) override {
    if (unhandled.count(node) != 0) return std::nullopt;
    const auto found = deviceSeats.find(node);
    return found != deviceSeats.end() ? found->second : "seat0";
  }
  std::optional<std::uint32_t> ActiveUser(const std::string& seat) override {
    const auto found = activeUsers.find(seat);
    if (found == activeUsers.end()) return std::nullopt;
    return found->second;
  }
  int ChangeDescriptor() override { return -1; }
  void Acknowledge() override {}

  bool hasSeats = true;
  std::map<std::string, std::string> deviceSeats;     // node -> seat; "seat0" when absent
  std::set<std::string> unhandled;                    // nodes udev has not handled yet
  std::map<std::string, std::uint32_t> activeUsers;    // seat -> user; nobody when absent
};

}  // namespace platform::fake
