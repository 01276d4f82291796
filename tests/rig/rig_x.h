// The real program under an X server of the VM's own, as the suites that
// drive it with xdotool see it: the points to click (worked out on the host
// from the shipped layouts, $RIG_X_POINTS), the server, the program and
// where its windows stand.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace rig {

// Points relative to the main window's corner, by name.
using XPoints = std::map<std::string, std::pair<int, int>>;
// The "name=x,y" words of $RIG_X_POINTS.
XPoints PointsToClick();

// `text` without the line breaks and blanks at its end.
std::string Trim(std::string text);
// Runs `command` until it succeeds with output, for up to `seconds`; that
// output trimmed, or empty.
std::string WaitForOutput(const std::string& command, int seconds);

// Xvfb on `display` (":7"), 1280x800, with the stand-in xkbcomp
// ($RIG_XKBCOMP); its log /tmp/NAME.log, its pid /tmp/NAME.pid. True once
// it answers, checked as "the X server starts".
bool StartXServer(const std::string& display, const std::string& name);

// Starts `program` with `environment` in front of the variables every run
// takes (HOME, LANG, $RIG_FONTCONFIG); its log /tmp/NAME.log, its pid
// /tmp/NAME.pid. Its first visible window (by process: the VM has no
// locale data, so the title may not be set as text xdotool reads), checked
// as "the program shows its main window"; empty when none came.
std::string StartProgram(const std::string& environment, const std::string& program, const std::string& name);

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};
Geometry GeometryOf(const std::string& window);

}  // namespace rig
