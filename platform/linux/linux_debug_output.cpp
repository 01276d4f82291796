/*
 * Writes a line to standard error as UTF-8 with a newline added, carrying on after partial writes.
 */
#include "platform/linux/linux_debug_output.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/text.h"

namespace platform {

void LinuxDebugOutput::Write(std::u16string_view line) {
  std::string text = Utf16ToUtf8(line);
  text.push_back('\n');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // The rest of the line is dropped without telling the caller.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace platform
