#include "platform/linux/logind_seat_service.h"

#include <libudev.h>
#include <sys/stat.h>
#include <systemd/sd-login.h>

#include <cstdlib>

namespace platform {

LogindSeatService::LogindSeatService() {
  if (::sd_login_monitor_new("seat", &m_monitor) < 0) m_monitor = nullptr;
  m_udev = ::udev_new();
}

LogindSeatService::~LogindSeatService() {
  if (m_monitor != nullptr) ::sd_login_monitor_unref(m_monitor);
  if (m_udev != nullptr) ::udev_unref(m_udev);
}

bool LogindSeatService::HasSeats() {
  // logind keeps a file per seat here while it runs.
  struct stat info {};
  if (::stat("/run/systemd/seats", &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  char** seats = nullptr;
  const int count = ::sd_get_seats(&seats);
  if (seats != nullptr) {
    for (char** seat = seats; *seat != nullptr; ++seat) std::free(*seat);
    std::free(seats);
  }
  return count > 0;
}

std::optional<std::string> LogindSeatService::DeviceSeat(const std::string& node) {
  if (m_udev == nullptr) return std::string();
  struct stat info {};
  if (::stat(node.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return std::string();
  udev_device* device = ::udev_device_new_from_devnum(m_udev, 'c', info.st_rdev);
  if (device == nullptr) return std::string();
  // A node seen before udev is done with it has neither its tags nor its
  // access list yet; udev's own event for it comes once it has both.
  if (::udev_device_get_is_initialized(device) <= 0) {
    ::udev_device_unref(device);
    return std::nullopt;
  }
  // logind hands only devices tagged "seat" to a seat's user.
  std::string result;
  if (::udev_device_has_tag(device, "seat") > 0) {
    const char* seat = ::udev_device_get_property_value(device, "ID_SEAT");
    result = seat != nullptr && *seat != '\0' ? seat : "seat0";
  }
  ::udev_device_unref(device);
  return result;
}

std::optional<std::uint32_t> LogindSeatService::ActiveUser(const std::string& seat) {
  char* session = nullptr;
  uid_t uid = 0;
  const int result = ::sd_seat_get_active(seat.c_str(), &session, &uid);
  std::free(session);
  if (result < 0) return std::nullopt;
  return static_cast<std::uint32_t>(uid);
}

int LogindSeatService::ChangeDescriptor() {
  return m_monitor != nullptr ? ::sd_login_monitor_get_fd(m_monitor) : -1;
}

void LogindSeatService::Acknowledge() {
  if (m_monitor != nullptr) ::sd_login_monitor_flush(m_monitor);
}

}  // namespace platform
