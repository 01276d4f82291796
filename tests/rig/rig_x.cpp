/*
 * Runs an X server and a program on it through shell commands, and reads back where the windows
 * stand. StartXServer goes first, as it sets DISPLAY in this process and later commands inherit
 * it. StartProgram then yields the window id that GeometryOf takes; both starts poll through
 * WaitForOutput.
 */
#include "tests/rig/rig_x.h"

#include <cstdlib>
#include <sstream>

#include "tests/rig/rig_camera.h"
#include "tests/rig/rig_check.h"

namespace rig {

XPoints PointsToClick() {
  XPoints points;
  const char* text = std::getenv("RIG_X_POINTS");
  std::istringstream words(text != nullptr ? text : "");
  for (std::string word; words >> word;) {
    const std::size_t equals = word.find('='), comma = word.find(',');
    if (equals == std::string::npos || comma == std::string::npos) continue;
    // For "ok=10,20" atoi reads from after the equals sign and stops at the comma, giving 10, then
    // reads 20 after it.
    points[word.substr(0, equals)] = {std::atoi(word.substr(equals + 1).c_str()),
                                      std::atoi(word.substr(comma + 1).c_str())};
  }
  return points;
}

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string WaitForOutput(const std::string& command, int seconds) {
  const double deadline = SecondsSinceStart() + seconds;
  // The deadline is looked at between runs, so a command that hangs is not cut short.
  while (SecondsSinceStart() < deadline) {
    const CommandResult result = RunCommand(command);
    if (result.status == 0 && !Trim(result.output).empty()) return Trim(result.output);
    PauseMilliseconds(200);
  }
  return {};
}

bool StartXServer(const std::string& display, const std::string& name) {
  // The X server runs xkbcomp from /usr/bin; the VM is ours to change.
  RunCommand("/bin/busybox mkdir -p /tmp && /bin/busybox cp \"$RIG_XKBCOMP\" /usr/bin/xkbcomp");
  // The server's own output must go to the log: if it kept RunCommand's pipe open, the read there
  // would not end until the server did.
  RunCommand("Xvfb " + display + " -screen 0 1280x800x24 -nolisten tcp >/tmp/" + name + ".log 2>&1 & echo $! >/tmp/" +
             name + ".pid");
  setenv("DISPLAY", display.c_str(), 1);
  // xdotool gets an answer once the server accepts connections, which makes this the test of
  // readiness.
  if (Check(!WaitForOutput("xdotool getdisplaygeometry", 30).empty(), "the X server starts")) return true;
  Note(RunCommand("/bin/busybox cat /tmp/" + name + ".log").output);
  return false;
}

std::string StartProgram(const std::string& environment, const std::string& program, const std::string& name) {
  // The single quotes let the program's path hold blanks, though not a single quote; the
  // assignments before it apply to this program alone.
  RunCommand(environment + (environment.empty() ? "" : " ") +
             "HOME=/root LANG=C.UTF-8 FONTCONFIG_FILE=\"$RIG_FONTCONFIG\" '" + program + "' >/tmp/" + name +
             ".log 2>&1 & echo $! >/tmp/" + name + ".pid");
  const std::string window =
      WaitForOutput("xdotool search --onlyvisible --pid $(/bin/busybox cat /tmp/" + name + ".pid)", 60);
  if (!Check(!window.empty(), "the program shows its main window")) {
    Note(RunCommand("/bin/busybox cat /tmp/" + name + ".log").output);
  }
  return window;
}

Geometry GeometryOf(const std::string& window) {
  Geometry geometry;
  // With --shell the tool prints lines such as "WIDTH=640". If it fails, no line matches and the
  // geometry stays all zero.
  std::istringstream shell(RunCommand("xdotool getwindowgeometry --shell " + window).output);
  for (std::string line; std::getline(shell, line);) {
    if (line.rfind("X=", 0) == 0) geometry.x = std::atoi(line.c_str() + 2);
    if (line.rfind("Y=", 0) == 0) geometry.y = std::atoi(line.c_str() + 2);
    if (line.rfind("WIDTH=", 0) == 0) geometry.width = std::atoi(line.c_str() + 6);
    if (line.rfind("HEIGHT=", 0) == 0) geometry.height = std::atoi(line.c_str() + 7);
  }
  return geometry;
}

}  // namespace rig
