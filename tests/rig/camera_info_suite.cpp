// viveduza-camera-info against a real driver: it lists exactly the capture
// nodes, and every catalogue row as the camera reports it.
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/rig/rig_camera.h"
#include "tests/rig/rig_check.h"

namespace rig {
namespace {

using Expectation = std::map<std::string, std::string>;

// Stands in as the expected text for a row that the chosen profile leaves out. It has four words
// and no "*", so Matches accepts it with that exact status alone.
constexpr const char* kNoRange = "no range (status -3)";

// "*" stands for any one word (a value an automatic mode keeps moving).
// Rows left out of a table must say they have no range.
const std::map<std::string, Expectation>& Profiles() {
  // Built on the first call and kept for the life of the program. CameraInfo calls Profiles()
  // twice and compares the iterator from find() with end(), which is valid because both calls
  // return the same map.
  static const std::map<std::string, Expectation> profiles{
      {"vivid",
       {{"VideoProcAmp_Brightness", "0..255 step 1 default 128 caps manual value 128 mode manual"},
        {"VideoProcAmp_Contrast", "0..255 step 1 default 128 caps manual value 128 mode manual"},
        {"VideoProcAmp_Hue", "-128..128 step 1 default 0 caps manual value 0 mode manual"},
        {"VideoProcAmp_Saturation", "0..255 step 1 default 128 caps manual value 128 mode manual"},
        {"VideoProcAmp_Gain", "0..255 step 1 default 100 caps auto,manual value * mode auto"}}},
      // The emulated webcam's control table: run-uvc.sh's defaults with an
      // automatic hue (cases.sh).
      {"uvc",
       {{"VideoProcAmp_Brightness", "-64..64 step 1 default 0 caps manual value 0 mode manual"},
        {"VideoProcAmp_Contrast", "0..64 step 1 default 32 caps manual value 32 mode manual"},
        {"VideoProcAmp_Hue", "-40..40 step 1 default 0 caps auto,manual value 0 mode manual"},
        {"VideoProcAmp_Saturation", "0..100 step 1 default 64 caps manual value 64 mode manual"},
        {"VideoProcAmp_Sharpness", "0..6 step 1 default 3 caps manual value 3 mode manual"},
        {"VideoProcAmp_Gamma", "72..500 step 1 default 100 caps manual value 100 mode manual"},
        {"VideoProcAmp_WhiteBalance",
         "2800..6500 step 10 default 4600 caps auto,manual value 4600 mode auto"},
        {"VideoProcAmp_BacklightCompensation",
         "0..2 step 1 default 1 caps manual value 1 mode manual"},
        {"VideoProcAmp_Gain", "0..100 step 1 default 0 caps manual value 0 mode manual"},
        {"CameraControl_Pan",
         "-36000..36000 step 3600 default 0 caps manual value 0 mode manual"},
        {"CameraControl_Tilt",
         "-36000..36000 step 3600 default 0 caps manual value 0 mode manual"},
        {"CameraControl_Zoom", "100..500 step 1 default 100 caps manual value 100 mode manual"},
        {"CameraControl_Exposure",
         "3..2047 step 1 default 250 caps auto,manual value 250 mode auto"},
        {"CameraControl_Iris", "100..800 step 50 default 200 caps manual value 200 mode manual"},
        {"CameraControl_Focus", "0..250 step 5 default 0 caps auto,manual value 0 mode auto"}}},
  };
  return profiles;
}

// The rows compared for a device, whichever profile is chosen, so a row added to a profile is
// checked once its name is here too. VideoProcAmp_ColorEnable and CameraControl_Roll are in
// neither profile, so both are expected to report no range.
constexpr const char* kRowNames[] = {
    "VideoProcAmp_Brightness",  "VideoProcAmp_Contrast",
    "VideoProcAmp_Hue",         "VideoProcAmp_Saturation",
    "VideoProcAmp_Sharpness",   "VideoProcAmp_Gamma",
    "VideoProcAmp_ColorEnable", "VideoProcAmp_WhiteBalance",
    "VideoProcAmp_BacklightCompensation", "VideoProcAmp_Gain",
    "CameraControl_Pan",        "CameraControl_Tilt",
    "CameraControl_Roll",       "CameraControl_Zoom",
    "CameraControl_Exposure",   "CameraControl_Iris",
    "CameraControl_Focus",
};

// Splits at runs of whitespace, so indentation and column padding do not count in a comparison.
// Empty or blank text gives an empty vector, which callers test for before they take the first
// word.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// Compares word by word after checking that the counts agree, which also keeps want[i] in range.
// With "value * mode auto" expected, "value 57 mode auto" matches, but "value 57 mode manual" and
// "value mode auto" do not.
bool Matches(const std::string& actual, const std::string& expected) {
  const std::vector<std::string> got = Words(actual);
  const std::vector<std::string> want = Words(expected);
  if (got.size() != want.size()) return false;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (want[i] != "*" && want[i] != got[i]) return false;
  }
  return true;
}

struct ListedDevice {
  std::string node;
  std::map<std::string, std::string> rows;  // property name -> the rest of its line
};

// Reads the output line by line. A "device " line opens a new record and the lines after it fill
// that record. The tests for an empty list skip anything printed before the first device, where
// back() would have no element to return.
std::vector<ListedDevice> ParseInfo(const std::string& output) {
  std::vector<ListedDevice> devices;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("device ", 0) == 0) {
      devices.emplace_back();
    } else if (!devices.empty() && line.rfind("  display name: ", 0) == 0) {
      // The node is what follows the last backslash of the display name, so a name ending in
      // "\video0" gives "video0". Without a backslash the node stays empty, and the comparison of
      // listed nodes then fails.
      const std::size_t slash = line.rfind('\\');
      if (slash != std::string::npos) devices.back().node = line.substr(slash + 1);
    } else if (!devices.empty() && line.rfind("    ", 0) == 0) {
      const std::vector<std::string> words = Words(line);
      // A line of blanks passes the indent test but has no first word to use as a key.
      if (words.empty()) continue;
      // Just blanks stand before the first word, so find() gives the place where it starts. For "
      // VideoProcAmp_Gain 0..100" that is 4 + 17 = 21, and the row keeps the text from there on,
      // leading blank included. A property printed twice keeps its later line.
      const std::size_t at = line.find(words[0]) + words[0].size();
      devices.back().rows[words[0]] = line.substr(at);
    }
  }
  return devices;
}

// camera-info:PROFILE — PROFILE names the expected rows (vivid, uvc).
void CameraInfo(const Options& options) {
  // A missing argument becomes an empty name, which no profile has, so the suite fails at the next
  // check rather than running without expectations.
  const std::string profileName = options.arguments.empty() ? "" : options.arguments[0];
  const auto profile = Profiles().find(profileName);
  // Has to return here, because the row loop below reads through the iterator.
  if (!Check(profile != Profiles().end(), "camera-info has a profile named " + profileName)) return;

  const CommandResult info = RunCommand(options.binDir + "/viveduza-camera-info");
  if (!CheckEqual(info.status, 0, "viveduza-camera-info exits 0")) {
    Note(info.output);
    return;
  }
  const std::vector<ListedDevice> devices = ParseInfo(info.output);

  // As sets, the two sides compare without regard to the order of the listing or to repeats.
  std::set<std::string> captureNodes, otherNodes, listed;
  for (const std::string& node : VideoNodes()) {
    // Each node is opened to ask the driver itself what it is, apart from the program under test.
    // A node that cannot be opened is counted with the others, so it must not be listed.
    DriverNode driver(node);
    (driver.IsOpen() && driver.IsCapture() ? captureNodes : otherNodes).insert(node);
  }
  for (const ListedDevice& device : devices) listed.insert(device.node);
  std::string capture, other, shown;
  for (const auto& node : captureNodes) capture += node + " ";
  for (const auto& node : otherNodes) other += node + " ";
  for (const auto& node : listed) shown += node + " ";
  Note("capture nodes: " + capture + "| other nodes: " + other);
  // Both kinds are required. If the driver had capture nodes alone, a program that listed every
  // node would still pass the next check.
  Check(!captureNodes.empty() && !otherNodes.empty(),
        "the driver has capture nodes and other (metadata or output) nodes",
        "capture: " + capture + " other: " + other);
  Check(listed == captureNodes, "camera-info lists the capture nodes and nothing else",
        "listed " + shown);

  // Runs even when the node comparison failed, so a wrong list still gets its rows reported. All
  // listed devices are held to the same profile.
  for (const ListedDevice& device : devices) {
    for (const char* name : kRowNames) {
      const auto row = device.rows.find(name);
      const auto want = profile->second.find(name);
      const std::string expected = want != profile->second.end() ? want->second : kNoRange;
      // A missing line becomes two words, which no expected text can match, so a row that was not
      // printed fails even where no range is expected.
      const std::string actual = row != device.rows.end() ? row->second : "(not printed)";
      // The printed text is trimmed for the message. The test for no words comes first because
      // find_first_not_of would give npos on a blank row, and substr would throw.
      Check(Matches(actual, expected), device.node + " " + name + ": " + expected,
            "printed \"" + std::string(Words(actual).empty() ? "" : actual.substr(actual.find_first_not_of(' '))) + "\"");
    }
  }
}

RIG_SUITE("camera-info", CameraInfo);

}  // namespace
}  // namespace rig
