/*
 * Exercises the text format that describes simulated cameras, in both directions. Text goes
 * through ParseSimDescription into a SimDescription, whose devices hold properties and pins, and
 * FormatSimDescription turns one back into text. The built-in default supplies a ready description
 * of four devices, which other tests edit, try to overwrite with bad input, or cut short. Refusals
 * are checked through the returned bool and, in most tests, through the error string, so a change
 * to the wording of a message has to be made here too.
 */
#include "camera/sim/sim_description.h"

#include <gtest/gtest.h>

#include <string>

#include "camera/device_selection.h"
#include "tests/support/scratch_folder.h"

namespace camera::sim {
namespace {

// caps is a mask in which both flags may be set together, whereas mode is compared with a single
// one of them.
constexpr std::int32_t kAuto = VideoProcAmp_Flags_Auto;
constexpr std::int32_t kManual = VideoProcAmp_Flags_Manual;

TEST(SimDescription, ParsesEveryField) {
  const std::string text =
      "# two cameras\n"
      "device\n"
      "  friendly  Kamera Ü  \n"
      "display @device:pnp:\\\\?\\usb#vid_1&pid_2#{c}\\global\r\n"
      "latency 40\n"
      "interfaces camera pins\n"
      "fail bind\n"
      "property CameraControl_Exposure min -13 max -1 step 1 default -6 caps auto,manual "
      "value -5 mode auto fail get,set\n"
      "property VideoProcAmp_Gain max 10 caps auto\n"
      "pin input\n"
      "pin output flip mode 3 fail setmode\n"
      "writes 12\n"
      "\n"
      "device\n";
  // The input mixes a comment line, indentation, a CRLF ending and a blank line between devices,
  // so the field checks below also show that none of these disturbs the parse.
  SimDescription description;
  std::string error;
  ASSERT_TRUE(ParseSimDescription(text, description, &error)) << error;
  ASSERT_EQ(description.devices.size(), 2U);
  const SimDevice& first = description.devices[0];
  // Spaces around the text are trimmed but the one inside the name stays, and the UTF-8 bytes of
  // the file become UTF-16.
  EXPECT_EQ(first.friendlyName, u"Kamera Ü");
  // The line ends in CRLF, and the carriage return must not become part of the name. Backslashes
  // are doubled only for C++; the format itself takes them literally.
  EXPECT_EQ(first.displayName, u"@device:pnp:\\\\?\\usb#vid_1&pid_2#{c}\\global");
  EXPECT_EQ(first.latencyMs, 40U);
  // An interfaces line is a complete list: naming camera and pins switches off the two that it
  // leaves out.
  EXPECT_FALSE(first.hasVideoProcAmp);
  EXPECT_TRUE(first.hasCameraControl);
  EXPECT_FALSE(first.hasVideoControl);
  EXPECT_TRUE(first.hasPins);
  EXPECT_TRUE(first.failBind);
  EXPECT_EQ(first.writes, 12U);
  const SimProperty* exposure =
      first.FindProperty(PropertyInterface::CameraControl, CameraControl_Exposure);
  ASSERT_NE(exposure, nullptr);
  EXPECT_EQ(exposure->minimum, -13);
  EXPECT_EQ(exposure->maximum, -1);
  EXPECT_EQ(exposure->defaultValue, -6);
  EXPECT_EQ(exposure->caps, kAuto | kManual);
  EXPECT_EQ(exposure->value, -5);
  EXPECT_EQ(exposure->mode, kAuto);
  // A fail list sets only the flags it names, here get and set, so reading the range still works.
  EXPECT_FALSE(exposure->failRange);
  EXPECT_TRUE(exposure->failGet && exposure->failSet);
  // Omitted value and mode follow the default and the capabilities.
  const SimProperty* gain = first.FindProperty(PropertyInterface::VideoProcAmp, VideoProcAmp_Gain);
  // The property is stored although the interfaces line left out VideoProcAmp: the flag for an
  // interface and the properties described for it are kept separately.
  ASSERT_NE(gain, nullptr);
  EXPECT_EQ(gain->value, 0);
  EXPECT_EQ(gain->mode, kAuto);
  ASSERT_EQ(first.pins.size(), 2U);
  EXPECT_EQ(first.pins[0].direction, PINDIR_INPUT);
  EXPECT_EQ(first.pins[1].direction, PINDIR_OUTPUT);
  EXPECT_TRUE(first.pins[1].canFlip);
  EXPECT_EQ(first.pins[1].mode, 3);
  EXPECT_TRUE(first.pins[1].failSetMode);
  // A bare device has no names to read and every interface.
  const SimDevice& second = description.devices[1];
  EXPECT_FALSE(second.friendlyName);
  EXPECT_FALSE(second.displayName);
  EXPECT_TRUE(second.hasVideoProcAmp && second.hasCameraControl && second.hasVideoControl);
}

// Comparing the two texts alone would miss a field that the formatter leaves out, since it would
// be absent from both. That is why each edited field is also checked in the parsed result.
TEST(SimDescription, FormattedStateParsesBackTheSame) {
  // The edits below go by position, so they depend on the order of devices and properties in the
  // default description; index 3 is the webcam.
  SimDescription description = DefaultSimDescription();
  description.devices[3].properties[0].value = -7;
  description.devices[3].writes = 5;
  description.devices[1].hasVideoControl = false;
  description.devices[2].properties[0].failRange = true;
  // A missing name has to be written as no friendly line at all, because the parser refuses one
  // without text.
  description.devices[2].friendlyName.reset();
  description.devices[3].properties[1].inactive = SimInactive::Yes;
  description.devices[3].properties[2].grabbed = true;
  const std::string text = FormatSimDescription(description);
  SimDescription parsed;
  std::string error;
  ASSERT_TRUE(ParseSimDescription(text, parsed, &error)) << error << "\n" << text;
  EXPECT_EQ(FormatSimDescription(parsed), text);
  EXPECT_EQ(parsed.devices[3].properties[0].value, -7);
  EXPECT_EQ(parsed.devices[3].writes, 5U);
  EXPECT_FALSE(parsed.devices[1].hasVideoControl);
  EXPECT_TRUE(parsed.devices[2].properties[0].failRange);
  EXPECT_FALSE(parsed.devices[2].friendlyName);
  EXPECT_EQ(parsed.devices[3].properties[1].inactive, SimInactive::Yes);
  EXPECT_TRUE(parsed.devices[3].properties[2].grabbed);
  // The webcam's white balance is inactive while automatic, as uvcvideo's.
  EXPECT_EQ(parsed.devices[3].FindProperty(PropertyInterface::VideoProcAmp,
                                           VideoProcAmp_WhiteBalance)->inactive,
            SimInactive::WhileAuto);
}

TEST(SimDescription, DefaultIsAWebcamBehindTheThreeVirtualDevices) {
  SimDescription description;
  std::string error;
  ASSERT_TRUE(ParseSimDescription(DefaultSimDescriptionText(), description, &error)) << error;
  ASSERT_EQ(description.devices.size(), 4U);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(description.devices[i].friendlyName, kVirtualDeviceNames[i]);
  }
  const SimDevice& webcam = description.devices[3];
  EXPECT_FALSE(IsVirtualDeviceName(*webcam.friendlyName));
  const SimProperty* white =
      webcam.FindProperty(PropertyInterface::VideoProcAmp, VideoProcAmp_WhiteBalance);
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(white->caps, kAuto | kManual);
  EXPECT_EQ(white->mode, kAuto);
  // A property that the description does not mention is reported as a null pointer, not as an
  // entry with empty caps.
  EXPECT_EQ(webcam.FindProperty(PropertyInterface::CameraControl, CameraControl_Roll), nullptr);
  ASSERT_FALSE(webcam.pins.empty());
  EXPECT_TRUE(webcam.pins[0].canFlip);
  char16_t id[kDeviceIdCapacity];
  ExtractDeviceId(*webcam.displayName, id, kDeviceIdCapacity);
  EXPECT_LE(std::char_traits<char16_t>::length(id), 49U);
}

TEST(SimDescription, BadInputIsRejectedWithItsLine) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"friendly Cam\n", "line 1: 'friendly' before any 'device'"},
      {"device\nfriendly\n", "line 2: the text is missing"},
      {"device\n\nbogus 1\n", "line 3: unknown keyword 'bogus'"},
      {"device now\n", "line 1: 'device' takes nothing after it"},
      {"device\nproperty VideoProcAmp_Colour min 0\n", "line 2: unknown property 'VideoProcAmp_Colour'"},
      {"device\nproperty VideoProcAmp_Gain min 5 max 1\n", "line 2: min is above max"},
      {"device\nproperty VideoProcAmp_Gain min abc\n", "line 2: bad value for 'min'"},
      {"device\nproperty VideoProcAmp_Gain max 99999999999\n", "line 2: bad value for 'max'"},
      {"device\nproperty VideoProcAmp_Gain max\n", "line 2: 'max' needs a value"},
      {"device\nproperty VideoProcAmp_Gain step -1\n", "line 2: bad value for 'step'"},
      {"device\nproperty VideoProcAmp_Gain colour 1\n", "line 2: unknown property attribute 'colour'"},
      {"device\nproperty VideoProcAmp_Gain caps sometimes\n", "line 2: bad value for 'caps'"},
      {"device\nproperty VideoProcAmp_Gain caps auto,\n", "line 2: bad value for 'caps'"},
      {"device\nproperty VideoProcAmp_Gain fail often\n", "line 2: bad value for 'fail'"},
      {"device\nproperty VideoProcAmp_Gain inactive sometimes\n", "line 2: bad value for 'inactive'"},
      {"device\nproperty VideoProcAmp_Gain grabbed 1\n", "line 2: bad value for 'grabbed'"},
      {"device\nproperty VideoProcAmp_Gain\nproperty VideoProcAmp_Gain\n",
       "line 3: property 'VideoProcAmp_Gain' given twice"},
      {"device\npin sideways\n", "line 2: a pin is 'input' or 'output'"},
      {"device\npin output mode x\n", "line 2: bad value for 'mode'"},
      {"device\nlatency 10001\n", "line 2: latency must be 0 to 10000 ms"},
      {"device\nlatency -1\n", "line 2: latency must be 0 to 10000 ms"},
      {"device\ninterfaces procamp webcam\n", "line 2: unknown interface 'webcam'"},
      {"device\nfail get\n", "line 2: a device can only 'fail bind'"},
      {"device\nfriendly " + std::string(kMaxSimTextUnits + 1, 'x') + "\n", "line 2: the text is too long"},
  };
  for (const auto& c : cases) {
    // Starting from the four default devices makes a partial write visible: a parser that filled
    // the output before finding the error would leave one device or none.
    SimDescription description = DefaultSimDescription();
    std::string error;
    EXPECT_FALSE(ParseSimDescription(c.text, description, &error)) << c.text;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(description.devices.size(), 4U) << "left as it was";
  }
}

TEST(SimDescription, LimitsBoundWhatAFileCanAskFor) {
  std::string devices;
  for (std::size_t i = 0; i <= kMaxSimDevices; ++i) devices += "device\n";
  SimDescription description;
  std::string error;
  EXPECT_FALSE(ParseSimDescription(devices, description, &error));
  EXPECT_EQ(error, "line 65: too many devices");
  std::string pins = "device\n";
  for (std::size_t i = 0; i <= kMaxSimPins; ++i) pins += "pin output\n";
  EXPECT_FALSE(ParseSimDescription(pins, description, &error));
  // Filling the text with '#' makes it one long comment, so there is no keyword to object to and
  // its size is what gets it refused.
  EXPECT_FALSE(ParseSimDescription(std::string(kMaxDescriptionBytes + 1, '#'), description, &error));
  EXPECT_FALSE(LoadSimDescriptionFile("/nonexistent/cameras.txt", description, &error));
  EXPECT_EQ(error, "cannot read /nonexistent/cameras.txt");
}

// A folder or an oversized file given as the description is refused, not
// read as a description of no devices.
TEST(SimDescription, AFileIsReadWithinItsBoundOnly) {
  const test_support::ScratchFolder folder;
  const std::string large = folder.Write("large.txt", std::string(kMaxDescriptionBytes + 1, '#'));
  const std::string small = folder.Write("small.txt", "device\nfriendly Small\n");
  // Both paths must give the same message: the folder is no regular file, and the large one is a
  // single byte over the limit.
  for (const std::string& path : {folder.Path().string(), large}) {
    SimDescription description;
    std::string error;
    EXPECT_FALSE(LoadSimDescriptionFile(path, description, &error)) << path;
    EXPECT_EQ(error, path + " is no file of at most 1 MiB");
  }
  SimDescription description;
  // The error pointer may be null when the caller does not want the message.
  ASSERT_TRUE(LoadSimDescriptionFile(small, description, nullptr));
  ASSERT_EQ(description.devices.size(), 1U);
}

// Cutting at every byte ends the text inside keywords, numbers and names, as a half-written file
// would. Both outcomes are accepted, but a failure must name its line.
TEST(SimDescription, EveryPrefixOfAValidFileParsesOrFailsCleanly) {
  const std::string_view text = DefaultSimDescriptionText();
  for (std::size_t length = 0; length <= text.size(); ++length) {
    SimDescription description;
    std::string error;
    if (!ParseSimDescription(text.substr(0, length), description, &error)) {
      // Searching backwards from position 0 can match only at the very start, so this tests for a
      // prefix.
      EXPECT_EQ(error.rfind("line ", 0), 0U) << length;
    }
  }
}

}  // namespace
}  // namespace camera::sim
