/*
 * Parses a command line with getopt_long and carries out one command on a webcam or its stored
 * settings, answering with an exit status. RunCommandLine turns the words into Options;
 * Runner::Run checks them against a table, lists the cameras when the command needs them and calls
 * the handler. Handlers such as Set and Save find the camera, open a session on this thread, act
 * through callbacks that have run when the call returns, and turn the outcome into a message and
 * status. Watch differs: it runs posted tasks until the camera is gone.
 */
#include "cli/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "camera/camera_backend.h"
#include "camera/camera_property_catalogue.h"
#include "camera/extra_controls.h"
#include "cli/keep_command.h"
#include "keeper/camera_source.h"
#include "keeper/settings_apply.h"
#include "platform/text.h"
#include "profiles/camera_memory.h"
#include "profiles/product_folder.h"
#include "profiles/profile_attribute_table.h"
#include "profiles/profile_store.h"
#include "session/camera_list.h"
#include "session/camera_session.h"
#include "session/profile_book.h"
#include "session/write_log.h"

#ifndef VIVEDUZA_VERSION
// Used when the build defines no version, so that --version still has something to print.
#define VIVEDUZA_VERSION "unknown"
#endif

namespace cli {
namespace {

using Catalogue = camera::CameraPropertyCatalogue;
using camera::VideoProcAmp_Flags_Auto;
using camera::VideoProcAmp_Flags_Manual;
using Json = nlohmann::ordered_json;
using session::CameraEntry;

// Printed as it stands by -h. Nothing ties the text to the code: the command table in Run, the
// options in RunCommandLine, the default wait in Options and the exit statuses have to be kept in
// step with it by hand.
constexpr char kHelp[] =
    "Usage: viveduza-ctl [OPTIONS] COMMAND [ARGUMENTS]\n"
    "\n"
    "Adjusts a webcam and keeps its profiles, beside the VIveduza Property\n"
    "window or without it.\n"
    "\n"
    "Commands:\n"
    "  cameras                 list the cameras: node, device id, name; * marks the\n"
    "                          one used when --camera is not given\n"
    "  show [--all] [NAME]     each property's range, step, default, modes, value\n"
    "                          and mode, and the mirror; --all: the camera's other\n"
    "                          controls too (power_line_frequency, ...); NAME: one\n"
    "                          property or control\n"
    "  set PROPERTY VALUE      set a property to a value (manual mode)\n"
    "  set PROPERTY auto       switch a property to automatic mode\n"
    "  set mirror on|off       mirror the picture\n"
    "  set CONTROL VALUE       set one of the camera's other controls, named as show\n"
    "                          --all prints them: a number; a menu item's name or\n"
    "                          index (an integer menu's index); on|off; press for\n"
    "                          a button\n"
    "  profiles                list the camera's profiles; * marks the remembered one\n"
    "  apply NAME              apply a profile and remember it for the camera\n"
    "  save [--replace] NAME   store the camera's settings as a profile and remember\n"
    "                          it for the camera; a name the camera already has a\n"
    "                          profile of is refused, as in the window, unless\n"
    "                          --replace is given\n"
    "  delete NAME             delete a profile; a remembered one is forgotten\n"
    "  restore [--all] [--if-enabled]\n"
    "                          apply the camera's last settings again (what was last\n"
    "                          set with this program, or the remembered profile);\n"
    "                          --all: to every camera present; --if-enabled: only\n"
    "                          while auto-restore is on\n"
    "  auto-restore [on|off]   show or set whether the last settings are applied\n"
    "                          when a camera connects and at login\n"
    "  watch                   print each change another program or the camera itself\n"
    "                          makes, one line each as it comes (with --json, one JSON\n"
    "                          object a line), until interrupted or the camera is gone\n"
    "  keep                    keep this user's cameras as last set, against other\n"
    "                          programs, until stopped (the user service runs it)\n"
    "  keep on|off|status      set or show whether another program's reset is put\n"
    "                          back\n"
    "\n"
    "Options:\n"
    "  -c, --camera ID|NODE    the camera: its device id or node (/dev/video0)\n"
    "      --json              print lists as JSON\n"
    "      --wait SECONDS      how long a change waits for another program that is\n"
    "                          writing the settings (default 30; 0: not at all)\n"
    "  -h, --help              show this help and exit\n"
    "  -V, --version           show the version and exit\n"
    "\n"
    "Properties: brightness contrast hue saturation sharpness gamma whitebalance\n"
    "backlight gain zoom focus exposure pan tilt roll iris, and mirror.\n"
    "\n"
    "Exit status: 0 done; 1 the camera refused a write; 2 usage error; 3 no such\n"
    "camera; 4 no such profile; 5 property or mode not supported; 6 value out of\n"
    "range; 7 camera busy or gone, or the settings kept locked by another program;\n"
    "8 a file that cannot be read or written; 9 a profile of that name is stored\n"
    "already.\n";

std::string Quote(std::string_view text) { return "\"" + std::string(text) + "\""; }
std::string Utf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

// Both bits give "auto,manual", as for a property's capabilities; a current mode with one bit
// gives one word. Neither bit gives "none", so a column or JSON field is never left empty.
std::string ModeWords(std::int32_t bits) {
  std::string words;
  if ((bits & VideoProcAmp_Flags_Auto) != 0) words = "auto";
  if ((bits & VideoProcAmp_Flags_Manual) != 0) words += words.empty() ? "manual" : ",manual";
  return words.empty() ? "none" : words;
}

Json ModeList(std::int32_t bits) {
  Json modes = Json::array();
  if ((bits & VideoProcAmp_Flags_Auto) != 0) modes.push_back("auto");
  if ((bits & VideoProcAmp_Flags_Manual) != 0) modes.push_back("manual");
  return modes;
}

// Lists print one element a line, as they always did, so that a line-based
// script still finds one camera or profile per line.
void PrintList(std::ostream& out, const Json& list) {
  if (list.empty()) {
    out << "[]\n";
    return;
  }
  out << "[";
  // dump() without an indent keeps each element on one line, and the comma ends the line before
  // it. Two elements print as "[", "  {...},", "  {...}", "]" on four lines, which is still one
  // valid JSON array.
  for (std::size_t i = 0; i < list.size(); ++i) out << (i == 0 ? "\n  " : ",\n  ") << list[i].dump();
  out << "\n]\n";
}

std::optional<std::int32_t> ParseInt(std::string_view text) {
  std::int32_t value = 0;
  // std::from_chars accepts a minus sign but no plus sign, so the plus is taken off first and "+5"
  // reads as 5.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must take up the whole text. "12x" stops at the x and is refused, "3000000000" does
  // not fit 32 bits and sets an error, and a lone "+" has become empty by now.
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

bool IsBlank(std::u16string_view text) {
  // std::all_of is true for an empty range, so an empty text counts as blank; Save relies on this
  // to refuse both.
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' '; });
}

// Line breaks, tabs and the other C0 and C1 control characters.
bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// A name as one line of a listing: a control character a file may hold
// (the program never stores one) is shown as an escape.
std::string Printable(std::u16string_view text) {
  std::u16string shown;
  for (const char16_t c : text) {
    if (!IsControl(c)) {
      shown.push_back(c);
      continue;
    }
    // Control characters end at 0x9F, so two hex digits are enough: a line break becomes the four
    // characters \x0A, and with the ending null five of the eight bytes are used.
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
    for (const char* e = escape; *e != '\0'; ++e) shown.push_back(static_cast<char16_t>(*e));
  }
  return Utf8(shown);
}

// The value the camera takes for `value` (within its range) between its
// steps: as the driver rounds, to the nearest step from the minimum, never
// past the maximum.
std::int64_t NearestStep(std::int64_t value, std::int64_t minimum, std::int64_t maximum, std::int64_t step) {
  // A step of 0 or 1 leaves each whole number valid, and returning here also keeps the division
  // below from meeting a zero step.
  if (step <= 1 || value <= minimum) return value;
  // Adding half a step before the division rounds to the nearest one. With minimum -10, maximum 10
  // and step 5, a value of -3 gives -1, which is 9 above the minimum; 9 / 5 * 5 is 5, so the
  // result is -5. With minimum 0, maximum 10 and step 4, a value of 10 is held at 10 by the
  // maximum and gives 8, not 12.
  const std::int64_t above = std::min(value + step / 2, maximum) - minimum;
  return minimum + above / step * step;
}

// Ends the sentence FileFailure begins with the lock file's path, so each text has to read on from
// "its lock file ...".
const char* LockFileReason(platform::LockProblem problem) {
  switch (problem) {
    case platform::LockProblem::NotAFile: return "is a folder or something else that is not a file";
    case platform::LockProblem::SymbolicLink: return "is a symbolic link";
    case platform::LockProblem::NotOwned: return "belongs to another user";
    case platform::LockProblem::NotAccessible: return "cannot be opened";
    case platform::LockProblem::NotSupported: return "cannot be locked on this file system";
    default: return "cannot be used";
  }
}

// Property names on the command line: the profile file's attribute names in
// lower case ("brightness", "whitebalance").
std::string PropertyName(int row) {
  for (const profiles::ProfileAttribute& attribute : profiles::ProfileAttributeTable) {
    // The attribute is found by its cell number, since a row is not an index into this table. A
    // row without an attribute yields an empty name.
    if (attribute.cell != profiles::CellValue(static_cast<std::size_t>(row))) continue;
    std::string name = platform::Utf16ToUtf8(attribute.name);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return name;
  }
  return {};
}

// Letter case ignored; -1 when unknown.
int FindPropertyRow(std::string_view name) {
  // Names are compared through PropertyName, so what show prints is what set accepts, whatever its
  // letter case. The row returned also indexes the session's `rows`.
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    if (platform::EqualsNoCase(platform::Utf8ToUtf16(name), platform::Utf8ToUtf16(PropertyName(row)))) {
      return row;
    }
  }
  return -1;
}

// The camera's other control of that command-line name (letter case
// ignored), or null.
const camera::ExtraControlInfo* FindExtra(const session::CameraReading& reading, std::string_view name) {
  for (const camera::ExtraControlInfo& control : reading.extras) {
    // Types that show does not list are passed over here too, so they cannot be reached by
    // guessing their name.
    if (!camera::IsShownType(control.type)) continue;
    // The comparison uses the key made from the control's name, the form show prints, not the
    // label the camera gives.
    if (platform::EqualsNoCase(platform::Utf8ToUtf16(camera::ExtraControlKey(control.name)),
                               platform::Utf8ToUtf16(name))) {
      return &control;
    }
  }
  return nullptr;
}

// A control's value in the words `set` takes: on/off, a menu's index with
// its item, a number.
std::string ExtraValueText(const camera::ExtraControlInfo& control) {
  // The order matters: a button has no value to read, so it is answered before `valueRead` is
  // looked at, and an unreadable switch must not be shown as off.
  if (control.type == camera::ExtraControlType::Button) return "press";
  if (!control.valueRead) return "unreadable";
  if (control.type == camera::ExtraControlType::Boolean) return control.value != 0 ? "on" : "off";
  std::string text = std::to_string(control.value);
  // A menu at 1 whose item is named "50 Hz" gives "1 (50 Hz)"; an integer menu at 2 whose item
  // stands for 300 gives "2 (300)". A value with no matching item is shown as the number alone.
  if (const camera::ExtraMenuItem* item = control.FindItem(control.value)) {
    text += control.type == camera::ExtraControlType::IntegerMenu ? " (" + std::to_string(item->value) + ")"
                                                                   : " (" + item->name + ")";
  }
  return text;
}

// Fields depend on the type: a button has no range or value, and only a plain integer has a step.
// An unreadable value is null, not left out, so a script can tell it from a control that has none.
Json ExtraJson(const camera::ExtraControlInfo& control) {
  Json shown = {{"name", camera::ExtraControlKey(control.name)},
                {"label", control.name},
                {"id", control.id},
                {"type", std::string(camera::ExtraControlTypeName(control.type))}};
  if (control.type != camera::ExtraControlType::Button) {
    shown["min"] = control.minimum;
    shown["max"] = control.maximum;
    if (control.type == camera::ExtraControlType::Integer) shown["step"] = control.step;
    shown["default"] = control.defaultValue;
    shown["value"] = control.valueRead ? Json(control.value) : Json(nullptr);
  }
  shown["readOnly"] = control.readOnly;
  shown["inactive"] = control.inactive;
  if (!control.items.empty()) {
    Json items = Json::array();
    for (const camera::ExtraMenuItem& item : control.items) {
      // An integer menu's items carry a number instead of a name, so the key differs as well:
      // "value" here, "name" for an ordinary menu.
      if (control.type == camera::ExtraControlType::IntegerMenu) {
        items.push_back({{"index", item.index}, {"value", item.value}});
      } else {
        items.push_back({{"index", item.index}, {"name", item.name}});
      }
    }
    shown["items"] = std::move(items);
  }
  return shown;
}

// Tasks for this thread from the session's threads: the command waits for
// them without a timeout.
class PostedTasks {
 public:
  // May be called from another thread. The lock is given up before the notification, so the woken
  // thread does not run straight into a mutex that is still held.
  void Post(std::function<void()> task) {
    {
      std::lock_guard lock(m_mutex);
      m_tasks.push_back(std::move(task));
    }
    m_posted.notify_one();
  }
  // Waits for one task and runs it on the calling thread. Tasks run in the order they were posted.
  void RunNext() {
    std::function<void()> task;
    {
      std::unique_lock lock(m_mutex);
      // The condition covers a task posted before the wait began, whose notification nobody heard,
      // and a wake-up without a task.
      m_posted.wait(lock, [&] { return !m_tasks.empty(); });
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    // Run after the lock is released, so a task may post another one without a deadlock and a long
    // one does not hold up the posting threads.
    task();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_posted;
  std::deque<std::function<void()>> m_tasks;
};

// The first word is always there, so no flags at all read as "active"; inactive and grabbed
// together read as "inactive, grabbed".
std::string FlagWords(std::uint32_t flags) {
  std::string words = (flags & camera::ControlFlag_Inactive) != 0 ? "inactive" : "active";
  if ((flags & camera::ControlFlag_Grabbed) != 0) words += ", grabbed";
  if ((flags & camera::ControlFlag_ReadOnly) != 0) words += ", read-only";
  return words;
}

// The automatic mode's control: whether it can be switched now.
std::string ModeFlagWords(std::uint32_t flags) {
  // One reason is enough, since either stops a switch of the mode; when both flags are set,
  // grabbed is the one told.
  if ((flags & camera::ControlFlag_Grabbed) != 0) return "mode grabbed";
  if ((flags & camera::ControlFlag_ReadOnly) != 0) return "mode read-only";
  return "mode free";
}

Json ChangedList(const camera::ControlEvent& event) {
  Json changed = Json::array();
  if ((event.changes & camera::ControlChange_Value) != 0) {
    // A property and its automatic mode are reported under one name, so the event's target decides
    // whether a new value is the property's "value" or its "mode".
    changed.push_back(event.target == camera::ControlTarget::PropertyMode ? "mode" : "value");
  }
  if ((event.changes & camera::ControlChange_Flags) != 0) changed.push_back("flags");
  if ((event.changes & camera::ControlChange_Range) != 0) changed.push_back("range");
  return changed;
}

// Prints what the camera tells of, as it comes; ends at an unplug.
class ChangePrinter final : public session::SessionListener {
 public:
  // Keeps references to the session and the stream, so both have to outlive the printer.
  ChangePrinter(session::CameraSession& camera, std::ostream& out, bool json)
      : m_camera(camera), m_out(out), m_json(json) {}

  // Watch asks this after each task and leaves its loop once it is true.
  bool Gone() const { return m_gone; }

  void OnCameraEvent(session::CameraEvent event) override {
    if (event == session::CameraEvent::Disconnected) m_gone = true;
  }

  void OnControlChanged(const session::ControlChange& change) override {
    // The first events say how the camera was when watching began.
    if (change.event.initial) return;
    // An event tells what changed but not what to; the values printed below come from the
    // session's state. Several changes close together may therefore print the same latest value.
    const session::CameraReading& state = m_camera.State();
    const camera::ControlEvent& event = change.event;
    // The cases are told apart in turn: the mirror, a catalogue property by its row, and last
    // another control by its id. A control that the session's reading does not hold prints
    // nothing.
    if (change.mirror) {
      Print({{"property", "mirror"}, {"changed", ChangedList(event)}, {"on", state.mirror.on}},
            "mirror " + std::string(state.mirror.on ? "on" : "off"));
      return;
    }
    if (change.row >= 0) {
      PrintRow(change.row, event, state.rows[static_cast<std::size_t>(change.row)]);
      return;
    }
    if (const camera::ExtraControlInfo* control = state.FindExtra(event.controlId)) {
      // The JSON line carries the control's whole description with the "changed" list added; the
      // text line names only the parts that changed.
      Json shown = ExtraJson(*control);
      shown["changed"] = ChangedList(event);
      std::string text = camera::ExtraControlKey(control->name);
      std::string parts;
      if ((event.changes & camera::ControlChange_Value) != 0) parts += ExtraValueText(*control);
      if ((event.changes & camera::ControlChange_Flags) != 0) {
        parts += (parts.empty() ? "" : ", ") + std::string(control->inactive ? "inactive" : "active");
      }
      // A change of range alone leaves `parts` empty, and the line then says just "changed".
      Print(shown, text + " " + (parts.empty() ? "changed" : parts));
    }
  }

 private:
  void PrintRow(int row, const camera::ControlEvent& event, const session::RowReading& r) {
    // In the JSON, "grabbed" and "readOnly" are true when either the property's control or its
    // mode's control has the flag. The text line below uses the flags of the one control the event
    // is about.
    const std::uint32_t flags = r.valueFlags | r.modeFlags;
    Json shown = {{"property", PropertyName(row)},
                  {"changed", ChangedList(event)},
                  {"value", r.value},
                  {"mode", ModeWords(r.mode)},
                  {"inactive", r.IsInactive()},
                  {"grabbed", (flags & camera::ControlFlag_Grabbed) != 0},
                  {"readOnly", (flags & camera::ControlFlag_ReadOnly) != 0},
                  {"min", r.range.minimum},
                  {"max", r.range.maximum},
                  {"step", r.range.step},
                  {"default", r.range.defaultValue}};
    // One event may carry several changes, and each adds a part. For brightness with a new value
    // of 12 and new flags the line reads "brightness 12, active"; when the event is about its mode
    // instead, it could read "brightness auto, mode free".
    std::vector<std::string> parts;
    const bool mode = event.target == camera::ControlTarget::PropertyMode;
    if ((event.changes & camera::ControlChange_Value) != 0) {
      parts.push_back(mode ? ModeWords(r.mode) : std::to_string(r.value));
    }
    if ((event.changes & camera::ControlChange_Flags) != 0) {
      parts.push_back(mode ? ModeFlagWords(r.modeFlags) : FlagWords(r.valueFlags));
    }
    if ((event.changes & camera::ControlChange_Range) != 0) {
      parts.push_back("range " + std::to_string(r.range.minimum) + " to " + std::to_string(r.range.maximum) +
                      " step " + std::to_string(r.range.step) + " default " +
                      std::to_string(r.range.defaultValue));
    }
    std::string text = PropertyName(row);
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? " " : ", ") + parts[i];
    Print(shown, text);
  }

  void Print(const Json& json, const std::string& text) {
    m_out << (m_json ? json.dump() : text) << "\n";
    // Each line as it comes, for a reader at the other end of a pipe.
    m_out.flush();
  }

  // The session this printer listens to, used for reading its state.
  session::CameraSession& m_camera;
  std::ostream& m_out;
  bool m_json;
  bool m_gone = false;
};

struct Options {
  std::string camera;
  // The same number stands in the help text as the default of --wait.
  int waitSeconds = 30;
  bool json = false;
  bool all = false;
  bool ifEnabled = false;
  bool replace = false;
  std::vector<std::string> words;  // the command and its arguments
};

// Runs a single command. Run fills the options, the wait rule and the camera list before it calls
// a handler, and handlers read them as members instead of taking arguments. A handler may count on
// words[1] and words[2] existing as far as the least number of arguments in the command table
// promises them; beyond that it has to look at the size.
class Runner {
 public:
  Runner(const platform::Platform& services, camera::CameraBackend& backend, std::ostream& out,
         std::ostream& err, session::WriteLog* writeLog)
      : m_services(services), m_backend(backend), m_out(out), m_err(err), m_writeLog(writeLog) {}

  int Run(const Options& options);

 private:
  // Gives the status back so that a handler can write its message and return in one statement.
  int Fail(int status, const std::string& message) {
    m_err << ProgramName << ": " << message << "\n";
    return status;
  }
  // Adds the pointer to --help, so it is meant for a command typed wrongly and not for a camera or
  // file that fails.
  int Usage(const std::string& message) {
    return Fail(ExitUsage, message + " (" + ProgramName + " --help shows the commands)");
  }

  static std::string CameraLabel(const CameraEntry& entry) {
    std::string label = Quote(Utf8(entry.name));
    if (!entry.node.empty()) label += " (" + entry.node + ")";
    return label;
  }
  std::string ProfileFilePath() const;
  std::string MemoryFilePath() const;
  // The message and status of a file that could not be changed.
  int FileFailure(const std::string& path, profiles::StoreFailure failure, platform::LockProblem problem);
  int ProfileFileFailure(profiles::StoreFailure failure, platform::LockProblem problem) {
    return FileFailure(ProfileFilePath(), failure, problem);
  }
  int MemoryFailure(const profiles::FileFailure& failure) {
    return FileFailure(MemoryFilePath(), failure.failure, failure.lockProblem);
  }
  // What a read found in a file's place: false, with the message written
  // and `status` set, when it may not be read; a note on standard error
  // when it is damaged (once per file), since listing nothing is then the
  // truth.
  bool Readable(const std::string& path, profiles::FileCondition condition, const char* next, int& status);
  // The camera's profiles; false as Readable says.
  bool ReadProfiles(const CameraEntry& entry, profiles::ProfileList& list, int& status);
  bool ReadMemory(profiles::CameraMemory& memory, int& status);
  bool IsStored(const CameraEntry& entry, std::u16string_view name, int& status);

  // The camera of --camera, or the window's; null with the message written.
  const CameraEntry* Camera(int& status);
  // What every command's session runs with: on this thread, no devices followed.
  session::SessionEnvironment CommandEnvironment() const;
  // A session on the camera, run on this thread; null with the message written.
  std::unique_ptr<session::CameraSession> Open(const CameraEntry& entry, int& status);
  int CannotOpen(const CameraEntry& entry);
  int UnknownControl(const std::string& name, const CameraEntry& entry);
  // The profile the command names (its first argument) is not stored.
  int NoSuchProfile(const CameraEntry& entry);
  int WriteFailure(const std::string& what, camera::Status status, const CameraEntry& entry);
  // `value` on the camera's steps, as the window's slider gives it; the
  // message says so when it moved.
  std::int32_t OnStep(const std::string& name, const std::string& text, std::int32_t value, std::int64_t minimum,
                      std::int64_t maximum, std::int64_t step);
  int ReportApply(const std::vector<session::WriteFailure>& failures, const CameraEntry& entry);

  int Cameras();
  int Show();
  int Set();
  int SetExtra();
  std::optional<std::int32_t> ExtraValue(const camera::ExtraControlInfo& control, const std::string& name,
                                         const std::string& text, int& status);
  int Profiles();
  int Apply();
  int Save();
  int Delete();
  int Restore();
  int RestoreOne(const CameraEntry& entry, const keeper::StoredSettings& stored);
  int AutoRestore();
  int Watch();
  int Keep();

  const platform::Platform& m_services;
  camera::CameraBackend& m_backend;
  std::ostream& m_out;
  std::ostream& m_err;
  session::WriteLog* m_writeLog;
  Options m_options;
  // Filled once, before the handler runs. Camera returns pointers into it, so it must not be
  // changed while a handler works.
  std::vector<CameraEntry> m_cameras;
  // Its callback holds `this`, so a Runner must not be copied or moved once Run has set it up.
  platform::LockWait m_wait;
  bool m_toldWaiting = false;
  std::vector<std::string> m_noted;  // files whose damage was told
};

std::string Runner::ProfileFilePath() const {
  char16_t folder[profiles::MaxPathUnits] = {};
  // The path is used in messages alone here, so when the folder cannot be told a description takes
  // its place and the message still reads as a sentence.
  if (!profiles::GetProductDataFolder(m_services, folder)) return "the profile file";
  return Utf8(platform::BufferText(folder, profiles::MaxPathUnits)) + "/" + Utf8(profiles::ProfileFileName);
}

std::string Runner::MemoryFilePath() const {
  std::string path;
  profiles::GetCameraMemoryPath(m_services, path);
  return path.empty() ? std::string("the memory file") : path;
}

// Turns a failure into one message and one of three statuses: ExitSettingsLocked when the wait for
// the lock ran out, ExitNotReadable for a file that may not be read, and ExitNotWritable for the
// rest. `problem` matters only with LockUnusable, where it tells why the lock file was of no use.
int Runner::FileFailure(const std::string& path, profiles::StoreFailure failure, platform::LockProblem problem) {
  const char* why = "";
  switch (failure) {
    case profiles::StoreFailure::FolderNotWritable:
      why = ": its folder cannot be written";
      break;
    case profiles::StoreFailure::NotAFile:
      why = ": something that is not a file stands in its place";
      break;
    case profiles::StoreFailure::DiskFull:
      why = ": the disk is full";
      break;
    case profiles::StoreFailure::LockTimedOut:
      // Names the lock file too, since that is the file the other program holds, and quotes the
      // bound this command was given with --wait.
      return Fail(ExitSettingsLocked, "cannot write " + path + ": another program kept it locked for " +
                                          std::to_string(m_options.waitSeconds) + " s (" + path +
                                          platform::LockFileSuffix + "); nothing was changed");
    case profiles::StoreFailure::LockUnusable:
      return Fail(ExitNotWritable, "cannot write " + path + ": its lock file " + path + platform::LockFileSuffix +
                                       " " + LockFileReason(problem) + ", and nothing is written without it");
    case profiles::StoreFailure::NotReadable:
      return Fail(ExitNotReadable, "cannot read " + path + ": the file or its folder may not be read");
    default:
      break;
  }
  return Fail(ExitNotWritable, "cannot write " + path + why);
}

bool Runner::Readable(const std::string& path, profiles::FileCondition condition, const char* next, int& status) {
  switch (condition) {
    case profiles::FileCondition::Sound:
      return true;
    case profiles::FileCondition::NotReadable:
      status = FileFailure(path, profiles::StoreFailure::NotReadable, platform::LockProblem::None);
      return false;
    case profiles::FileCondition::Damaged:
    case profiles::FileCondition::NotAFile:
      // A damaged file, or something else in its place, does not stop the command: it goes on with
      // what the read returned, after a note.
      break;
  }
  // A command may read the same file more than once, and the list of paths keeps the note from
  // being repeated. The memory file has its own path and so its own note.
  if (std::find(m_noted.begin(), m_noted.end(), path) != m_noted.end()) return true;
  m_noted.push_back(path);
  if (condition == profiles::FileCondition::NotAFile) {
    m_err << ProgramName << ": cannot read " << path
          << ": something that is not a file stands in its place; saving fails until it is moved away\n";
  } else {
    m_err << ProgramName << ": cannot read " << path << ": it is damaged; the " << next
          << " keeps it aside beside it (" << path << ".damaged-TIME) and starts a new one\n";
  }
  return true;
}

bool Runner::ReadProfiles(const CameraEntry& entry, profiles::ProfileList& list, int& status) {
  profiles::FileCondition condition = profiles::FileCondition::Sound;
  list = session::ListProfiles(m_services, entry.deviceId, &condition);
  // `next` becomes part of the note, here "the next save keeps it aside", because saving is what
  // replaces a damaged profile file.
  return Readable(ProfileFilePath(), condition, "next save", status);
}

bool Runner::ReadMemory(profiles::CameraMemory& memory, int& status) {
  profiles::FileCondition condition = profiles::FileCondition::Sound;
  memory = profiles::ReadCameraMemory(m_services, &condition);
  return Readable(MemoryFilePath(), condition, "next change", status);
}

// False has two meanings, told apart by `status`: ExitNoSuchProfile when the file was read and
// lacks the name, with no message written yet, or the status of a failed read, whose message is
// out already. Apply depends on this difference.
bool Runner::IsStored(const CameraEntry& entry, std::u16string_view name, int& status) {
  profiles::ProfileList list;
  if (!ReadProfiles(entry, list, status)) return false;
  const bool stored = std::any_of(list.begin(), list.end(),
                                  [&](const profiles::CameraProfile& p) { return profiles::HasProfileName(p, name); });
  if (!stored) status = ExitNoSuchProfile;
  return stored;
}

const CameraEntry* Runner::Camera(int& status) {
  // An empty choice is passed on as it is and stands for the window's camera.
  const CameraEntry* entry = session::FindCamera(m_cameras, m_options.camera);
  if (entry != nullptr) return entry;
  // A camera that is there but not this user's to open now is not "no camera".
  const std::string& choice = m_options.camera;
  // "video0" and "/dev/video0" both give "/dev/video0". A device id gives a path that matches no
  // node, and so ends at the message that there is no such camera.
  const std::string node = choice.rfind("/dev/", 0) == 0 ? choice : "/dev/" + choice;
  for (const camera::UnopenedDevice& device : m_backend.ListUnopenedDevices()) {
    // Without a choice the first device that could not be opened is named, since it explains
    // better than "no camera found" why the list had nothing to offer.
    if (choice.empty() || device.node == node) {
      status = Fail(ExitCameraUnavailable, "camera " + device.node +
                                               ": permission denied (this user may open it once their session "
                                               "is active on its seat, or as a member of group video)");
      return nullptr;
    }
  }
  status = m_options.camera.empty()
               ? Fail(ExitNoSuchCamera, "no camera found")
               : Fail(ExitNoSuchCamera, "no camera " + Quote(m_options.camera) + "; " + ProgramName +
                                            " cameras lists them");
  return nullptr;
}

session::SessionEnvironment Runner::CommandEnvironment() const {
  session::SessionEnvironment environment;
  environment.services = m_services;
  environment.backend = &m_backend;
  // A command waits for every call anyway: it runs them itself, in order.
  environment.threading = session::Threading::Caller;
  environment.settleMilliseconds = 0;
  // A command deals with the one camera it opened and ends, so there is no later device to follow.
  environment.watchDevices = false;
  return environment;
}

int Runner::UnknownControl(const std::string& name, const CameraEntry& entry) {
  return Fail(ExitUsage, "unknown property or control " + Quote(name) + " of camera " + CameraLabel(entry) + "; " +
                             ProgramName + " show --all lists them");
}

int Runner::NoSuchProfile(const CameraEntry& entry) {
  return Fail(ExitNoSuchProfile, "no profile " + Quote(m_options.words[1]) + " for camera " + CameraLabel(entry));
}

int Runner::CannotOpen(const CameraEntry& entry) {
  return Fail(ExitCameraUnavailable,
              "camera " + CameraLabel(entry) + " cannot be opened: it is busy, gone or not yours to use");
}

std::unique_ptr<session::CameraSession> Runner::Open(const CameraEntry& entry, int& status) {
  session::SessionEnvironment environment = CommandEnvironment();
  // Added here and not in CommandEnvironment, since these two serve writing: how long to wait for
  // the settings' lock and where writes are logged. Watch writes nothing and goes without them.
  environment.lockWait = m_wait;
  environment.writeLog = m_writeLog;
  auto camera = std::make_unique<session::CameraSession>(std::move(environment));
  // A session that could not open its camera is dropped here, so a caller that gets a pointer has
  // a camera behind it.
  if (!camera->Open(entry)) {
    status = CannotOpen(entry);
    return nullptr;
  }
  return camera;
}

std::int32_t Runner::OnStep(const std::string& name, const std::string& text, std::int32_t value,
                           std::int64_t minimum, std::int64_t maximum, std::int64_t step) {
  // The step is worked out in 64 bits, because a value near the 32-bit limit plus half a step
  // would overflow.
  const auto taken = static_cast<std::int32_t>(NearestStep(value, minimum, maximum, step));
  // Moving the value is no failure: the note goes to standard error and the exit status stays that
  // of the write. With a range of 0 to 10 in steps of 4, "7" is set as 8 and the note says so.
  if (taken != value) {
    m_err << ProgramName << ": " << name << ": " << text << " lies between the camera's steps; set to " << taken
          << " (the camera allows " << minimum << " to " << maximum << " in steps of " << step << ")\n";
  }
  return taken;
}

// Groups the camera's answers for a script: gone and busy share ExitCameraUnavailable, a missing
// control is ExitNotSupported, and a refusal is ExitFailed, whether the camera disallows it for
// now or gives another status. `what` is the name of the setting as the user would type it.
int Runner::WriteFailure(const std::string& what, camera::Status status, const CameraEntry& entry) {
  switch (status) {
    case camera::StatusDeviceGone:
      return Fail(ExitCameraUnavailable, what + ": camera " + CameraLabel(entry) + " is gone");
    case camera::StatusBusy:
      return Fail(ExitCameraUnavailable, what + ": camera " + CameraLabel(entry) + " is busy");
    case camera::StatusNotSupported:
      return Fail(ExitNotSupported, what + ": not supported by camera " + CameraLabel(entry));
    case camera::StatusAccessDenied:
      return Fail(ExitFailed, what + ": camera " + CameraLabel(entry) + " does not allow it now");
    default:
      return Fail(ExitFailed, what + ": camera " + CameraLabel(entry) + " refused the write (status " +
                                  std::to_string(status) + ")");
  }
}

int Runner::ReportApply(const std::vector<session::WriteFailure>& failures, const CameraEntry& entry) {
  int result = ExitOk;
  for (const session::WriteFailure& failure : failures) {
    // The extra controls' row number is tested first; a negative row means the mirror only once
    // that one is ruled out.
    const std::string what = failure.row == session::kExtraRow ? camera::ExtraControlKey(failure.controlName)
                             : failure.row < 0                 ? std::string("mirror")
                                                               : PropertyName(failure.row);
    const int status = WriteFailure(what, failure.status, entry);
    // A camera that went away outranks single refusals.
    if (result == ExitOk || status == ExitCameraUnavailable) result = status;
  }
  return result;
}

int Runner::Run(const Options& options) {
  m_options = options;
  // Used for each lock a command takes, not for the command as a whole; a bound of 0 means no
  // waiting.
  m_wait.bound = std::chrono::seconds(m_options.waitSeconds);
  m_wait.noticeAfter = std::chrono::seconds(1);
  m_wait.onWaiting = [this] {
    // A command may wait for each of its files in turn; it says so once.
    if (m_toldWaiting) return;
    m_toldWaiting = true;
    m_err << ProgramName << ": waiting for another program that is writing the settings (at most "
          << m_options.waitSeconds << " s)...\n";
    // Flushed at once, because the wait that follows may last for the whole bound.
    m_err.flush();
  };
  if (m_options.words.empty()) return Usage("no command given");
  const std::string& command = m_options.words.front();
  const std::size_t arguments = m_options.words.size() - 1;
  // An option that the command would ignore is an error. These checks come before the cameras are
  // listed, so a usage error is told without touching a device.
  if (m_options.ifEnabled && command != "restore") return Usage("--if-enabled belongs to restore");
  if (m_options.all && command != "restore" && command != "show") {
    return Usage("--all belongs to show and restore");
  }
  if (m_options.replace && command != "save") return Usage("--replace belongs to save");
  using Handler = int (Runner::*)();
  // One command: its name, the least and most arguments it takes, its handler, and whether the
  // camera list is needed.
  struct Command {
    const char* name;
    std::size_t least, most;
    Handler handler;
    bool needsCameras;
  };
  // auto-restore and keep do without the list, as they work on the memory file or hand over to the
  // keeper. The argument counts here are what protects the handlers' use of words[1] and words[2],
  // so a change to one needs a look at the other.
  static constexpr Command kCommands[] = {
      {"cameras", 0, 0, &Runner::Cameras, true},   {"show", 0, 1, &Runner::Show, true},
      {"set", 2, 2, &Runner::Set, true},           {"profiles", 0, 0, &Runner::Profiles, true},
      {"apply", 1, 1, &Runner::Apply, true},       {"save", 1, 1, &Runner::Save, true},
      {"delete", 1, 1, &Runner::Delete, true},     {"restore", 0, 0, &Runner::Restore, true},
      {"auto-restore", 0, 1, &Runner::AutoRestore, false}, {"keep", 0, 1, &Runner::Keep, false},
      {"watch", 0, 0, &Runner::Watch, true},
  };
  for (const Command& entry : kCommands) {
    if (command != entry.name) continue;
    // "set brightness" has one argument where two are the least, and is refused here before the
    // handler would read the missing one.
    if (arguments < entry.least || arguments > entry.most) return Usage("wrong number of arguments for " + command);
    if (entry.needsCameras) {
      m_cameras = session::ListCameras(m_backend);
      // Has to follow the listing, as it marks an entry of that list; Camera with an empty choice
      // depends on the mark.
      session::MarkWindowCamera(m_cameras, m_backend, m_services);
    }
    return (this->*entry.handler)();
  }
  return Usage("unknown command " + Quote(command));
}

// Finding no camera is a valid answer: "[]" or "no cameras", with ExitOk in both forms.
int Runner::Cameras() {
  if (m_options.json) {
    Json list = Json::array();
    for (const CameraEntry& entry : m_cameras) {
      list.push_back({{"name", Utf8(entry.name)},
                      {"deviceId", Utf8(entry.deviceId)},
                      {"node", entry.node},
                      {"virtual", entry.isVirtual},
                      {"default", entry.isDefault}});
    }
    PrintList(m_out, list);
    return ExitOk;
  }
  if (m_cameras.empty()) m_out << "no cameras\n";
  for (const CameraEntry& entry : m_cameras) {
    // A missing node or id is printed as "-", so that the columns keep their places for a reader
    // that splits lines. The name comes near the end because it may contain spaces.
    m_out << (entry.isDefault ? "* " : "  ") << (entry.node.empty() ? "-" : entry.node) << "  "
          << (entry.deviceId.empty() ? "-" : Utf8(entry.deviceId)) << "  " << Utf8(entry.name)
          << (entry.isVirtual ? "  (virtual)" : "") << "\n";
  }
  return ExitOk;
}

int Runner::Show() {
  int status = ExitOk;
  const CameraEntry* entry = Camera(status);
  if (entry == nullptr) return status;

  // After the choice below, an empty `rows` means that the mirror or another control was named.
  // Without a name it holds the whole catalogue, and the mirror is shown as well.
  std::vector<int> rows;
  bool mirror = true;
  bool namedExtra = false;
  if (m_options.words.size() == 2) {
    const std::string& name = m_options.words[1];
    const int row = FindPropertyRow(name);
    mirror = name == "mirror";
    // Any other name is one of the camera's other controls, known once it is open.
    namedExtra = row < 0 && !mirror;
    if (row >= 0) rows.push_back(row);
  } else {
    for (int row = 0; row < Catalogue::kPropertyCount; ++row) rows.push_back(row);
  }
  // The reading is a reference into this session, and the extra controls are pointers into that
  // reading, so the session has to stay open until the output is written.
  const std::unique_ptr<session::CameraSession> open = Open(*entry, status);
  if (!open) return status;
  const session::CameraReading& reading = open->State();
  std::vector<const camera::ExtraControlInfo*> extras;
  if (namedExtra) {
    const camera::ExtraControlInfo* control = FindExtra(reading, m_options.words[1]);
    // This can be told only now, because which other controls exist is up to the camera.
    if (control == nullptr) {
      return UnknownControl(m_options.words[1], *entry);
    }
    extras.push_back(control);
  } else if (m_options.all) {
    for (const camera::ExtraControlInfo& control : reading.extras) {
      if (camera::IsShownType(control.type)) extras.push_back(&control);
    }
  }
  // Not the same as having extras: with --all a camera without other controls still gets an empty
  // "controls" list or the line saying there are none.
  const bool listExtras = namedExtra || m_options.all;
  const session::MirrorReading& mirrorState = reading.mirror;
  const auto row = [&](int index) -> const session::RowReading& {
    return reading.rows[static_cast<std::size_t>(index)];
  };
  // Set when one property or the mirror was asked for and the camera lacks it. The rows are tested
  // for emptiness first, which here means the mirror, so front() is not called on an empty list.
  // The output is still written, and the failure status follows at the end.
  const bool oneUnsupported = m_options.words.size() == 2 && !namedExtra &&
                              (rows.empty() ? !mirrorState.supported : !row(rows.front()).ranged);

  if (m_options.json) {
    Json shown = Json::object();
    shown["camera"] = {{"name", Utf8(entry->name)}, {"deviceId", Utf8(entry->deviceId)}, {"node", entry->node}};
    Json properties = Json::array();
    for (const int index : rows) {
      const session::RowReading& r = row(index);
      Json property = {{"name", PropertyName(index)}, {"supported", r.ranged}};
      // An unsupported property has no range fields at all, while one that is supported but
      // unreadable has null for its value and mode.
      if (r.ranged) {
        property["min"] = r.range.minimum;
        property["max"] = r.range.maximum;
        property["step"] = r.range.step;
        property["default"] = r.range.defaultValue;
        property["caps"] = ModeList(r.range.caps);
        property["value"] = r.read ? Json(r.value) : Json(nullptr);
        property["mode"] = r.read ? Json(ModeWords(r.mode)) : Json(nullptr);
      }
      properties.push_back(std::move(property));
    }
    shown["properties"] = std::move(properties);
    if (mirror) {
      Json state = {{"supported", mirrorState.supported}};
      if (mirrorState.supported) state["on"] = mirrorState.readable ? Json(mirrorState.on) : Json(nullptr);
      shown["mirror"] = std::move(state);
    }
    if (listExtras) {
      Json controls = Json::array();
      for (const camera::ExtraControlInfo* control : extras) controls.push_back(ExtraJson(*control));
      shown["controls"] = std::move(controls);
    }
    m_out << shown.dump(2) << "\n";
  } else {
    m_out << "camera " << CameraLabel(*entry) << "  " << Utf8(entry->deviceId) << "\n";
    char line[256];
    if (!namedExtra) {
      std::snprintf(line, sizeof line, "%-13s %11s %11s %6s %11s  %-12s %11s  %s\n", "property", "min", "max",
                    "step", "default", "modes", "value", "mode");
      m_out << line;
    }
    for (const int index : rows) {
      const session::RowReading& r = row(index);
      const std::string name = PropertyName(index);
      if (!r.ranged) {
        // Pads the name to 14 columns, the 13 of the table's first column and the space after it;
        // a longer name still gets one space.
        m_out << name << std::string(name.size() < 14 ? 14 - name.size() : 1, ' ') << "not supported\n";
        continue;
      }
      std::snprintf(line, sizeof line, "%-13s %11d %11d %6d %11d  %-12s ", name.c_str(), r.range.minimum,
                    r.range.maximum, r.range.step, r.range.defaultValue, ModeWords(r.range.caps).c_str());
      m_out << line;
      // A property may have a range while its value cannot be read; the first half of the line is
      // then kept and the rest says so.
      if (r.read) {
        std::snprintf(line, sizeof line, "%11d  %s\n", r.value, ModeWords(r.mode).c_str());
        m_out << line;
      } else {
        m_out << "   unreadable\n";
      }
    }
    if (mirror) {
      m_out << "mirror        "
            << (!mirrorState.supported ? "not supported"
                : !mirrorState.readable ? "unreadable"
                : mirrorState.on        ? "on"
                                        : "off")
            << "\n";
    }
    if (listExtras) {
      if (!namedExtra) m_out << "\n";
      if (extras.empty()) m_out << "no other controls\n";
      if (!extras.empty()) {
        std::snprintf(line, sizeof line, "%-28s %-8s %11s %11s %6s %11s  %s\n", "control", "type", "min", "max",
                      "step", "default", "value");
        m_out << line;
      }
      for (const camera::ExtraControlInfo* control : extras) {
        const std::string key = camera::ExtraControlKey(control->name);
        const std::string type(camera::ExtraControlTypeName(control->type));
        if (control->type == camera::ExtraControlType::Button) {
          // Dashes stand in the range columns, since a button's minimum and maximum say nothing;
          // "press" is the word that set accepts.
          std::snprintf(line, sizeof line, "%-28s %-8s %11s %11s %6s %11s  %s", key.c_str(), type.c_str(), "-",
                        "-", "-", "-", "press");
        } else {
          // Menus and switches move by index or state, so a step is shown for plain integers
          // alone.
          const std::string step =
              control->type == camera::ExtraControlType::Integer ? std::to_string(control->step) : "-";
          std::snprintf(line, sizeof line, "%-28s %-8s %11lld %11lld %6s %11lld  %s", key.c_str(), type.c_str(),
                        static_cast<long long>(control->minimum), static_cast<long long>(control->maximum),
                        step.c_str(), static_cast<long long>(control->defaultValue),
                        ExtraValueText(*control).c_str());
        }
        // The line is ended further down, after the notes, so that read-only and inactive stand on
        // the control's own line and its menu items follow indented below.
        m_out << line;
        if (control->readOnly) m_out << "  read-only";
        if (control->inactive) m_out << "  inactive";
        m_out << "\n";
        for (const camera::ExtraMenuItem& item : control->items) {
          m_out << "    " << item.index << ": "
                << (control->type == camera::ExtraControlType::IntegerMenu ? std::to_string(item.value) : item.name)
                << "\n";
        }
      }
    }
  }
  // Comes after the output, so a script gets both the answer "not supported" and a status to test.
  if (oneUnsupported) {
    return Fail(ExitNotSupported, m_options.words[1] + ": not supported by camera " + CameraLabel(*entry));
  }
  return ExitOk;
}

int Runner::Set() {
  const std::string& name = m_options.words[1];
  const std::string& valueText = m_options.words[2];
  const int row = FindPropertyRow(name);
  // Another control's name cannot be checked without the camera, so SetExtra takes over before the
  // value is looked at.
  if (row < 0 && name != "mirror") return SetExtra();
  std::optional<std::int32_t> value;
  const bool automatic = valueText == "auto";
  if (name == "mirror") {
    if (valueText != "on" && valueText != "off") return Usage("mirror takes on or off");
  } else if (!automatic) {
    // Parsed before the camera is opened, so a mistyped value costs no access to the device.
    // `value` stays empty for the mirror and for "auto", and the code below reads it only in the
    // manual case.
    value = ParseInt(valueText);
    if (!value) return Usage(name + " takes a whole number or auto, not " + Quote(valueText));
  }

  int status = ExitOk;
  const CameraEntry* entry = Camera(status);
  if (entry == nullptr) return status;
  const std::unique_ptr<session::CameraSession> open = Open(*entry, status);
  if (!open) return status;

  // Starts as a failure, so a write whose callback brings no result is not taken for a success.
  camera::Status written = camera::StatusFail;
  const auto record = [&written](camera::Status result) { written = result; };
  if (name == "mirror") {
    if (!open->State().mirror.supported) {
      return Fail(ExitNotSupported, "mirror: not supported by camera " + CameraLabel(*entry));
    }
    open->SetMirror(valueText == "on", record);
    return camera::Failed(written) ? WriteFailure("mirror", written, *entry) : ExitOk;
  }
  const session::RowReading& state = open->State().rows[static_cast<std::size_t>(row)];
  if (!state.ranged) return Fail(ExitNotSupported, name + ": not supported by camera " + CameraLabel(*entry));
  // The order of the checks decides the message: support first, then the mode, then the range. The
  // range of a property that cannot be set by hand would be of no help to the user.
  if (automatic && !state.CanAuto()) {
    return Fail(ExitNotSupported, name + ": camera " + CameraLabel(*entry) + " has no automatic mode for it");
  }
  if (!automatic && !state.CanManual()) {
    return Fail(ExitNotSupported, name + ": camera " + CameraLabel(*entry) + " sets it automatically only");
  }
  // Checked on the number as typed, before it is moved to a step. A value outside the range is
  // refused, whereas one between two steps is adjusted by OnStep.
  if (!automatic && (*value < state.range.minimum || *value > state.range.maximum)) {
    return Fail(ExitOutOfRange, name + ": " + valueText + " is out of range; the camera allows " +
                                    std::to_string(state.range.minimum) + " to " +
                                    std::to_string(state.range.maximum) + " in steps of " +
                                    std::to_string(state.range.step));
  }
  if (automatic) {
    open->SetAutomatic(row, true, record);
  } else {
    open->SetValue(row, OnStep(name, valueText, *value, state.range.minimum, state.range.maximum, state.range.step),
                   record);
  }
  return camera::Failed(written) ? WriteFailure(name, written, *entry) : ExitOk;
}

// The value a control's words name, or the status and message why none.
std::optional<std::int32_t> Runner::ExtraValue(const camera::ExtraControlInfo& control, const std::string& name,
                                               const std::string& text, int& status) {
  switch (control.type) {
    case camera::ExtraControlType::Button:
      // The write needs some number; 1 is sent for a press.
      if (text == "press") return 1;
      status = Usage(name + " is a button: it takes press");
      return std::nullopt;
    case camera::ExtraControlType::Boolean:
      if (text == "on" || text == "1") return 1;
      if (text == "off" || text == "0") return 0;
      status = Usage(name + " takes on or off");
      return std::nullopt;
    case camera::ExtraControlType::Menu:
    case camera::ExtraControlType::IntegerMenu: {
      // A number is taken as an index first, so an item whose name is itself a number is reached
      // by its index. With the items 0 "Disabled" and 1 "50 Hz", both "1" and "50 hz" give 1.
      std::optional<std::int32_t> index = ParseInt(text);
      if (!index && control.type == camera::ExtraControlType::Menu) {
        for (const camera::ExtraMenuItem& item : control.items) {
          if (platform::EqualsNoCase(platform::Utf8ToUtf16(item.name), platform::Utf8ToUtf16(text))) index = item.index;
        }
      }
      // The index must belong to an item that exists. Lying between minimum and maximum is not
      // enough, since a menu can have gaps.
      if (index && control.FindItem(*index) != nullptr) return index;
      // Lists what may be typed, such as: 0 "Disabled", 1 "50 Hz". For an integer menu the number
      // each index stands for takes the name's place.
      std::string offered;
      for (const camera::ExtraMenuItem& item : control.items) {
        offered += (offered.empty() ? "" : ", ") + std::to_string(item.index) + " " +
                   (control.type == camera::ExtraControlType::IntegerMenu ? std::to_string(item.value)
                                                                          : Quote(item.name));
      }
      status = Fail(ExitOutOfRange, name + ": " + Quote(text) + " is no item of it; the camera offers " + offered);
      return std::nullopt;
    }
    // Integers, and types without a case of their own, are treated as a number within a range.
    default: {
      const std::optional<std::int32_t> value = ParseInt(text);
      if (!value) {
        status = Usage(name + " takes a whole number, not " + Quote(text));
        return std::nullopt;
      }
      if (*value < control.minimum || *value > control.maximum) {
        status = Fail(ExitOutOfRange, name + ": " + text + " is out of range; the camera allows " +
                                          std::to_string(control.minimum) + " to " + std::to_string(control.maximum) +
                                          " in steps of " + std::to_string(control.step));
        return std::nullopt;
      }
      return OnStep(name, text, *value, control.minimum, control.maximum, control.step);
    }
  }
}

int Runner::SetExtra() {
  const std::string& name = m_options.words[1];
  const std::string& valueText = m_options.words[2];
  int status = ExitOk;
  const CameraEntry* entry = Camera(status);
  if (entry == nullptr) return status;
  const std::unique_ptr<session::CameraSession> open = Open(*entry, status);
  if (!open) return status;
  // Points into the session's state, so it is used only while `open` lives.
  const camera::ExtraControlInfo* control = FindExtra(open->State(), name);
  if (control == nullptr) {
    return UnknownControl(name, *entry);
  }
  // Told before the value is parsed: for a control that cannot be set, a complaint about the value
  // would mislead.
  if (control->readOnly) return Fail(ExitNotSupported, name + ": camera " + CameraLabel(*entry) + " only shows it");
  const std::optional<std::int32_t> value = ExtraValue(*control, name, valueText, status);
  // ExtraValue has written the message and set `status` by now, so nothing is added here.
  if (!value) return status;
  camera::Status written = camera::StatusFail;
  open->SetExtraValue(control->id, *value, [&written](camera::Status result) { written = result; });
  return camera::Failed(written) ? WriteFailure(name, written, *entry) : ExitOk;
}

int Runner::Profiles() {
  int status = ExitOk;
  const CameraEntry* entry = Camera(status);
  if (entry == nullptr) return status;
  profiles::ProfileList list;
  profiles::CameraMemory memory;
  // If the first read fails, the second is not tried, so there is one message. After either
  // failure `status` holds what to return.
  if (!ReadProfiles(*entry, list, status) || !ReadMemory(memory, status)) return status;
  const std::u16string remembered = memory.LastProfile(entry->deviceId);
  const auto isRemembered = [&](const profiles::CameraProfile& p) {
    // Without the first test, an empty remembered name could match a profile whose name is empty.
    // Letter case is ignored, so a name remembered in other letters still finds its profile.
    return !remembered.empty() && platform::EqualsNoCase(profiles::ProfileNameText(p), remembered);
  };
  if (m_options.json) {
    Json names = Json::array();
    for (const profiles::CameraProfile& profile : list) {
      // The JSON gives the name as it is stored, since JSON has its own escapes; the plain listing
      // needs Printable for that.
      names.push_back({{"name", Utf8(profiles::ProfileNameText(profile))}, {"remembered", isRemembered(profile)}});
    }
    PrintList(m_out, names);
    return ExitOk;
  }
  for (const profiles::CameraProfile& profile : list) {
    m_out << (isRemembered(profile) ? "* " : "  ") << Printable(profiles::ProfileNameText(profile)) << "\n";
  }
  return ExitOk;
}

int Runner::Apply() {
  int status = ExitOk;
  const CameraEntry* entry = Camera(status);
  if (entry == nullptr) return status;
  const std::u16string name = platform::Utf8ToUtf16(m_options.words[1]);
  // Looked up before the camera is opened, so an unknown name leaves the device alone.
  if (!IsStored(*entry, name, status)) {
    if (status != ExitNoSuchProfile) return status;
    return NoSuchProfile(*entry);
  }
  const std::unique_ptr<session::CameraSession> open = Open(*entry, status);
  if (!open) return status;
  session::ApplyOutcome outcome;
  // A false here gets the same answer as the check above: the list is looked at again inside the
  // call, and the profile may be gone by then.
  if (!open->ApplyListedProfile(name, session::Remember::Yes,
                                [&outcome](const session::ApplyOutcome& applied) { outcome = applied; })) {
    return NoSuchProfile(*entry);
  }
  status = ReportApply(outcome.failures, *entry);
  // With the camera gone or busy that is the whole story, and a note about the memory file would
  // only distract from it.
  if (status == ExitCameraUnavailable) return status;
  if (!outcome.remembered) {
    // The message is written even when the camera refused a setting too, but then the camera's
    // status is the one returned.
    const int remembered = MemoryFailure(outcome.memoryFailure);
    return status != ExitOk ? status : remembered;
  }
  return status;
}

// The name is checked in full before the camera is looked for, from the most particular complaint
// to the most general. The camera's settings are read by the session, which also decides whether a
// stored profile of that name may be replaced.
int Runner::Save() {
  const std::u16string name = platform::Utf8ToUtf16(m_options.words[1]);
  // The window cannot type them, and a listing would show a name with a
  // line break as two.
  if (std::any_of(name.begin(), name.end(), IsControl)) {
    return Usage("a profile name must not hold control characters such as a line break or a tab");
  }
  if (IsBlank(name)) return Usage("a profile name must not be empty");
  // One of the name's units is kept back, hence the message's limit of one less. Units are UTF-16,
  // so a character outside the basic plane counts as two.
  if (name.size() >= profiles::ProfileNameUnits) {
    return Usage("a profile name has at most " + std::to_string(profiles::ProfileNameUnits - 1) + " characters");
  }
  int status = ExitOk;
  const CameraEntry* entry = Camera(status);
  if (entry == nullptr) return status;
  // Profiles are filed under the device id, so a camera without one has nothing to be found by
  // later.
  if (IsBlank(entry->deviceId)) return Fail(ExitNoSuchCamera, "camera " + CameraLabel(*entry) + " has no device id");
  const std::unique_ptr<session::CameraSession> open = Open(*entry, status);
  if (!open) return status;

  session::SaveOutcome outcome;
  open->SaveProfile(name, m_options.replace ? session::SaveRule::ReplaceStored : session::SaveRule::KeepStored,
                    [&outcome](const session::SaveOutcome& saved) { outcome = saved; });
  switch (outcome.result) {
    case session::SaveOutcome::Result::NameTaken:
      return Fail(ExitProfileExists, "camera " + CameraLabel(*entry) + " has a profile " +
                                         Quote(m_options.words[1]) + " already; " + ProgramName +
                                         " save --replace " + m_options.words[1] + " replaces it");
    case session::SaveOutcome::Result::Failed:
      return ProfileFileFailure(outcome.failure, outcome.lockProblem);
    case session::SaveOutcome::Result::Saved:
    case session::SaveOutcome::Result::Replaced:
      break;
  }
  // The profile is stored at this point. If only remembering it failed, the command still fails,
  // with a message about the memory file and not the profile file.
  return outcome.remembered ? ExitOk : MemoryFailure(outcome.memoryFailure);
}

// Works on the files alone and opens no session, so a profile can be deleted while the camera is
// busy. It still has to be listed, as its device id selects the profiles.
int Runner::Delete() {
  int status = ExitOk;
  const CameraEntry* entry = Camera(status);
  if (entry == nullptr) return status;
  const std::u16string name = platform::Utf8ToUtf16(m_options.words[1]);
  profiles::ProfileList shown;
  if (!ReadProfiles(*entry, shown, status)) return status;
  const session::DeleteOutcome outcome = session::DeleteProfile(m_services, entry->deviceId, name, shown, m_wait);
  // Refused together with not found means that no such profile is stored. Another failure without
  // a find, such as a lock that timed out, has to be told as a trouble with the file.
  if (!outcome.found && outcome.failure == profiles::StoreFailure::Refused) {
    return NoSuchProfile(*entry);
  }
  if (!outcome.deleted) return ProfileFileFailure(outcome.failure, outcome.lockProblem);
  // Two files are involved: the profile is already deleted, and what may have failed is making the
  // memory file forget it.
  return outcome.forgotten ? ExitOk : MemoryFailure(outcome.memoryFailure);
}

int Runner::RestoreOne(const CameraEntry& entry, const keeper::StoredSettings& stored) {
  const std::vector<profiles::LastSetting>& settings = stored.settings;
  // With nothing stored there is nothing to do, which is a success. A remembered profile that has
  // been deleted is a failure, because the user expects settings that can no longer be applied.
  switch (stored.source) {
    case keeper::StoredSettings::Source::Nothing:
      m_out << "nothing set and no profile remembered for camera " << CameraLabel(entry) << "\n";
      return ExitOk;
    case keeper::StoredSettings::Source::ProfileGone:
      return Fail(ExitNoSuchProfile, "the remembered profile " + Quote(Utf8(stored.remembered)) + " of camera " +
                                         CameraLabel(entry) + " is no longer stored");
    case keeper::StoredSettings::Source::LastSettings:
    case keeper::StoredSettings::Source::RememberedProfile:
      break;
  }
  camera::RefPtr<camera::IBaseFilter> filter;
  // The camera is bound directly, without a session. The tests run from left to right, so an entry
  // without a moniker is refused before it is used.
  if (!entry.moniker || camera::Failed(entry.moniker->BindToObject(filter)) || !filter) return CannotOpen(entry);
  const std::unique_ptr<keeper::KeptCamera> camera = keeper::MakeKeptCamera(std::move(filter));
  const keeper::Applied applied = keeper::ApplySettings(*camera, settings, {}, m_writeLog, entry.deviceId);
  // One refused setting makes the command fail even if others were written; the message names the
  // refused ones.
  if (!applied.failed.empty()) {
    std::string refused;
    for (const std::string& key : applied.failed) refused += (refused.empty() ? "" : ", ") + key;
    return Fail(ExitFailed, "camera " + CameraLabel(entry) + " refused " + refused);
  }
  // An empty list without failures means the camera already had the stored settings.
  if (applied.written.empty()) {
    m_out << "camera " << CameraLabel(entry) << " is as last set\n";
  } else {
    m_out << "applied the last settings to camera " << CameraLabel(entry) << ": "
          << keeper::DescribeSettings(settings, applied.written) << "\n";
  }
  return ExitOk;
}

int Runner::Restore() {
  profiles::CameraMemory memory;
  int status = ExitOk;
  if (!ReadMemory(memory, status)) return status;
  // Silent on purpose of use: with --if-enabled and auto-restore off, doing nothing is the right
  // result, so a login or connect hook does not see a failure.
  if (m_options.ifEnabled && !memory.RestoreOnConnect()) return ExitOk;
  if (!m_options.all) {
    const CameraEntry* entry = Camera(status);
    return entry == nullptr ? status : RestoreOne(*entry, keeper::ReadStoredSettings(m_services, entry->deviceId));
  }
  int result = ExitOk;
  for (const CameraEntry& entry : m_cameras) {
    // Passed over: virtual cameras, capture drivers, and cameras without an id to look settings up
    // by.
    if (entry.isVirtual || entry.isCaptureDriver || entry.deviceId.empty()) continue;
    const keeper::StoredSettings stored = keeper::ReadStoredSettings(m_services, entry.deviceId);
    // With --all a camera that was never set is skipped without a word, while for a single camera
    // RestoreOne says that nothing was set.
    if (stored.source == keeper::StoredSettings::Source::Nothing) continue;
    const int one = RestoreOne(entry, stored);
    // The loop goes on after a failure so that the other cameras are still restored; the first
    // failure's status is returned.
    if (result == ExitOk) result = one;
  }
  return result;
}

int Runner::AutoRestore() {
  // Without an argument the setting is read and printed, and no lock is needed; with one it is
  // written.
  if (m_options.words.size() == 1) {
    profiles::CameraMemory memory;
    int status = ExitOk;
    if (!ReadMemory(memory, status)) return status;
    m_out << (memory.RestoreOnConnect() ? "on" : "off") << "\n";
    return ExitOk;
  }
  const std::string& value = m_options.words[1];
  if (value != "on" && value != "off") return Usage("auto-restore takes on or off");
  const bool on = value == "on";
  profiles::FileFailure failure;
  if (!profiles::UpdateCameraMemory(
          m_services, [on](profiles::CameraMemory& memory) { memory.SetRestoreOnConnect(on); }, m_wait, &failure)) {
    return MemoryFailure(failure);
  }
  return ExitOk;
}

int Runner::Watch() {
  int status = ExitOk;
  const CameraEntry* entry = Camera(status);
  if (entry == nullptr) return status;
  // Declared before the session, so it is destroyed after it: the session's post callback refers
  // to it for as long as the session lives.
  PostedTasks tasks;
  session::SessionEnvironment environment = CommandEnvironment();
  // Replaces the direct calls of the other commands' sessions: what the session's threads have to
  // tell is queued here and runs in the loop below, on this thread, so lines of output cannot mix.
  environment.post = [&tasks](std::function<void()> task) { tasks.Post(std::move(task)); };
  session::CameraSession camera(std::move(environment));
  ChangePrinter printer(camera, m_out, m_options.json);
  // Added before the camera is opened, so that no event from the opening on is missed; the printer
  // itself drops the initial ones.
  camera.AddListener(&printer);
  if (!camera.Open(*entry)) return CannotOpen(*entry);
  if (!camera.FollowsChanges()) {
    return Fail(ExitNotSupported, "camera " + CameraLabel(*entry) + " does not tell of changes");
  }
  while (!printer.Gone()) tasks.RunNext();
  camera.RemoveListener(&printer);
  // Being unplugged is the one way out of the loop, so a watch that got this far ends with
  // ExitCameraUnavailable; an interrupt ends the process from outside.
  return Fail(ExitCameraUnavailable, "camera " + CameraLabel(*entry) + " is gone");
}

int Runner::Keep() {
  // Without an argument this becomes the keeper itself and returns when that ends. The other forms
  // only read or change the switch in the memory file.
  if (m_options.words.size() == 1) return RunKeeper(m_services, m_backend, m_err);
  const std::string& value = m_options.words[1];
  if (value == "status") {
    profiles::CameraMemory memory;
    int status = ExitOk;
    if (!ReadMemory(memory, status)) return status;
    m_out << (memory.KeepOn() ? "on" : "off") << "\n";
    return ExitOk;
  }
  if (value != "on" && value != "off") return Usage("keep takes on, off or status");
  const bool on = value == "on";
  profiles::FileFailure failure;
  if (!profiles::UpdateCameraMemory(
          m_services, [on](profiles::CameraMemory& memory) { memory.SetKeepOn(on); }, m_wait, &failure)) {
    return MemoryFailure(failure);
  }
  return ExitOk;
}

// A word that getopt would take for a cluster of short options but is a
// value: "-20". It is marked while getopt runs and unmarked after.
constexpr char kValueMark = '\x1f';

bool IsNegativeNumber(const std::string& argument) {
  // A digit has to follow the minus sign, so "-c", "--json" and a lone "-" are left for getopt.
  // "-20" is a value, and so is "-5x", which ParseInt refuses later with a proper message.
  return argument.size() > 1 && argument[0] == '-' && argument[1] >= '0' && argument[1] <= '9';
}

std::string Unmarked(const char* text) {
  std::string word(text);
  // Takes off at most one mark, the one put on before parsing. Words without a mark pass
  // unchanged, so it can be used on whatever getopt hands back.
  if (!word.empty() && word.front() == kValueMark) word.erase(0, 1);
  return word;
}

}  // namespace

int RunCommandLine(std::span<const std::string> arguments, const platform::Platform& services,
                   camera::CameraBackend& backend, std::ostream& out, std::ostream& err,
                   session::WriteLog* writeLog) {
  // Starts above the range of a char, so an option that exists only in its long form cannot be
  // mistaken for a short one; the error case below also tells them apart by this limit.
  enum LongOnly { OptJson = 256, OptAll, OptIfEnabled, OptReplace, OptWait };
  // getopt_long finds the table's end by the entry of zeros, which has to stay last.
  static const option kOptions[] = {
      {"camera", required_argument, nullptr, 'c'},
      {"json", no_argument, nullptr, OptJson},
      {"all", no_argument, nullptr, OptAll},
      {"if-enabled", no_argument, nullptr, OptIfEnabled},
      {"replace", no_argument, nullptr, OptReplace},
      {"wait", required_argument, nullptr, OptWait},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  std::vector<std::string> words;
  words.reserve(arguments.size() + 1);
  // getopt begins at the second word, the first being the program's name, so the name is put in
  // front of the arguments.
  words.emplace_back(ProgramName);
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    // "set pan -20" becomes three words of which the last starts with the mark, and getopt sees no
    // option in it. After "--" getopt looks for no options anyway, so nothing is marked from there
    // on.
    words.push_back(!optionsEnded && IsNegativeNumber(argument) ? kValueMark + argument : argument);
    optionsEnded = optionsEnded || argument == "--";
  }
  std::vector<char*> argv;
  // getopt wants writable char pointers and may reorder them. They point into `words`, which must
  // therefore not grow or change from here on.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  Options options;
  // getopt keeps its place between calls: start afresh, and report nothing
  // itself, so that every message has this program's form.
  optind = 0;
  opterr = 0;
  // The null at the end of argv is required by convention but is not counted.
  const int argc = static_cast<int>(argv.size()) - 1;
  for (;;) {
    // The colon in front makes a missing argument come back as ':' instead of '?', which is how
    // the two errors get different messages. Options may stand after the command, since the GNU
    // version moves other words to the end.
    const int option = getopt_long(argc, argv.data(), ":c:hV", kOptions, nullptr);
    if (option == -1) break;
    switch (option) {
      case 'c':
        options.camera = Unmarked(optarg);
        // An empty value would quietly mean the default camera.
        if (options.camera.empty()) {
          err << ProgramName << ": --camera needs a device id or node\n";
          return ExitUsage;
        }
        break;
      case OptWait: {
        // Unmarked first, so that "--wait -5" is refused as the number the user typed. The upper
        // bound of 3600 is one hour.
        const std::optional<std::int32_t> seconds = ParseInt(Unmarked(optarg));
        if (!seconds || *seconds < 0 || *seconds > 3600) {
          err << ProgramName << ": --wait takes a number of seconds from 0 to 3600, not " << Quote(Unmarked(optarg))
              << "\n";
          return ExitUsage;
        }
        options.waitSeconds = *seconds;
        break;
      }
      // Ends at once, with later words unread; an error in an option before it has already been
      // told by then.
      case 'h': out << kHelp; return ExitOk;
      case 'V': out << ProgramName << " " << VIVEDUZA_VERSION << "\n"; return ExitOk;
      case OptJson: options.json = true; break;
      case OptAll: options.all = true; break;
      case OptIfEnabled: options.ifEnabled = true; break;
      case OptReplace: options.replace = true; break;
      case ':':
        // The option lacking its argument was the last word read, so it stands just before optind.
        // optopt holds its code, which decides what the message asks for.
        err << ProgramName << ": " << Unmarked(argv[static_cast<std::size_t>(optind - 1)])
            << (optopt == OptWait ? " needs a number of seconds\n" : " needs a device id or node\n");
        return ExitUsage;
      // optopt is 0 for an unknown long option, and above 255 for a long-only one given an
      // argument it does not take, as in "--json=x"; both are shown as the whole word. For "-xh"
      // only "-x" is named.
      default: {
        // The word as typed; a short option inside a cluster is named alone.
        const std::string word = optopt != 0 && optopt < 256
                                     ? std::string("-") + static_cast<char>(optopt)
                                     : Unmarked(argv[static_cast<std::size_t>(optind - 1)]);
        err << ProgramName << ": unknown option " << Quote(word) << " (" << ProgramName
            << " --help shows the options)\n";
        return ExitUsage;
      }
    }
  }
  // What getopt left over, from optind on, is the command and its arguments in the order typed,
  // with the marks taken off again so that "-20" reaches the handler as a number.
  for (int i = optind; i < argc; ++i) options.words.push_back(Unmarked(argv[static_cast<std::size_t>(i)]));
  return Runner(services, backend, out, err, writeLog).Run(options);
}

}  // namespace cli
