// Short notices from this program's processes to a service of the same
// user that runs beside them (the keeper): sent without waiting, dropped
// when no such service listens or it cannot take them now.
#pragma once

#include <string_view>

namespace platform {

class NoticeChannel {
 public:
  virtual ~NoticeChannel() = default;
  // From any thread; never blocks.
  virtual void Send(std::string_view packet) = 0;
};

}  // namespace platform
