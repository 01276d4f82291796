#include "cli/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "camera/camera_property_catalogue.h"
#include "cli/camera_access.h"
#include "platform/text.h"
#include "profiles/camera_memory.h"
#include "profiles/product_folder.h"
#include "profiles/profile_list.h"
#include "profiles/profile_store.h"

#ifndef VIVEDUZA_VERSION
#define VIVEDUZA_VERSION "unknown"
#endif

namespace cli {
namespace {

using Catalogue = camera::CameraPropertyCatalogue;
using camera::VideoProcAmp_Flags_Auto;
using camera::VideoProcAmp_Flags_Manual;

constexpr char kHelp[] =
    "Usage: viveduza-ctl [OPTIONS] COMMAND [ARGUMENTS]\n"
    "\n"
    "Adjusts a webcam and keeps its profiles, beside the VIveduza Property\n"
    "window or without it.\n"
    "\n"
    "Commands:\n"
    "  cameras                 list the cameras: node, device id, name; * marks the\n"
    "                          one used when --camera is not given\n"
    "  show [PROPERTY]         each property's range, step, default, modes, value\n"
    "                          and mode, and the mirror\n"
    "  set PROPERTY VALUE      set a property to a value (manual mode)\n"
    "  set PROPERTY auto       switch a property to automatic mode\n"
    "  set mirror on|off       mirror the picture\n"
    "  profiles                list the camera's profiles; * marks the remembered one\n"
    "  apply NAME              apply a profile and remember it for the camera\n"
    "  save NAME               store the camera's settings as a profile (replacing\n"
    "                          one of that name) and remember it for the camera\n"
    "  delete NAME             delete a profile; a remembered one is forgotten\n"
    "  restore [--all] [--if-enabled]\n"
    "                          apply the remembered profile again; --all: to every\n"
    "                          camera present; --if-enabled: only while auto-restore\n"
    "                          is on (what the system runs when a camera connects)\n"
    "  auto-restore [on|off]   show or set whether the remembered profile is applied\n"
    "                          when a camera connects and at login\n"
    "\n"
    "Options:\n"
    "  -c, --camera ID|NODE    the camera: its device id or node (/dev/video0)\n"
    "      --json              print lists as JSON\n"
    "  -h, --help              show this help and exit\n"
    "  -V, --version           show the version and exit\n"
    "\n"
    "Properties: brightness contrast hue saturation sharpness gamma whitebalance\n"
    "backlight gain zoom focus exposure pan tilt roll iris, and mirror.\n"
    "\n"
    "Exit status: 0 done; 1 the camera refused a write; 2 usage error; 3 no such\n"
    "camera; 4 no such profile; 5 property or mode not supported; 6 value out of\n"
    "range; 7 camera busy or gone; 8 file not writable.\n";

std::string Quote(std::string_view text) { return "\"" + std::string(text) + "\""; }
std::string Utf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

std::string Json(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}
std::string Json(std::u16string_view text) { return Json(std::string_view(Utf8(text))); }

std::string ModeWords(std::int32_t bits) {
  std::string words;
  if ((bits & VideoProcAmp_Flags_Auto) != 0) words = "auto";
  if ((bits & VideoProcAmp_Flags_Manual) != 0) words += words.empty() ? "manual" : ",manual";
  return words.empty() ? "none" : words;
}

std::string ModeJson(std::int32_t bits) {
  std::string out = "[";
  if ((bits & VideoProcAmp_Flags_Auto) != 0) out += "\"auto\"";
  if ((bits & VideoProcAmp_Flags_Manual) != 0) out += out.size() > 1 ? ",\"manual\"" : "\"manual\"";
  return out + "]";
}

std::optional<std::int32_t> ParseInt(std::string_view text) {
  std::int32_t value = 0;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

bool IsBlank(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' '; });
}

struct Options {
  std::string camera;
  bool json = false;
  bool all = false;
  bool ifEnabled = false;
  std::vector<std::string> words;  // the command and its arguments
};

class Runner {
 public:
  Runner(const platform::Platform& services, camera::CameraBackend& backend, std::ostream& out,
         std::ostream& err)
      : m_services(services), m_backend(backend), m_out(out), m_err(err) {}

  int Run(const Options& options);

 private:
  int Fail(int status, const std::string& message) {
    m_err << ProgramName << ": " << message << "\n";
    return status;
  }
  int Usage(const std::string& message) {
    return Fail(ExitUsage, message + " (" + ProgramName + " --help shows the commands)");
  }

  std::string CameraLabel(const CameraEntry& entry) const {
    std::string label = Quote(Utf8(entry.name));
    if (!entry.node.empty()) label += " (" + entry.node + ")";
    return label;
  }
  std::string ProfileFilePath() const;
  int ProfileFileFailure(const profiles::ProfileStore& store);
  int FindNamedProfile(const CameraEntry& entry, const std::u16string& name, profiles::CameraProfile& profile);

  // The camera of --camera, or the window's; null with the message written.
  const CameraEntry* Camera(int& status);
  std::optional<OpenCamera> Open(const CameraEntry& entry, int& status);
  int WriteFailure(const std::string& what, camera::Status status, const CameraEntry& entry);
  int ReportApply(const std::vector<OpenCamera::ApplyFailure>& failures, const CameraEntry& entry);
  bool Remember(const std::function<void(profiles::CameraMemory&)>& change, int& status);

  int Cameras();
  int Show();
  int Set();
  int Profiles();
  int Apply();
  int Save();
  int Delete();
  int Restore();
  int RestoreOne(const CameraEntry& entry, const profiles::CameraMemory& memory);
  int AutoRestore();

  const platform::Platform& m_services;
  camera::CameraBackend& m_backend;
  std::ostream& m_out;
  std::ostream& m_err;
  Options m_options;
  std::vector<CameraEntry> m_cameras;
};

std::string Runner::ProfileFilePath() const {
  char16_t folder[profiles::MaxPathUnits] = {};
  if (!profiles::GetProductDataFolder(m_services, folder)) return "the profile file";
  return Utf8(platform::BufferText(folder, profiles::MaxPathUnits)) + "/" + Utf8(profiles::ProfileFileName);
}

// The profile named on the command line, as the camera's list holds it.
int Runner::FindNamedProfile(const CameraEntry& entry, const std::u16string& name,
                             profiles::CameraProfile& profile) {
  if (profiles::FindProfile(m_services, entry.deviceId, name, profile)) return ExitOk;
  return Fail(ExitNoSuchProfile, "no profile " + Quote(m_options.words[1]) + " for camera " + CameraLabel(entry));
}

int Runner::ProfileFileFailure(const profiles::ProfileStore& store) {
  const char* why = "";
  switch (store.LastFailure()) {
    case profiles::StoreFailure::FolderNotWritable:
      why = ": its folder cannot be written";
      break;
    case profiles::StoreFailure::NotAFile:
      why = ": something that is not a file stands in its place";
      break;
    case profiles::StoreFailure::DiskFull:
      why = ": the disk is full";
      break;
    default:
      break;
  }
  return Fail(ExitNotWritable, "cannot write " + ProfileFilePath() + why);
}

const CameraEntry* Runner::Camera(int& status) {
  const CameraEntry* entry = ChooseCamera(m_cameras, m_options.camera);
  if (entry != nullptr) return entry;
  status = m_options.camera.empty()
               ? Fail(ExitNoSuchCamera, "no camera found")
               : Fail(ExitNoSuchCamera, "no camera " + Quote(m_options.camera) + "; " + ProgramName +
                                            " cameras lists them");
  return nullptr;
}

std::optional<OpenCamera> Runner::Open(const CameraEntry& entry, int& status) {
  camera::RefPtr<camera::IBaseFilter> filter;
  if (!entry.moniker || camera::Failed(entry.moniker->BindToObject(filter)) || !filter) {
    status = Fail(ExitCameraUnavailable,
                  "camera " + CameraLabel(entry) + " cannot be opened: it is busy, gone or not yours to use");
    return std::nullopt;
  }
  return OpenCamera(filter);
}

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

int Runner::ReportApply(const std::vector<OpenCamera::ApplyFailure>& failures, const CameraEntry& entry) {
  int result = ExitOk;
  for (const OpenCamera::ApplyFailure& failure : failures) {
    const int status = WriteFailure(failure.row < 0 ? "mirror" : PropertyName(failure.row), failure.status, entry);
    // A camera that went away outranks single refusals.
    if (result == ExitOk || status == ExitCameraUnavailable) result = status;
  }
  return result;
}

bool Runner::Remember(const std::function<void(profiles::CameraMemory&)>& change, int& status) {
  if (profiles::UpdateCameraMemory(m_services, change)) return true;
  std::string path;
  profiles::GetCameraMemoryPath(m_services, path);
  status = Fail(ExitNotWritable, "cannot write " + (path.empty() ? std::string("the memory file") : path));
  return false;
}

int Runner::Run(const Options& options) {
  m_options = options;
  if (m_options.words.empty()) return Usage("no command given");
  const std::string& command = m_options.words.front();
  const std::size_t arguments = m_options.words.size() - 1;
  const auto expect = [&](std::size_t least, std::size_t most) {
    return arguments >= least && arguments <= most;
  };
  if ((m_options.all || m_options.ifEnabled) && command != "restore") {
    return Usage("--all and --if-enabled belong to restore");
  }
  using Handler = int (Runner::*)();
  struct Command {
    const char* name;
    std::size_t least, most;
    Handler handler;
    bool needsCameras;
  };
  static constexpr Command kCommands[] = {
      {"cameras", 0, 0, &Runner::Cameras, true},   {"show", 0, 1, &Runner::Show, true},
      {"set", 2, 2, &Runner::Set, true},           {"profiles", 0, 0, &Runner::Profiles, true},
      {"apply", 1, 1, &Runner::Apply, true},       {"save", 1, 1, &Runner::Save, true},
      {"delete", 1, 1, &Runner::Delete, true},     {"restore", 0, 0, &Runner::Restore, true},
      {"auto-restore", 0, 1, &Runner::AutoRestore, false},
  };
  for (const Command& entry : kCommands) {
    if (command != entry.name) continue;
    if (!expect(entry.least, entry.most)) return Usage("wrong number of arguments for " + command);
    if (entry.needsCameras) m_cameras = ListCameras(m_backend, m_services);
    return (this->*entry.handler)();
  }
  return Usage("unknown command " + Quote(command));
}

int Runner::Cameras() {
  if (m_options.json) {
    m_out << "[";
    for (std::size_t i = 0; i < m_cameras.size(); ++i) {
      const CameraEntry& entry = m_cameras[i];
      m_out << (i == 0 ? "\n" : ",\n") << "  {\"name\": " << Json(entry.name)
            << ", \"deviceId\": " << Json(entry.deviceId) << ", \"node\": " << Json(entry.node)
            << ", \"virtual\": " << (entry.isVirtual ? "true" : "false")
            << ", \"default\": " << (entry.isDefault ? "true" : "false") << "}";
    }
    m_out << (m_cameras.empty() ? "]\n" : "\n]\n");
    return ExitOk;
  }
  if (m_cameras.empty()) m_out << "no cameras\n";
  for (const CameraEntry& entry : m_cameras) {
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
  std::optional<OpenCamera> open = Open(*entry, status);
  if (!open) return status;

  std::vector<int> rows;
  bool mirror = true;
  if (m_options.words.size() == 2) {
    const std::string& name = m_options.words[1];
    const int row = FindPropertyRow(name);
    mirror = name == "mirror";
    if (row < 0 && !mirror) return Usage("unknown property " + Quote(name));
    if (row >= 0) rows.push_back(row);
  } else {
    for (int row = 0; row < Catalogue::kPropertyCount; ++row) rows.push_back(row);
  }
  std::vector<PropertyState> states;
  for (const int row : rows) states.push_back(open->ReadProperty(row));
  const MirrorState mirrorState = mirror ? open->ReadMirror() : MirrorState{};
  const bool oneUnsupported =
      m_options.words.size() == 2 && (states.empty() ? !mirrorState.supported : !states.front().supported);

  if (m_options.json) {
    m_out << "{\n  \"camera\": {\"name\": " << Json(entry->name) << ", \"deviceId\": " << Json(entry->deviceId)
          << ", \"node\": " << Json(entry->node) << "},\n  \"properties\": [";
    for (std::size_t i = 0; i < states.size(); ++i) {
      const PropertyState& s = states[i];
      m_out << (i == 0 ? "\n" : ",\n") << "    {\"name\": " << Json(PropertyName(s.row))
            << ", \"supported\": " << (s.supported ? "true" : "false");
      if (s.supported) {
        m_out << ", \"min\": " << s.minimum << ", \"max\": " << s.maximum << ", \"step\": " << s.step
              << ", \"default\": " << s.defaultValue << ", \"caps\": " << ModeJson(s.caps);
        if (s.readable) {
          m_out << ", \"value\": " << s.value << ", \"mode\": " << Json(ModeWords(s.mode));
        } else {
          m_out << ", \"value\": null, \"mode\": null";
        }
      }
      m_out << "}";
    }
    m_out << (states.empty() ? "]" : "\n  ]");
    if (mirror) {
      m_out << ",\n  \"mirror\": {\"supported\": " << (mirrorState.supported ? "true" : "false");
      if (mirrorState.supported) m_out << ", \"on\": " << (mirrorState.readable ? (mirrorState.on ? "true" : "false") : "null");
      m_out << "}";
    }
    m_out << "\n}\n";
  } else {
    m_out << "camera " << CameraLabel(*entry) << "  " << Utf8(entry->deviceId) << "\n";
    char line[160];
    std::snprintf(line, sizeof line, "%-13s %11s %11s %6s %11s  %-12s %11s  %s\n", "property", "min", "max",
                  "step", "default", "modes", "value", "mode");
    m_out << line;
    for (const PropertyState& s : states) {
      const std::string name = PropertyName(s.row);
      if (!s.supported) {
        m_out << name << std::string(name.size() < 14 ? 14 - name.size() : 1, ' ') << "not supported\n";
        continue;
      }
      std::snprintf(line, sizeof line, "%-13s %11d %11d %6d %11d  %-12s ", name.c_str(), s.minimum, s.maximum,
                    s.step, s.defaultValue, ModeWords(s.caps).c_str());
      m_out << line;
      if (s.readable) {
        std::snprintf(line, sizeof line, "%11d  %s\n", s.value, ModeWords(s.mode).c_str());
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
  }
  if (oneUnsupported) {
    return Fail(ExitNotSupported, m_options.words[1] + ": not supported by camera " + CameraLabel(*entry));
  }
  return ExitOk;
}

int Runner::Set() {
  const std::string& name = m_options.words[1];
  const std::string& valueText = m_options.words[2];
  const int row = FindPropertyRow(name);
  if (row < 0 && name != "mirror") return Usage("unknown property " + Quote(name));
  std::optional<std::int32_t> value;
  const bool automatic = valueText == "auto";
  if (name == "mirror") {
    if (valueText != "on" && valueText != "off") return Usage("mirror takes on or off");
  } else if (!automatic) {
    value = ParseInt(valueText);
    if (!value) return Usage(name + " takes a whole number or auto, not " + Quote(valueText));
  }

  int status = ExitOk;
  const CameraEntry* entry = Camera(status);
  if (entry == nullptr) return status;
  std::optional<OpenCamera> open = Open(*entry, status);
  if (!open) return status;

  if (name == "mirror") {
    if (!open->ReadMirror().supported) {
      return Fail(ExitNotSupported, "mirror: not supported by camera " + CameraLabel(*entry));
    }
    const camera::Status written = open->SetMirror(valueText == "on");
    return camera::Failed(written) ? WriteFailure("mirror", written, *entry) : ExitOk;
  }
  const PropertyState state = open->ReadProperty(row);
  if (!state.supported) return Fail(ExitNotSupported, name + ": not supported by camera " + CameraLabel(*entry));
  if (automatic && (state.caps & VideoProcAmp_Flags_Auto) == 0) {
    return Fail(ExitNotSupported, name + ": camera " + CameraLabel(*entry) + " has no automatic mode for it");
  }
  if (!automatic && (state.caps & VideoProcAmp_Flags_Manual) == 0) {
    return Fail(ExitNotSupported, name + ": camera " + CameraLabel(*entry) + " sets it automatically only");
  }
  if (!automatic && (*value < state.minimum || *value > state.maximum)) {
    return Fail(ExitOutOfRange, name + ": " + valueText + " is out of range; the camera allows " +
                                    std::to_string(state.minimum) + " to " + std::to_string(state.maximum) +
                                    " in steps of " + std::to_string(state.step));
  }
  const camera::Status written = automatic ? open->SetAutomatic(row) : open->SetManual(row, *value);
  return camera::Failed(written) ? WriteFailure(name, written, *entry) : ExitOk;
}

int Runner::Profiles() {
  int status = ExitOk;
  const CameraEntry* entry = Camera(status);
  if (entry == nullptr) return status;
  const profiles::ProfileList list = profiles::ListCameraProfiles(m_services, entry->deviceId);
  const std::u16string remembered = profiles::ReadCameraMemory(m_services).LastProfile(entry->deviceId);
  const auto isRemembered = [&](const profiles::CameraProfile& p) {
    return !remembered.empty() && platform::EqualsNoCase(profiles::ProfileNameText(p), remembered);
  };
  if (m_options.json) {
    m_out << "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
      m_out << (i == 0 ? "\n" : ",\n") << "  {\"name\": " << Json(profiles::ProfileNameText(list[i]))
            << ", \"remembered\": " << (isRemembered(list[i]) ? "true" : "false") << "}";
    }
    m_out << (list.empty() ? "]\n" : "\n]\n");
    return ExitOk;
  }
  for (const profiles::CameraProfile& profile : list) {
    m_out << (isRemembered(profile) ? "* " : "  ") << Utf8(profiles::ProfileNameText(profile)) << "\n";
  }
  return ExitOk;
}

int Runner::Apply() {
  int status = ExitOk;
  const CameraEntry* entry = Camera(status);
  if (entry == nullptr) return status;
  const std::u16string name = platform::Utf8ToUtf16(m_options.words[1]);
  profiles::CameraProfile profile{};
  if (status = FindNamedProfile(*entry, name, profile); status != ExitOk) return status;
  std::optional<OpenCamera> open = Open(*entry, status);
  if (!open) return status;
  status = ReportApply(open->Apply(profile), *entry);
  if (status == ExitCameraUnavailable) return status;
  const std::u16string stored(profiles::ProfileNameText(profile));
  int remembered = ExitOk;
  Remember([&](profiles::CameraMemory& memory) { memory.SetLastProfile(entry->deviceId, stored); }, remembered);
  return status != ExitOk ? status : remembered;
}

int Runner::Save() {
  const std::u16string name = platform::Utf8ToUtf16(m_options.words[1]);
  if (IsBlank(name)) return Usage("a profile name must not be empty");
  if (name.size() >= profiles::ProfileNameUnits) {
    return Usage("a profile name has at most " + std::to_string(profiles::ProfileNameUnits - 1) + " characters");
  }
  int status = ExitOk;
  const CameraEntry* entry = Camera(status);
  if (entry == nullptr) return status;
  if (IsBlank(entry->deviceId)) return Fail(ExitNoSuchCamera, "camera " + CameraLabel(*entry) + " has no device id");
  std::optional<OpenCamera> open = Open(*entry, status);
  if (!open) return status;

  profiles::CameraProfile existing{};
  const bool replacing = profiles::FindProfile(m_services, entry->deviceId, name, existing);
  profiles::CameraProfile profile = open->Capture(entry->deviceId, name);
  // The LED and video-off boxes live only in profiles: a replaced profile keeps them.
  if (replacing) {
    profile.LedOn = existing.LedOn;
    profile.VidOff = existing.VidOff;
  }
  if (profiles::ProfileStore store(m_services); !store.SaveProfile(profile)) return ProfileFileFailure(store);
  if (!replacing) {
    // As the window does: the new profile first, then the others in file
    // order, and no more than the limit.
    profiles::ProfileList others;
    for (const profiles::CameraProfile& p : profiles::ListCameraProfiles(m_services, entry->deviceId)) {
      if (!platform::EqualsNoCase(profiles::ProfileNameText(p), profiles::ProfileNameText(profile))) others.push_back(p);
    }
    for (std::size_t i = others.size(); i-- > profiles::MaxProfilesPerCamera - 1;) {
      if (profiles::ProfileStore store(m_services); !store.DeleteProfile(others[i])) {
        return ProfileFileFailure(store);
      }
    }
  }
  Remember([&](profiles::CameraMemory& memory) { memory.SetLastProfile(entry->deviceId, name); }, status);
  return status;
}

int Runner::Delete() {
  int status = ExitOk;
  const CameraEntry* entry = Camera(status);
  if (entry == nullptr) return status;
  const std::u16string name = platform::Utf8ToUtf16(m_options.words[1]);
  profiles::CameraProfile profile{};
  if (status = FindNamedProfile(*entry, name, profile); status != ExitOk) return status;
  if (profiles::ProfileStore store(m_services); !store.DeleteProfile(profile)) return ProfileFileFailure(store);
  Remember([&](profiles::CameraMemory& memory) { memory.ForgetLastProfile(entry->deviceId, name); }, status);
  return status;
}

int Runner::RestoreOne(const CameraEntry& entry, const profiles::CameraMemory& memory) {
  const std::u16string name = memory.LastProfile(entry.deviceId);
  if (name.empty()) {
    m_out << "no profile remembered for camera " << CameraLabel(entry) << "\n";
    return ExitOk;
  }
  profiles::CameraProfile profile{};
  if (!profiles::FindProfile(m_services, entry.deviceId, name, profile)) {
    return Fail(ExitNoSuchProfile, "the remembered profile " + Quote(Utf8(name)) + " of camera " +
                                       CameraLabel(entry) + " is no longer stored");
  }
  int status = ExitOk;
  std::optional<OpenCamera> open = Open(entry, status);
  if (!open) return status;
  status = ReportApply(open->Apply(profile), entry);
  if (status == ExitOk) m_out << "applied " << Quote(Utf8(name)) << " to camera " << CameraLabel(entry) << "\n";
  return status;
}

int Runner::Restore() {
  const profiles::CameraMemory memory = profiles::ReadCameraMemory(m_services);
  if (m_options.ifEnabled && !memory.RestoreOnConnect()) return ExitOk;
  if (!m_options.all) {
    int status = ExitOk;
    const CameraEntry* entry = Camera(status);
    return entry == nullptr ? status : RestoreOne(*entry, memory);
  }
  int result = ExitOk;
  for (const CameraEntry& entry : m_cameras) {
    if (entry.isVirtual || entry.deviceId.empty() || memory.LastProfile(entry.deviceId).empty()) continue;
    const int status = RestoreOne(entry, memory);
    if (result == ExitOk) result = status;
  }
  return result;
}

int Runner::AutoRestore() {
  if (m_options.words.size() == 1) {
    m_out << (profiles::ReadCameraMemory(m_services).RestoreOnConnect() ? "on" : "off") << "\n";
    return ExitOk;
  }
  const std::string& value = m_options.words[1];
  if (value != "on" && value != "off") return Usage("auto-restore takes on or off");
  int status = ExitOk;
  Remember([&](profiles::CameraMemory& memory) { memory.SetRestoreOnConnect(value == "on"); }, status);
  return status;
}

}  // namespace

int RunCommandLine(std::span<const std::string> arguments, const platform::Platform& services,
                   camera::CameraBackend& backend, std::ostream& out, std::ostream& err) {
  Options options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // "-20" is a value, not an option.
    const bool negativeNumber = argument.size() > 1 && argument[0] == '-' && argument[1] >= '0' && argument[1] <= '9';
    if (optionsEnded || argument.empty() || argument.front() != '-' || argument == "-" || negativeNumber) {
      options.words.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      out << kHelp;
      return ExitOk;
    } else if (argument == "-V" || argument == "--version") {
      out << ProgramName << " " << VIVEDUZA_VERSION << "\n";
      return ExitOk;
    } else if (argument == "--json") {
      options.json = true;
    } else if (argument == "--all") {
      options.all = true;
    } else if (argument == "--if-enabled") {
      options.ifEnabled = true;
    } else if (argument == "-c" || argument == "--camera") {
      if (i + 1 == arguments.size()) {
        err << ProgramName << ": " << argument << " needs a device id or node\n";
        return ExitUsage;
      }
      options.camera = arguments[++i];
    } else if (argument.starts_with("--camera=")) {
      options.camera = argument.substr(9);
    } else {
      err << ProgramName << ": unknown option " << Quote(argument) << " (" << ProgramName
          << " --help shows the options)\n";
      return ExitUsage;
    }
  }
  return Runner(services, backend, out, err).Run(options);
}

}  // namespace cli
