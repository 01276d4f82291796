// Control events on the real drivers: another process (v4l2-ctl) changes a
// control and the program's handle hears of it with the value; an automatic
// mode switched on elsewhere makes its value inactive; the program's own
// writes raise no value event on its own handle.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "camera/camera_property_catalogue.h"
#include "camera/control_event_watcher.h"
#include "camera/control_events.h"
#include "tests/rig/rig_camera.h"
#include "tests/rig/rig_check.h"
#include "tests/rig/rig_rows.h"

#include <linux/videodev2.h>
#include <time.h>

namespace rig {
namespace {

using namespace camera;
using Catalogue = CameraPropertyCatalogue;

// Uses the monotonic clock because the result is subtracted from the event's monotonicNs, and a
// change of wall time must not show up as delay. The seconds are widened before the
// multiplication, so 2 s and 5 ns give 2000000005 without overflow.
std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct Received {
  ControlEvent event;
  std::int64_t receivedNs = 0;
};

// Hands events from the watcher's callback to the suite. Events are appended and not removed, so a
// Size() taken before an action serves as a mark: what the action causes lies at or after it. The
// mutex guards the vector in each method.
class Inbox {
 public:
  // The time is taken while the lock is held, so the order of the stamps is the order of the
  // vector.
  void Add(const ControlEvent& event) {
    std::lock_guard lock(m_mutex);
    m_events.push_back({event, MonotonicNs()});
    m_changed.notify_all();
  }
  // The first event from place `from` on that `wanted` accepts, waiting up
  // to a few seconds; false when none came.
  template <typename Wanted>
  bool WaitFor(std::size_t from, Wanted wanted, Received& found) {
    // The wait tests the condition before it sleeps, so an event that came before the call is
    // found at once. The condition runs with the mutex held, so `wanted` must not call back into
    // the inbox. `found` is left alone when the wait times out.
    std::unique_lock lock(m_mutex);
    const auto match = [&] {
      for (std::size_t i = from; i < m_events.size(); ++i) {
        if (wanted(m_events[i].event)) {
          found = m_events[i];
          return true;
        }
      }
      return false;
    };
    return m_changed.wait_for(lock, std::chrono::seconds(5), match);
  }
  std::size_t Size() {
    std::lock_guard lock(m_mutex);
    return m_events.size();
  }
  std::vector<Received> Since(std::size_t from) {
    std::lock_guard lock(m_mutex);
    // A mark past the end is cut back to the end and gives an empty list.
    return {m_events.begin() + static_cast<std::ptrdiff_t>(std::min(from, m_events.size())),
            m_events.end()};
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Received> m_events;
};

// The property id is compared together with its interface, and the target separates a row's value
// events from its mode events.
bool IsRow(const ControlEvent& event, int row, ControlTarget target) {
  return event.target == target && event.interface == Catalogue::Interface(row) &&
         event.property == Catalogue::PropertyId(row);
}

// How another process switches a row's automatic mode with v4l2-ctl.
struct AutoSwitch {
  const char* label;
  const char* control;  // v4l2-ctl's name of the automatic-mode control
  // The number written to the driver's control, which need not be a boolean: exposure has 3 for
  // aperture priority and 1 for manual.
  int on;
  int off;
};
constexpr AutoSwitch kSwitches[] = {
    {"Exposure", "auto_exposure", V4L2_EXPOSURE_APERTURE_PRIORITY, V4L2_EXPOSURE_MANUAL},
    {"Gain", "gain_automatic", 1, 0},
};

// Works on the first listed camera. The program's handle subscribes and a watcher fills the inbox,
// then changes are made through v4l2-ctl and looked for from a mark. The changed controls are
// written back afterwards, so later suites find the driver's earlier values.
void Events(const Options& /*options*/) {
  const std::vector<ListedCamera> cameras = ListCameras();
  if (!Check(!cameras.empty(), "a camera is listed")) return;
  const ListedCamera& listed = cameras.front();
  // Ends in a space so that "name=value" can be appended.
  const std::string v4l2ctl = "v4l2-ctl -d /dev/" + listed.node + " --set-ctrl ";
  BoundCamera camera;
  if (!Check(camera.Bind(listed), "the camera binds")) return;
  DriverNode driver(listed.node);
  RefPtr<IControlEvents> events = camera.Filter()->QueryControlEvents();
  if (!Check(events && events->Descriptor() >= 0, "the filter gives control events")) return;
  int subscribed = 0;
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    // A camera need not have all the rows, so a refused subscription is not a failure and just
    // lowers the count in the note.
    if (Succeeded(events->SubscribeProperty(Catalogue::Interface(row), Catalogue::PropertyId(row)))) {
      ++subscribed;
    }
  }
  const bool mirror = Succeeded(events->SubscribeMirror());
  Note(std::to_string(subscribed) + " rows subscribed" + (mirror ? ", and the mirror" : ""));
  // Declared before the watcher because the callback holds a reference to it. On an early return
  // the watcher is then destroyed first.
  Inbox inbox;
  std::unique_ptr<ControlEventWatcher> watcher = ControlEventWatcher::Start(
      events, [&](const ControlEvent& event) { inbox.Add(event); }, {});
  if (!Check(watcher != nullptr, "a thread sleeps on the node's events")) return;

  const int brightness = RowIndex("Brightness");
  // Read straight from the driver and used twice: to judge the first event, and to restore
  // brightness after the contrast part.
  std::int32_t before = 0;
  driver.Get(V4L2_CID_BRIGHTNESS, before);
  Received got;
  // Searches from place 0 because the initial event may have arrived before this line runs.
  Check(inbox.WaitFor(0, [&](const ControlEvent& e) { return IsRow(e, brightness, ControlTarget::PropertyValue) && e.initial; }, got) &&
            got.event.value == before,
        "the first brightness event gives the driver's value");

  // Another process sets brightness, several times: each arrives with its value.
  std::vector<double> delays;
  std::vector<double> kernelDelays;
  const Row range = camera.Read(brightness);
  // For a range of 0..255 the values run 1, 253, 3, 251 and so on to 9, 245. No value repeats
  // there, which matters because a driver raises no value event when a control is set to what it
  // already holds.
  for (int round = 0; round < 10; ++round) {
    // Alternating ends of the range, a different value each time.
    const int value = (round % 2 == 0) ? range.minimum + 1 + round : range.maximum - 1 - round;
    // Taken before the command is run, so an event that arrives while v4l2-ctl is still exiting is
    // not missed.
    const std::size_t mark = inbox.Size();
    const std::int64_t sent = MonotonicNs();
    const CommandResult result = RunCommand(v4l2ctl + "brightness=" + std::to_string(value));
    if (!Check(result.status == 0, "v4l2-ctl sets brightness", result.output)) break;
    const bool arrived = inbox.WaitFor(
        mark,
        [&](const ControlEvent& e) {
          return IsRow(e, brightness, ControlTarget::PropertyValue) && e.value == value;
        },
        got);
    if (!Check(arrived, "another process's brightness " + std::to_string(value) + " arrives as an event")) break;
    // This delay includes starting the v4l2-ctl process. The next one starts at the time stamped
    // on the event. Both are turned from nanoseconds into milliseconds.
    delays.push_back(static_cast<double>(got.receivedNs - sent) / 1e6);
    kernelDelays.push_back(static_cast<double>(got.receivedNs - got.event.monotonicNs) / 1e6);
  }
  // Guards back() and the median index when the first round already failed. Each list is sorted on
  // its own, so equal places no longer belong to the same round. With ten rounds the median is the
  // sixth smallest.
  if (!delays.empty()) {
    std::sort(delays.begin(), delays.end());
    std::sort(kernelDelays.begin(), kernelDelays.end());
    Note("v4l2-ctl started to event received: median " + std::to_string(delays[delays.size() / 2]) +
         " ms, worst " + std::to_string(delays.back()) + " ms; kernel's event time to received: median " +
         std::to_string(kernelDelays[kernelDelays.size() / 2]) + " ms, worst " +
         std::to_string(kernelDelays.back()) + " ms (" + std::to_string(delays.size()) + " changes)");
  }

  // The program's own write: no value event on its own handle. Events come
  // in order, so a contrast change made afterwards by another process shows
  // that none came before it.
  const int contrast = RowIndex("Contrast");
  Row contrastRow = camera.Read(contrast);
  if (Check(Succeeded(contrastRow.rangeStatus), "the camera has contrast")) {
    // Set before the program's own write, so the search below covers whatever that write raised as
    // well as the contrast event.
    const std::size_t mark = inbox.Size();
    camera.Set(brightness, 5, VideoProcAmp_Flags_Manual);
    // Must differ from the current value or no event would come: with a minimum of 0, a value of
    // 128 goes to 0 and a value of 0 goes to 1.
    const int other = contrastRow.value == contrastRow.minimum ? contrastRow.minimum + 1 : contrastRow.minimum;
    RunCommand(v4l2ctl + "contrast=" + std::to_string(other));
    if (Check(inbox.WaitFor(mark, [&](const ControlEvent& e) { return IsRow(e, contrast, ControlTarget::PropertyValue); }, got),
              "another process's contrast arrives")) {
      bool own = false;
      for (const Received& r : inbox.Since(mark)) {
        // Events for brightness that report some other change, such as flags, do not count against
        // the write.
        own = own || (IsRow(r.event, brightness, ControlTarget::PropertyValue) &&
                      (r.event.changes & ControlChange_Value) != 0);
      }
      Check(!own, "the program's own brightness write raises no value event on its handle");
    }
    RunCommand(v4l2ctl + "contrast=" + std::to_string(contrastRow.value));
  }
  RunCommand(v4l2ctl + "brightness=" + std::to_string(before));

  // An automatic mode switched on by another process makes the value inactive.
  for (const AutoSwitch& entry : kSwitches) {
    const int row = RowIndex(entry.label);
    const RowDriver& controls = RowDriverOf(row);
    std::uint32_t flags = 0;
    std::int32_t mode = 0;
    // A driver that lacks either control skips this entry without failing.
    if (driver.Flags(controls.valueControl, flags) != 0 || driver.Get(controls.autoControl, mode) != 0) {
      continue;
    }
    Note(std::string(entry.label) + ": switched automatic and manual by another process");
    std::size_t mark = inbox.Size();
    // Goes to manual first, so that switching to automatic is a real change even if the mode was
    // automatic already.
    RunCommand(v4l2ctl + entry.control + "=" + std::to_string(entry.off));
    RunCommand(v4l2ctl + entry.control + "=" + std::to_string(entry.on));
    Check(inbox.WaitFor(mark, [&](const ControlEvent& e) {
            return IsRow(e, row, ControlTarget::PropertyValue) && (e.flags & ControlFlag_Inactive) != 0;
          }, got),
          std::string(entry.label) + "'s value is told inactive once automatic");
    // Searches from the same mark as the check above, so the value and mode events may come in
    // either order. The mode is expected as the catalogue's flag, not as the number written to the
    // driver.
    Check(inbox.WaitFor(mark, [&](const ControlEvent& e) {
            return IsRow(e, row, ControlTarget::PropertyMode) && e.value == VideoProcAmp_Flags_Auto;
          }, got),
          std::string(entry.label) + "'s mode is told automatic");
    // A new mark is needed here, because the first switch to manual may have raised an event that
    // would satisfy the next check.
    mark = inbox.Size();
    RunCommand(v4l2ctl + entry.control + "=" + std::to_string(entry.off));
    Check(inbox.WaitFor(mark, [&](const ControlEvent& e) {
            return IsRow(e, row, ControlTarget::PropertyValue) && (e.changes & ControlChange_Flags) != 0 &&
                   (e.flags & ControlFlag_Inactive) == 0;
          }, got),
          std::string(entry.label) + "'s value is told active again once manual");
    RunCommand(v4l2ctl + entry.control + "=" + std::to_string(mode));
  }

  // The mirror, where the driver has one.
  std::int32_t flipped = 0;
  if (mirror && driver.Get(V4L2_CID_HFLIP, flipped) == 0) {
    const std::size_t mark = inbox.Size();
    // Writes the opposite of the current state, 0 to 1 or nonzero to 0, so that there is a change
    // to report.
    RunCommand(v4l2ctl + "horizontal_flip=" + std::to_string(flipped != 0 ? 0 : 1));
    Check(inbox.WaitFor(mark, [&](const ControlEvent& e) {
            return e.target == ControlTarget::Mirror && !e.initial && e.value == (flipped != 0 ? 0 : 1);
          }, got),
          "another process's mirror arrives");
    RunCommand(v4l2ctl + "horizontal_flip=" + std::to_string(flipped));
  }
  // Ends the watcher while the inbox its callback writes to still exists.
  watcher.reset();
}

RIG_SUITE("events", Events);

}  // namespace
}  // namespace rig
