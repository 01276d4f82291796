/*
 * Claims the user's "keeper" socket, then builds the keeper from its parts and blocks in its loop
 * until that ends. The socket both keeps a second keeper out and brings in the notices of writes
 * that other commands make. The parts live on RunKeeper's stack and are handed on by reference or
 * raw pointer, so they must be declared before what uses them.
 */
#include "cli/keep_command.h"

#include <unistd.h>

#include <memory>
#include <string>

#include "camera/camera_backend.h"
#include "cli/command_line.h"
#include "keeper/camera_source.h"
#include "keeper/keeper.h"
#include "keeper/keeper_loop.h"
#include "platform/linux/environment.h"
#include "platform/linux/logind_seat_service.h"
#include "platform/linux/service_manager.h"
#include "platform/linux/user_socket.h"
#include "profiles/last_settings_recorder.h"

namespace cli {
namespace {

class StreamLog final : public keeper::KeeperLog {
 public:
  explicit StreamLog(std::ostream& out) : m_out(out) {}
  // One line at a time and at once: the journal takes each as it comes.
  void Line(const std::string& line) override { m_out << line << std::endl; }

 private:
  // Not owned; the stream must outlive this log.
  std::ostream& m_out;
};

}  // namespace

int RunKeeper(const platform::Platform& services, camera::CameraBackend& backend, std::ostream& log) {
  StreamLog lines(log);
  const std::string path = platform::UserSocketPath(platform::ProcessEnvironment(), "keeper");
  // Tells a socket held by another keeper, which ends the run, from other failures to listen,
  // which only cost the notices. An empty path leaves it false.
  bool busy = false;
  std::unique_ptr<platform::UserSocketListener> notices =
      path.empty() ? nullptr : platform::UserSocketListener::Listen(path, &busy);
  if (busy) {
    lines.Line(std::string(ProgramName) + ": a keeper runs already for this user");
    return ExitFailed;
  }
  if (!notices) {
    lines.Line("cannot listen at " + (path.empty() ? std::string("$XDG_RUNTIME_DIR") : path) +
               ": changes made with this program may be taken for another program's");
  }
  platform::LogindSeatService seats;
  profiles::LastSettingsRecorder recorder(services);
  std::unique_ptr<keeper::CameraSource> cameras = keeper::MakeCameraSource(backend);
  keeper::KeeperOptions options;
  options.uid = static_cast<std::uint32_t>(::getuid());
  keeper::Keeper keeper(services, seats, *cameras, recorder, lines, options);
  lines.Line("keeping the cameras of user " + std::to_string(options.uid) +
             (seats.HasSeats() ? " while this user's session is active on their seat" : ""));

  keeper::LoopParts parts;
  parts.keeper = &keeper;
  parts.backend = &backend;
  parts.seats = &seats;
  // Null when listening failed; ownership stays with the local pointer.
  parts.notices = notices.get();
  parts.clock = services.clock;
  // Passed on instead of called here, since setting up the loop can still fail.
  parts.ready = &platform::TellServiceManagerReady;
  const int status = keeper::RunKeeperLoop(parts);
  if (status != 0) lines.Line("the keeper's loop could not be set up");
  return status == 0 ? ExitOk : ExitFailed;
}

}  // namespace cli
