// A notice channel that keeps what is sent, for tests.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/notice_channel.h"

namespace platform::fake {

class FakeNoticeChannel final : public NoticeChannel {
 public:
  void Send(std::string_view packet) override {
    const std::lock_guard lock(m_mutex);
    m_packets.emplace_back(packet);
  }
  std::vector<std::string> Take() {
    const std::lock_guard lock(m_mutex);
    std::vector<std::string> taken;
    taken.swap(m_packets);
    return taken;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_packets;
};

}  // namespace platform::fake
