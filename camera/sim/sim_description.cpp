/*
 * Reads and writes the line-based text that describes simulated capture devices.
 * ParseSimDescription hands each line to a Parser, which fills a private SimDescription: a
 * 'device' line opens a device, and the lines after it apply to that device until the next one.
 * Once every line is read, Finish checks what depends on several lines, and only then is the
 * caller's description replaced, so a failed read leaves it as it was. LoadSimDescriptionFile adds
 * the file reading and resolves relative frame paths. FormatSimDescription goes the other way, in
 * the same keywords, so a change to the grammar has to be made on both sides.
 */
#include "camera/sim/sim_description.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <limits>

#include "camera/video_format.h"
#include "platform/file_read.h"
#include "platform/text.h"

namespace camera::sim {
namespace {

// Ties a property's name in the text to the interface and id that identify it. The id alone is
// ambiguous, since VideoProcAmp_Brightness and CameraControl_Pan are both 0, so lookups compare
// the interface as well.
struct PropertyName {
  std::string_view name;
  PropertyInterface interface;
  std::int32_t id;
};

// Serves both directions: Parser::Property searches it by name, SimPropertyName by interface and
// id. A property without an entry here cannot be given in a description.
constexpr PropertyName kPropertyNames[] = {
    {"VideoProcAmp_Brightness", PropertyInterface::VideoProcAmp, VideoProcAmp_Brightness},
    {"VideoProcAmp_Contrast", PropertyInterface::VideoProcAmp, VideoProcAmp_Contrast},
    {"VideoProcAmp_Hue", PropertyInterface::VideoProcAmp, VideoProcAmp_Hue},
    {"VideoProcAmp_Saturation", PropertyInterface::VideoProcAmp, VideoProcAmp_Saturation},
    {"VideoProcAmp_Sharpness", PropertyInterface::VideoProcAmp, VideoProcAmp_Sharpness},
    {"VideoProcAmp_Gamma", PropertyInterface::VideoProcAmp, VideoProcAmp_Gamma},
    {"VideoProcAmp_ColorEnable", PropertyInterface::VideoProcAmp, VideoProcAmp_ColorEnable},
    {"VideoProcAmp_WhiteBalance", PropertyInterface::VideoProcAmp, VideoProcAmp_WhiteBalance},
    {"VideoProcAmp_BacklightCompensation", PropertyInterface::VideoProcAmp,
     VideoProcAmp_BacklightCompensation},
    {"VideoProcAmp_Gain", PropertyInterface::VideoProcAmp, VideoProcAmp_Gain},
    {"CameraControl_Pan", PropertyInterface::CameraControl, CameraControl_Pan},
    {"CameraControl_Tilt", PropertyInterface::CameraControl, CameraControl_Tilt},
    {"CameraControl_Roll", PropertyInterface::CameraControl, CameraControl_Roll},
    {"CameraControl_Zoom", PropertyInterface::CameraControl, CameraControl_Zoom},
    {"CameraControl_Exposure", PropertyInterface::CameraControl, CameraControl_Exposure},
    {"CameraControl_Iris", PropertyInterface::CameraControl, CameraControl_Iris},
    {"CameraControl_Focus", PropertyInterface::CameraControl, CameraControl_Focus},
};

// Upper limit of a 'latency' line, inclusive: 10000 is accepted, 10001 refused.
constexpr std::uint32_t kMaxLatencyMs = 10000;
// The CameraControl flags for auto and manual have the same values as these, so one pair of
// constants serves the properties of both interfaces.
constexpr std::int32_t kFlagAuto = VideoProcAmp_Flags_Auto;
constexpr std::int32_t kFlagManual = VideoProcAmp_Flags_Manual;

// Must stay readable by Parser, because DefaultSimDescription ignores the parse result and a
// mistake here would give a description without devices. The menu control near the end shows the
// defaults at work: with no min, max or value it takes the range 0 to 2 from its items and the
// value 1 from its default.
constexpr std::string_view kDefaultText = R"(# Built-in simulated devices: the virtual-capture driver's three devices,
# then a typical USB webcam.
device
friendly Corvane Virtual Camera Driver
display @device:sw:{860bb310-5d01-11d0-bd3b-00a0c911ce86}\{6f0e4c5a-2b8d-4f8e-9a51-3c7d0e2b1a01}
property VideoProcAmp_Brightness min 0 max 255 step 1 default 128 caps manual value 128 mode manual
pin output flip mode 0

device
friendly Tarsi-x Virtual Capture
display @device:sw:{860bb310-5d01-11d0-bd3b-00a0c911ce86}\{6f0e4c5a-2b8d-4f8e-9a51-3c7d0e2b1a02}
property VideoProcAmp_Brightness min 0 max 255 step 1 default 128 caps manual value 128 mode manual
pin output flip mode 0

device
friendly Corvane Webcam Sharing Manager
display @device:sw:{860bb310-5d01-11d0-bd3b-00a0c911ce86}\{6f0e4c5a-2b8d-4f8e-9a51-3c7d0e2b1a03}
property VideoProcAmp_Brightness min 0 max 255 step 1 default 128 caps manual value 128 mode manual
pin output flip mode 0

device
friendly HD USB Camera
display @device:pnp:\\?\usb#vid_1b3f&pid_2247&mi_00#6&1f2e3d4c&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global
property VideoProcAmp_Brightness min -64 max 64 step 1 default 0 caps manual value 0 mode manual
property VideoProcAmp_Contrast min 0 max 64 step 1 default 32 caps manual value 32 mode manual
property VideoProcAmp_Hue min -40 max 40 step 1 default 0 caps manual value 0 mode manual
property VideoProcAmp_Saturation min 0 max 128 step 1 default 64 caps manual value 64 mode manual
property VideoProcAmp_Sharpness min 0 max 6 step 1 default 3 caps manual value 3 mode manual
property VideoProcAmp_Gamma min 72 max 500 step 1 default 100 caps manual value 100 mode manual
property VideoProcAmp_WhiteBalance min 2800 max 6500 step 1 default 4600 caps auto,manual value 4600 mode auto inactive auto
property VideoProcAmp_BacklightCompensation min 0 max 2 step 1 default 1 caps manual value 1 mode manual
property VideoProcAmp_Gain min 0 max 100 step 1 default 0 caps manual value 0 mode manual
property CameraControl_Zoom min 100 max 500 step 1 default 100 caps manual value 100 mode manual
property CameraControl_Focus min 0 max 250 step 5 default 0 caps auto,manual value 0 mode auto inactive auto
property CameraControl_Exposure min -13 max -1 step 1 default -6 caps auto,manual value -6 mode auto inactive auto
property CameraControl_Pan min -36000 max 36000 step 3600 default 0 caps manual value 0 mode manual
property CameraControl_Tilt min -36000 max 36000 step 3600 default 0 caps manual value 0 mode manual
pin output flip mode 0
pin output
control 0x00980918 menu default 1 name Power Line Frequency
item 0 Disabled
item 1 50 Hz
item 2 60 Hz
control 0x009a0903 bool default 0 name Exposure, Dynamic Framerate
format yuyv 640x480 30
format nv12 1280x720 30
)";

// Ties a format's keyword in the text to its pixel format code; Parser::Format reads through the
// table and FormatName writes through it.
struct SimFormatName {
  std::string_view name;
  std::uint32_t pixelFormat;
};

constexpr SimFormatName kFormatNames[] = {
    {"yuyv", PixelFormatYuyv},
    {"nv12", PixelFormatNv12},
    {"mjpeg", PixelFormatMjpeg},
};

// Gives an empty view for a pixel format that has no keyword in the table.
std::string_view FormatName(std::uint32_t pixelFormat) {
  for (const SimFormatName& entry : kFormatNames) {
    if (entry.pixelFormat == pixelFormat) return entry.name;
  }
  return {};
}

// The line feed is absent because ParseSimDescription has already split the text there. The
// carriage return is included, so files with CRLF line ends read the same as those with LF.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Narrows the view without copying, so the result is valid only as long as the text behind it.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Splits off the first word of `rest`.
std::string_view NextWord(std::string_view& rest) {
  // Leading blanks must go before the scan below, or the first word would come out empty.
  rest = Trim(rest);
  // With nothing left in `rest` the word stays empty, which callers take as a missing word or
  // value.
  std::size_t end = 0;
  while (end < rest.size() && !IsBlank(rest[end])) ++end;
  const std::string_view word = rest.substr(0, end);
  // The remainder is trimmed too, so that `rest.empty()` means the line holds nothing more; the
  // callers' loops and "takes nothing after it" checks rely on this. For "min  0 max 5" the word
  // is "min" and `rest` becomes "0 max 5".
  rest = Trim(rest.substr(end));
  return word;
}

// Accepts a number only if it fills the whole text and fits the type of `value`: "12" passes,
// while "12x", "+12", " 12" and an empty text do not, nor does "-1" for an unsigned type. After a
// failure `value` may still have been written, as "12x" stores 12, so callers must drop the target
// when this returns false.
template <typename Integer>
bool ParseInteger(std::string_view text, Integer& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

// "auto", "manual", "auto,manual", "none" or a number.
bool ParseModeBits(std::string_view text, std::int32_t& bits) {
  // A plain number is taken first and unchecked, so bit patterns without a name survive a round
  // trip through ModeText.
  if (ParseInteger(text, bits)) return true;
  std::int32_t result = 0;
  // Takes one comma-separated item per turn and ORs its flag in; "none" adds nothing. With auto as
  // 1 and manual as 2, "auto,manual" gives 3.
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    if (item == "auto") {
      result |= kFlagAuto;
    } else if (item == "manual") {
      result |= kFlagManual;
    } else if (item != "none") {
      return false;
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    // A comma at the end, as in "auto,", is an error. Without this test the loop would simply stop
    // and accept it.
    if (text.empty()) return false;
  }
  // Stored only after every item was recognised.
  bits = result;
  return true;
}

// A comma list of names, each setting one flag.
template <std::size_t N>
bool ParseFailList(std::string_view text, const std::string_view (&names)[N], bool* (&&flags)[N]) {
  // The arrays run in parallel: `names[i]` sets `*flags[i]`. Sharing N makes the compiler refuse
  // lists of different length, but their order has to be kept by hand at each call.
  if (text.empty()) return false;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    bool known = false;
    for (std::size_t i = 0; i < N; ++i) {
      if (item == names[i]) {
        *flags[i] = true;
        known = true;
      }
    }
    // Flags of earlier items are already set at this point, which does no harm because the callers
    // fill a local object and drop it when the line fails. An empty item, as in "get,", also ends
    // here.
    if (!known) return false;
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

// The inverse of ParseModeBits: combinations of the two known flags become words and other bits a
// decimal number, which ParseModeBits reads back unchanged.
std::string ModeText(std::int32_t bits) {
  if (bits == kFlagAuto) return "auto";
  if (bits == kFlagManual) return "manual";
  if (bits == (kFlagAuto | kFlagManual)) return "auto,manual";
  if (bits == 0) return "none";
  return std::to_string(bits);
}

// Ties a control type's keyword in the text to its ExtraControlType.
struct ControlTypeName {
  std::string_view name;
  ExtraControlType type;
};

// Used for reading only. FormatSimDescription takes the word from ExtraControlTypeName, so the two
// must agree for a written control to be read again.
constexpr ControlTypeName kControlTypes[] = {
    {"int", ExtraControlType::Integer},       {"bool", ExtraControlType::Boolean},
    {"menu", ExtraControlType::Menu},         {"intmenu", ExtraControlType::IntegerMenu},
    {"button", ExtraControlType::Button},     {"int64", ExtraControlType::Integer64},
    {"str", ExtraControlType::String},        {"bitmask", ExtraControlType::Bitmask},
    {"compound", ExtraControlType::Compound},
};

bool ParseControlType(std::string_view text, ExtraControlType& type) {
  for (const ControlTypeName& entry : kControlTypes) {
    if (entry.name == text) {
      type = entry.type;
      return true;
    }
  }
  return false;
}

// Decimal or 0x hexadecimal; the top two bits are the enumeration flags of
// V4L2 ids, never part of an id.
bool ParseControlId(std::string_view text, std::uint32_t& id) {
  std::uint32_t value = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // std::from_chars does not accept a "0x" prefix, even in base 16, so the digits are parsed
    // from the third character on. "0x00980918" gives 9963800, the same id as that decimal number.
    const auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
    if (error != std::errc{} || end != text.data() + text.size()) return false;
  } else if (!ParseInteger(text, value)) {
    return false;
  }
  // Zero is refused because `inactiveUnless` uses 0 for "no partner", so no control may have it as
  // its id.
  if (value == 0 || (value & 0xC0000000u) != 0) return false;
  id = value;
  return true;
}

// Bytes that are not UTF-8 read as U+FFFD, as everywhere in the format.
std::string ValidUtf8(std::string_view text) {
  return platform::Utf16ToUtf8(platform::Utf8ToUtf16(text));
}

// Ranges and defaults of controls are 64 bits wide while the current value is 32, so this is asked
// before a cast from one to the other. Both ends count as fitting: 2147483647 does, 2147483648
// does not.
bool FitsInt32(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

// Always ten characters, so the buffer has room to spare; the result is a form ParseControlId
// reads.
std::string HexId(std::uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", id);
  return text;
}

// Reads one description line by line into `out`, which must outlive it. For each line call SetLine
// and then Line; after the last one call Finish once. Stop at the first false: Error then holds
// the reason, and `out` may be half filled and should be discarded.
class Parser {
 public:
  explicit Parser(SimDescription& out) : m_out(out) {}

  // Dispatches on the first word of the line. Blank lines and lines starting with '#' succeed
  // without effect; a '#' further along is ordinary text, as it is in a display name.
  bool Line(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() == '#') return true;
    std::string_view rest = line;
    const std::string_view keyword = NextWord(rest);
    if (keyword == "device") {
      if (!rest.empty()) return Fail("'device' takes nothing after it");
      if (m_out.devices.size() >= kMaxSimDevices) return Fail("too many devices");
      m_out.devices.emplace_back();
      return true;
    }
    // Every other keyword applies to the device opened last, so one has to exist before `back()`
    // is called.
    if (m_out.devices.empty()) return Fail("'" + std::string(keyword) + "' before any 'device'");
    SimDevice& device = m_out.devices.back();
    if (keyword == "friendly") return Text(rest, device.friendlyName);
    if (keyword == "display") return Text(rest, device.displayName);
    if (keyword == "latency") {
      // The order matters: `||` runs left to right, so NextWord has already taken the number out
      // of `rest` when `rest.empty()` checks for extra words.
      if (!ParseInteger(NextWord(rest), device.latencyMs) || !rest.empty() ||
          device.latencyMs > kMaxLatencyMs) {
        return Fail("latency must be 0 to " + std::to_string(kMaxLatencyMs) + " ms");
      }
      return true;
    }
    if (keyword == "writes") {
      if (!ParseInteger(NextWord(rest), device.writes) || !rest.empty()) {
        return Fail("writes must be a count");
      }
      return true;
    }
    if (keyword == "virtual" || keyword == "unplugged") {
      if (!rest.empty()) return Fail("'" + std::string(keyword) + "' takes nothing after it");
      (keyword == "virtual" ? device.isVirtual : device.unplugged) = true;
      return true;
    }
    if (keyword == "interfaces") return Interfaces(rest, device);
    if (keyword == "fail") {
      if (NextWord(rest) != "bind" || !rest.empty()) return Fail("a device can only 'fail bind'");
      device.failBind = true;
      return true;
    }
    if (keyword == "property") return Property(rest, device);
    if (keyword == "pin") return Pin(rest, device);
    if (keyword == "control") return Control(rest, device);
    if (keyword == "item") return Item(rest, device);
    if (keyword == "format") return Format(rest, device);
    if (keyword == "held-by") {
      // Unlike 'friendly', this keyword may stand alone: an empty name is stored as a set but
      // empty optional, distinct from a device without the line. The length is counted in bytes
      // here, not in UTF-16 units.
      std::string name(rest);
      if (name.size() > kMaxSimTextUnits) return Fail("the text is too long");
      device.heldBy = std::move(name);
      return true;
    }
    return Fail("unknown keyword '" + std::string(keyword) + "'");
  }

  // Sets the number that Fail puts in its message, so it has to be called before Line.
  void SetLine(std::size_t number) { m_line = number; }
  const std::string& Error() const { return m_error; }

  // What can be checked only once a control's items are all read.
  bool Finish() {
    // Covers the controls of all devices in reading order. These checks have to wait because items
    // can still widen a menu's range, and 'inactive-unless' may name a control that stands further
    // down.
    for (const ControlLine& at : m_controls) {
      // Points the message at the 'control' line in question instead of the last line of the text.
      m_line = at.line;
      const SimDevice& device = m_out.devices[at.device];
      const SimControl& control = device.controls[at.control];
      const bool menu = control.type == ExtraControlType::Menu ||
                        control.type == ExtraControlType::IntegerMenu;
      if (menu && control.items.empty()) return Fail("a menu needs at least one 'item'");
      if (control.minimum > control.maximum) return Fail("min is above max");
      // A partner must be a different control of the same device. Here 0 means that none was
      // given.
      if (control.inactiveUnless != 0 &&
          (control.inactiveUnless == control.id ||
           device.FindControl(control.inactiveUnless) == nullptr)) {
        return Fail("'inactive-unless' names no other control of the device");
      }
      // The checks above hold for all types; the ones below concern the value and its range, which
      // are not checked for a button or for types IsShownType rejects.
      if (!IsShownType(control.type) || control.type == ExtraControlType::Button) continue;
      // Comes before the value checks because it makes the cast to 32 bits further down lossless:
      // whatever lies within such a range fits as well.
      if (!FitsInt32(control.minimum) || !FitsInt32(control.maximum)) {
        return Fail("the range of this type must fit 32 bits");
      }
      if (control.type == ExtraControlType::Boolean &&
          (control.minimum != 0 || control.maximum != 1)) {
        return Fail("a bool's range is 0 to 1");
      }
      // The default and the current value are held to the same rules. A menu with items 0, 1 and 3
      // spans 0 to 3, yet the value 2 is refused because no item has that index.
      for (const std::int64_t value : {control.defaultValue, std::int64_t{control.value}}) {
        if (value < control.minimum || value > control.maximum) {
          return Fail("the value and the default must lie in the range");
        }
        if (menu && control.FindItem(static_cast<std::int32_t>(value)) == nullptr) {
          return Fail("the value and the default of a menu must be items of it");
        }
      }
    }
    return true;
  }

 private:
  bool Fail(const std::string& reason) {
    m_error = "line " + std::to_string(m_line) + ": " + reason;
    return false;
  }

  bool Text(std::string_view rest, std::optional<std::u16string>& field) {
    if (rest.empty()) return Fail("the text is missing");
    // Counted after conversion, so that a state file written from it reads back.
    std::u16string text = platform::Utf8ToUtf16(rest);
    if (text.size() > kMaxSimTextUnits) return Fail("the text is too long");
    field = std::move(text);
    return true;
  }

  bool Interfaces(std::string_view rest, SimDevice& device) {
    // The line replaces the whole set instead of adding to it: all four are cleared first, then
    // the listed ones are switched on. "interfaces procamp pins" therefore leaves the camera and
    // video interfaces off.
    device.hasVideoProcAmp = device.hasCameraControl = device.hasVideoControl = device.hasPins =
        false;
    if (rest == "none") return true;
    if (rest.empty()) return Fail("list the interfaces, or 'none'");
    while (!rest.empty()) {
      const std::string_view name = NextWord(rest);
      if (name == "procamp") {
        device.hasVideoProcAmp = true;
      } else if (name == "camera") {
        device.hasCameraControl = true;
      } else if (name == "video") {
        device.hasVideoControl = true;
      } else if (name == "pins") {
        device.hasPins = true;
      } else {
        return Fail("unknown interface '" + std::string(name) + "'");
      }
    }
    return true;
  }

  // Reads the name, then pairs of key and value in any order; a key given twice keeps its last
  // value. The property is built locally and appended only when the whole line is valid.
  bool Property(std::string_view rest, SimDevice& device) {
    const std::string_view name = NextWord(rest);
    const PropertyName* known = nullptr;
    for (const PropertyName& entry : kPropertyNames) {
      if (entry.name == name) known = &entry;
    }
    if (known == nullptr) return Fail("unknown property '" + std::string(name) + "'");
    // FindProperty returns the first match, so a second entry for the same property could never be
    // reached.
    if (device.FindProperty(known->interface, known->id) != nullptr) {
      return Fail("property '" + std::string(name) + "' given twice");
    }
    SimProperty property;
    property.interface = known->interface;
    property.id = known->id;
    bool haveValue = false;
    bool haveMode = false;
    while (!rest.empty()) {
      const std::string_view key = NextWord(rest);
      const std::string_view value = NextWord(rest);
      if (value.empty()) return Fail("'" + std::string(key) + "' needs a value");
      bool ok = false;
      if (key == "min") {
        ok = ParseInteger(value, property.minimum);
      } else if (key == "max") {
        ok = ParseInteger(value, property.maximum);
      } else if (key == "step") {
        ok = ParseInteger(value, property.step) && property.step >= 0;
      } else if (key == "default") {
        ok = ParseInteger(value, property.defaultValue);
      } else if (key == "caps") {
        ok = ParseModeBits(value, property.caps);
      } else if (key == "value") {
        // Remembers that a value was given, so that the default does not replace it after the
        // loop. It cannot be filled in earlier because 'default' may come after 'value' on the
        // line.
        ok = haveValue = ParseInteger(value, property.value);
      } else if (key == "mode") {
        ok = haveMode = ParseModeBits(value, property.mode);
      } else if (key == "inactive") {
        ok = true;
        if (value == "no") {
          property.inactive = SimInactive::No;
        } else if (value == "auto") {
          property.inactive = SimInactive::WhileAuto;
        } else if (value == "yes") {
          property.inactive = SimInactive::Yes;
        } else {
          ok = false;
        }
      } else if (key == "grabbed") {
        ok = value == "yes" || value == "no";
        property.grabbed = value == "yes";
      } else if (key == "drift") {
        ok = ParseInteger(value, property.drift);
      } else if (key == "fail") {
        static constexpr std::string_view kNames[] = {"range", "get", "set"};
        ok = ParseFailList(value, kNames, {&property.failRange, &property.failGet, &property.failSet});
      } else {
        return Fail("unknown property attribute '" + std::string(key) + "'");
      }
      if (!ok) return Fail("bad value for '" + std::string(key) + "'");
    }
    // Only the two ends are compared; the value and the default are not held to the range, unlike
    // those of a control.
    if (property.minimum > property.maximum) return Fail("min is above max");
    if (!haveValue) property.value = property.defaultValue;
    // Without a 'mode' the property starts in manual unless auto is the only mode it supports:
    // caps "auto" gives auto, while "auto,manual", "manual" and "none" all give manual.
    if (!haveMode) {
      property.mode = (property.caps & kFlagManual) != 0 || (property.caps & kFlagAuto) == 0
                          ? kFlagManual
                          : kFlagAuto;
    }
    device.properties.push_back(property);
    return true;
  }

  // A pin has no name or id. Its place among the device's pins identifies it, so the order of the
  // 'pin' lines matters.
  bool Pin(std::string_view rest, SimDevice& device) {
    if (device.pins.size() >= kMaxSimPins) return Fail("too many pins");
    SimPin pin;
    const std::string_view direction = NextWord(rest);
    if (direction == "output") {
      pin.direction = PINDIR_OUTPUT;
    } else if (direction == "input") {
      pin.direction = PINDIR_INPUT;
    } else {
      return Fail("a pin is 'input' or 'output'");
    }
    while (!rest.empty()) {
      const std::string_view key = NextWord(rest);
      // 'flip' is a bare word, so it must be handled before the next word is taken as its value.
      if (key == "flip") {
        pin.canFlip = true;
        continue;
      }
      const std::string_view value = NextWord(rest);
      if (value.empty()) return Fail("'" + std::string(key) + "' needs a value");
      bool ok = false;
      if (key == "mode") {
        ok = ParseInteger(value, pin.mode);
      } else if (key == "fail") {
        static constexpr std::string_view kNames[] = {"getcaps", "getmode", "setmode"};
        ok = ParseFailList(value, kNames, {&pin.failGetCaps, &pin.failGetMode, &pin.failSetMode});
      } else {
        return Fail("unknown pin attribute '" + std::string(key) + "'");
      }
      if (!ok) return Fail("bad value for '" + std::string(key) + "'");
    }
    device.pins.push_back(pin);
    return true;
  }

  // Reads the id, the type and then the attributes, with the name last. The range and the value
  // are judged later, in Finish.
  bool Control(std::string_view rest, SimDevice& device) {
    if (device.controls.size() >= kMaxSimControls) return Fail("too many controls");
    SimControl control;
    if (!ParseControlId(NextWord(rest), control.id)) {
      return Fail("a control needs its id (a number from 1 with neither of the top two bits)");
    }
    if (device.FindControl(control.id) != nullptr) return Fail("control id given twice");
    const std::string_view type = NextWord(rest);
    if (!ParseControlType(type, control.type)) {
      return Fail("unknown control type '" + std::string(type) + "'");
    }
    // Set before the attributes are read, so that an explicit 'max' or 'step' on the line takes
    // precedence.
    if (control.type == ExtraControlType::Boolean) control.maximum = 1;
    if (control.type == ExtraControlType::Button) control.step = 0;
    bool haveValue = false;
    bool haveMinimum = false;
    bool haveMaximum = false;
    while (!rest.empty()) {
      const std::string_view key = NextWord(rest);
      if (key == "name") {
        if (rest.empty()) return Fail("the name is missing");
        const std::string name = ValidUtf8(rest);
        // Measured after the conversion, because replacing a bad byte with U+FFFD turns one byte
        // into three.
        if (name.size() > kExtraControlNameBytes) {
          return Fail("a control name has at most " + std::to_string(kExtraControlNameBytes) +
                      " bytes");
        }
        control.name = name;
        // A name may contain blanks and attribute words, so it takes all that is left and ends the
        // line. Attributes must therefore come before it: "name Gain min 0" yields a control
        // called "Gain min 0".
        rest = {};
        break;
      }
      if (key == "readonly" || key == "writeonly" || key == "inactive") {
        (key == "readonly" ? control.readOnly
         : key == "writeonly" ? control.writeOnly
                              : control.inactive) = true;
        continue;
      }
      const std::string_view value = NextWord(rest);
      if (value.empty()) return Fail("'" + std::string(key) + "' needs a value");
      bool ok = false;
      if (key == "min") {
        ok = haveMinimum = ParseInteger(value, control.minimum);
      } else if (key == "max") {
        ok = haveMaximum = ParseInteger(value, control.maximum);
      } else if (key == "step") {
        ok = ParseInteger(value, control.step) && control.step >= 0;
      } else if (key == "default") {
        ok = ParseInteger(value, control.defaultValue);
      } else if (key == "value") {
        ok = haveValue = ParseInteger(value, control.value);
      } else if (key == "presses") {
        ok = ParseInteger(value, control.presses);
      } else if (key == "inactive-unless") {
        // The value is ID:VALUE with no blank between. "0x009a0901:1" makes the control inactive
        // unless the control with that id has the value 1.
        const std::size_t colon = value.find(':');
        ok = colon != std::string_view::npos &&
             ParseControlId(value.substr(0, colon), control.inactiveUnless) &&
             ParseInteger(value.substr(colon + 1), control.activeValue);
      } else if (key == "fail") {
        static constexpr std::string_view kNames[] = {"get", "set"};
        ok = ParseFailList(value, kNames, {&control.failGet, &control.failSet});
      } else {
        return Fail("unknown control attribute '" + std::string(key) + "'");
      }
      if (!ok) return Fail("bad value for '" + std::string(key) + "'");
    }
    if (control.name.empty()) return Fail("a control needs a 'name' (the rest of the line)");
    // The default is 64 bits wide and the value 32, so it is copied only when it fits.
    if (!haveValue && IsShownType(control.type) && FitsInt32(control.defaultValue)) {
      control.value = static_cast<std::int32_t>(control.defaultValue);
    }
    device.controls.push_back(std::move(control));
    // Recorded by position, not by pointer, since the vectors move their elements as they grow.
    // The two flags tell Item which ends of the range it may still set.
    m_controls.push_back({m_out.devices.size() - 1, device.controls.size() - 1, m_line,
                          !haveMinimum, !haveMaximum});
    return true;
  }

  // Adds an entry to the control read last in the current device, which must be a menu or an
  // integer menu.
  bool Item(std::string_view rest, SimDevice& device) {
    SimControl* control = device.controls.empty() ? nullptr : &device.controls.back();
    if (control == nullptr || (control->type != ExtraControlType::Menu &&
                               control->type != ExtraControlType::IntegerMenu)) {
      return Fail("'item' follows the menu control it belongs to");
    }
    if (control->items.size() >= kMaxSimMenuItems) return Fail("too many items");
    ExtraMenuItem item;
    if (!ParseInteger(NextWord(rest), item.index) || item.index < 0) {
      return Fail("an item needs its index (0 or more)");
    }
    // The strict comparison also refuses a repeated index, and it makes the first item the lowest
    // and the latest the highest, which the range below depends on.
    if (!control->items.empty() && item.index <= control->items.back().index) {
      return Fail("items go in rising index order");
    }
    if (rest.empty()) return Fail("an item needs its text or value");
    // Parses all of `rest` instead of one word, so anything after the number is an error.
    if (control->type == ExtraControlType::IntegerMenu) {
      if (!ParseInteger(rest, item.value)) return Fail("an integer menu's item is a number");
    } else {
      item.name = ValidUtf8(rest);
      if (item.name.size() > kExtraControlNameBytes) {
        return Fail("an item's text has at most " + std::to_string(kExtraControlNameBytes) +
                    " bytes");
      }
    }
    // A menu without min or max spans its items.
    ControlLine& line = m_controls.back();
    // Control adds to both lists together, so the last record belongs to this menu. The first item
    // sets the minimum and each one raises the maximum: items 0, 1 and 2 give a range of 0 to 2.
    // An end stated on the 'control' line stays as it is.
    if (control->items.empty() && line.minimumFromItems) control->minimum = item.index;
    if (line.maximumFromItems) control->maximum = item.index;
    control->items.push_back(std::move(item));
    return true;
  }

  // Where a control is stored and which line it came from, kept for Item and for the messages of
  // Finish.
  struct ControlLine {
    std::size_t device;
    std::size_t control;
    std::size_t line;
    bool minimumFromItems;
    bool maximumFromItems;
  };

  // Reads "NAME WIDTHxHEIGHT RATE", followed for mjpeg by "frames PATH".
  bool Format(std::string_view rest, SimDevice& device) {
    if (device.formats.size() >= kMaxSimFormats) return Fail("too many formats");
    SimFormat format;
    const std::string_view name = NextWord(rest);
    for (const SimFormatName& entry : kFormatNames) {
      if (entry.name == name) format.pixelFormat = entry.pixelFormat;
    }
    // A name missing from the table leaves the code at 0, which is how an unknown format is
    // noticed.
    if (format.pixelFormat == 0) return Fail("a format is 'yuyv', 'nv12' or 'mjpeg'");
    const std::string_view size = NextWord(rest);
    const std::size_t x = size.find('x');
    // For "640x480" the 'x' is at 3, giving 640 and 480. The sides are even since YUYV shares
    // colour samples between two neighbouring pixels and NV12 between blocks of 2x2. The message
    // spells out the largest size, so it has to change together with the two constants.
    if (x == std::string_view::npos || !ParseInteger(size.substr(0, x), format.width) ||
        !ParseInteger(size.substr(x + 1), format.height) || format.width < 16 ||
        format.height < 16 || format.width > kMaxSimFrameWidth ||
        format.height > kMaxSimFrameHeight || format.width % 2 != 0 || format.height % 2 != 0) {
      return Fail("a format's size is WIDTHxHEIGHT, even numbers from 16x16 to 3840x2160");
    }
    if (!ParseInteger(NextWord(rest), format.framesPerSecond) || format.framesPerSecond == 0 ||
        format.framesPerSecond > kMaxSimFramesPerSecond) {
      return Fail("a format's rate is 1 to " + std::to_string(kMaxSimFramesPerSecond) +
                  " frames a second");
    }
    if (format.pixelFormat == PixelFormatMjpeg) {
      // The path is the rest of the line and may contain blanks. It is stored as written;
      // LoadSimDescriptionFile resolves a relative one.
      if (NextWord(rest) != "frames" || rest.empty()) {
        return Fail("an mjpeg format needs 'frames PATH'");
      }
      if (rest.size() > kMaxSimTextUnits) return Fail("the text is too long");
      format.framesPath = std::string(rest);
    } else if (!rest.empty()) {
      return Fail("unknown format attribute '" + std::string(NextWord(rest)) + "'");
    }
    device.formats.push_back(std::move(format));
    return true;
  }

  SimDescription& m_out;
  // Counts from 1 and belongs to the line being read, or in Finish to the control being checked.
  std::size_t m_line = 0;
  std::string m_error;
  std::vector<ControlLine> m_controls;
};

// Writes the set flags as the comma list ParseFailList reads, for example " fail get,set", and
// nothing at all when none is set, since an empty list would not parse.
void AppendFailList(std::string& out, std::initializer_list<std::pair<bool, std::string_view>> items) {
  std::string list;
  for (const auto& [set, name] : items) {
    if (!set) continue;
    if (!list.empty()) list += ',';
    list += name;
  }
  if (!list.empty()) out += " fail " + list;
}

}  // namespace

// Returns null when the device lacks the property. The pointer refers into `properties` and is
// invalidated when that vector grows.
SimProperty* SimDevice::FindProperty(PropertyInterface interface, std::int32_t id) {
  for (SimProperty& property : properties) {
    if (property.interface == interface && property.id == id) return &property;
  }
  return nullptr;
}

// The cast only reaches the other overload, which writes nothing, and the return type makes the
// result const again.
const SimProperty* SimDevice::FindProperty(PropertyInterface interface, std::int32_t id) const {
  return const_cast<SimDevice*>(this)->FindProperty(interface, id);
}

SimControl* SimDevice::FindControl(std::uint32_t id) {
  for (SimControl& control : controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

const SimControl* SimDevice::FindControl(std::uint32_t id) const {
  return const_cast<SimDevice*>(this)->FindControl(id);
}

// Inactive either by its own flag or through its partner: with an `activeValue` of 1 the control
// is active while the partner's value is 1 and inactive at 0 or 3. If the device has no such
// partner the control counts as active.
bool SimDevice::IsInactive(const SimControl& control) const {
  if (control.inactive) return true;
  if (control.inactiveUnless == 0) return false;
  const SimControl* partner = FindControl(control.inactiveUnless);
  return partner != nullptr && partner->value != control.activeValue;
}

std::string_view SimPropertyName(PropertyInterface interface, std::int32_t id) {
  for (const PropertyName& entry : kPropertyNames) {
    if (entry.interface == interface && entry.id == id) return entry.name;
  }
  return {};
}

// `error` may be null, and is written only on failure. A text without any 'device' line is valid
// and gives an empty description.
bool ParseSimDescription(std::string_view text, SimDescription& description, std::string* error) {
  SimDescription parsed;
  Parser parser(parsed);
  bool ok = true;
  if (text.size() > kMaxDescriptionBytes) {
    ok = false;
    if (error != nullptr) *error = "the description is larger than 1 MiB";
    return false;
  }
  std::size_t number = 0;
  while (ok && !text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    parser.SetLine(number);
    ok = parser.Line(text.substr(0, end));
    // The last line may lack its line feed. `end + 1` would then wrap round to 0, remove nothing
    // and repeat the same line forever, so the whole remainder is dropped instead.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  // Skipped after a bad line, so that the first error is the one reported.
  if (ok) ok = parser.Finish();
  if (!ok) {
    if (error != nullptr) *error = parser.Error();
    return false;
  }
  description = std::move(parsed);
  return true;
}

bool LoadSimDescriptionFile(const std::string& path, SimDescription& description,
                            std::string* error) {
  std::vector<char> bytes;
  switch (platform::ReadWholeFile(path, kMaxDescriptionBytes, bytes)) {
    case platform::FileReadOutcome::Read: {
      SimDescription parsed;
      if (!ParseSimDescription(std::string_view(bytes.data(), bytes.size()), parsed, error)) {
        return false;
      }
      // Relative frame paths are taken from the description's own folder, not the working
      // directory, so a description and its frames can be moved together. For "sim/cams.txt",
      // "a.mjpg" becomes "sim/a.mjpg"; absolute paths stay as they are.
      const std::filesystem::path folder = std::filesystem::path(path).parent_path();
      for (SimDevice& device : parsed.devices) {
        for (SimFormat& format : device.formats) {
          if (!format.framesPath.empty() && std::filesystem::path(format.framesPath).is_relative()) {
            format.framesPath = (folder / format.framesPath).string();
          }
        }
      }
      description = std::move(parsed);
      return true;
    }
    case platform::FileReadOutcome::Missing:
    case platform::FileReadOutcome::Unreadable:
      if (error != nullptr) *error = "cannot read " + path;
      return false;
    // These outcomes share the message after the switch.
    case platform::FileReadOutcome::NotAFile:
    case platform::FileReadOutcome::Damaged:
      break;
  }
  if (error != nullptr) *error = path + " is no file of at most 1 MiB";
  return false;
}

// Writes the current state, values and modes included, in the form ParseSimDescription reads. Most
// attributes that are off or zero are left out.
std::string FormatSimDescription(const SimDescription& description) {
  std::string out;
  for (const SimDevice& device : description.devices) {
    if (!out.empty()) out += '\n';
    out += "device\n";
    // Line breaks would end the text early; nothing else needs quoting.
    const auto text = [&](std::string_view keyword, const std::optional<std::u16string>& value) {
      // An absent text writes no line, since the parser refuses the keyword with nothing after it.
      if (!value) return;
      std::string utf8 = platform::Utf16ToUtf8(*value);
      for (char& c : utf8) {
        if (c == '\n' || c == '\r') c = ' ';
      }
      out += std::string(keyword) + ' ' + utf8 + '\n';
    };
    text("friendly", device.friendlyName);
    text("display", device.displayName);
    if (device.latencyMs != 0) out += "latency " + std::to_string(device.latencyMs) + '\n';
    // Written only when an interface is missing. As the parser clears all four on this line, the
    // ones present have to be listed in full, or "none" written if there are none.
    if (!device.hasVideoProcAmp || !device.hasCameraControl || !device.hasVideoControl ||
        !device.hasPins) {
      std::string list;
      const auto add = [&](bool has, std::string_view name) {
        if (!has) return;
        if (!list.empty()) list += ' ';
        list += name;
      };
      add(device.hasVideoProcAmp, "procamp");
      add(device.hasCameraControl, "camera");
      add(device.hasVideoControl, "video");
      add(device.hasPins, "pins");
      out += "interfaces " + (list.empty() ? std::string("none") : list) + '\n';
    }
    if (device.failBind) out += "fail bind\n";
    if (device.isVirtual) out += "virtual\n";
    if (device.unplugged) out += "unplugged\n";
    for (const SimProperty& p : device.properties) {
      // The value and the mode are always written out, so on reading, the parser's fallbacks to
      // the default and to the caps do not apply.
      out += "property " + std::string(SimPropertyName(p.interface, p.id)) + " min " +
             std::to_string(p.minimum) + " max " + std::to_string(p.maximum) + " step " +
             std::to_string(p.step) + " default " + std::to_string(p.defaultValue) + " caps " +
             ModeText(p.caps) + " value " + std::to_string(p.value) + " mode " + ModeText(p.mode);
      if (p.drift != 0) out += " drift " + std::to_string(p.drift);
      if (p.inactive == SimInactive::WhileAuto) out += " inactive auto";
      if (p.inactive == SimInactive::Yes) out += " inactive yes";
      if (p.grabbed) out += " grabbed yes";
      AppendFailList(out, {{p.failRange, "range"}, {p.failGet, "get"}, {p.failSet, "set"}});
      out += '\n';
    }
    for (const SimPin& pin : device.pins) {
      out += pin.direction == PINDIR_INPUT ? "pin input" : "pin output";
      if (pin.canFlip) out += " flip";
      out += " mode " + std::to_string(pin.mode);
      AppendFailList(out, {{pin.failGetCaps, "getcaps"},
                           {pin.failGetMode, "getmode"},
                           {pin.failSetMode, "setmode"}});
      out += '\n';
    }
    for (const SimControl& c : device.controls) {
      out += "control " + HexId(c.id) + ' ' + std::string(ExtraControlTypeName(c.type));
      // A button is written without range or value; its presses are counted separately below.
      if (c.type != ExtraControlType::Button) {
        out += " min " + std::to_string(c.minimum) + " max " + std::to_string(c.maximum) +
               " step " + std::to_string(c.step) + " default " + std::to_string(c.defaultValue) +
               " value " + std::to_string(c.value);
      }
      if (c.presses != 0) out += " presses " + std::to_string(c.presses);
      if (c.readOnly) out += " readonly";
      if (c.writeOnly) out += " writeonly";
      if (c.inactive) out += " inactive";
      if (c.inactiveUnless != 0) {
        out += " inactive-unless " + HexId(c.inactiveUnless) + ':' + std::to_string(c.activeValue);
      }
      AppendFailList(out, {{c.failGet, "get"}, {c.failSet, "set"}});
      // The name has to be the last attribute, because the parser takes everything after the
      // keyword as part of it.
      out += " name " + c.name + '\n';
      // Items follow their control directly, since the parser adds each one to the control read
      // last.
      for (const ExtraMenuItem& item : c.items) {
        out += "item " + std::to_string(item.index) + ' ' +
               (c.type == ExtraControlType::IntegerMenu ? std::to_string(item.value) : item.name) +
               '\n';
      }
    }
    for (const SimFormat& format : device.formats) {
      out += "format " + std::string(FormatName(format.pixelFormat)) + ' ' +
             std::to_string(format.width) + 'x' + std::to_string(format.height) + ' ' +
             std::to_string(format.framesPerSecond);
      if (!format.framesPath.empty()) out += " frames " + format.framesPath;
      out += '\n';
    }
    // A set but empty name writes the bare keyword, which keeps it distinct from a device without
    // the line when read back.
    if (device.heldBy) out += device.heldBy->empty() ? std::string("held-by\n") : "held-by " + *device.heldBy + "\n";
    // Written even when it is 0, so a script reading the state file finds a count for each device.
    out += "writes " + std::to_string(device.writes) + '\n';
  }
  return out;
}

// The view refers to a string literal and stays valid for the life of the program.
std::string_view DefaultSimDescriptionText() { return kDefaultText; }

SimDescription DefaultSimDescription() {
  SimDescription description;
  ParseSimDescription(kDefaultText, description, nullptr);
  return description;
}

}  // namespace camera::sim
