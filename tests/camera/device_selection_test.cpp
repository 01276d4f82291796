// The shared capture record and the choice of the webcam, on simulated
// devices and the fake platform's shared memory.
#include "camera/device_selection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "camera/sim/sim_backend.h"
#include "platform/fake/fake_platform.h"
#include "platform/text.h"

namespace camera {
namespace {

const std::u16string kMappingName(SharedCaptureRecord::kMappingName);

// Record bytes as the driver writes them; `nameBytes` defaults to the
// name's full UTF-16 length and `size` to the 2048-byte view.
std::vector<std::uint8_t> Record(std::u16string_view name, std::uint32_t active = 1,
                                 std::optional<std::uint32_t> nameBytes = std::nullopt,
                                 std::size_t size = SharedCaptureRecord::kViewBytes,
                                 std::uint32_t aux = 0) {
  // The vector first gets room for the 20 header bytes plus the name, even when `size` is smaller,
  // so the writes below stay in range; the resize at the end then cuts it. Record(u"camera", 1,
  // std::nullopt, 26) builds 32 bytes and keeps 26, while its length field still says 12. The 0xEE
  // filler is not zero, so a reader that runs past the name finds no terminator there by luck.
  std::vector<std::uint8_t> bytes(std::max<std::size_t>(size, 20 + name.size() * 2), 0xEE);
  // Lowest byte first: 258, which is 0x102, is stored as 02 01 00 00.
  const auto put32 = [&](std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put32(SharedCaptureRecord::kActiveOffset, active);
  put32(SharedCaptureRecord::kAuxValueOffset, aux);
  // The length counts bytes, not characters, so "cam" gives 6. Passing `nameBytes` makes the field
  // disagree with the name that is really there.
  put32(SharedCaptureRecord::kNameLengthOffset,
        nameBytes.value_or(static_cast<std::uint32_t>(name.size() * 2)));
  for (std::size_t i = 0; i < name.size(); ++i) {
    bytes[20 + 2 * i] = static_cast<std::uint8_t>(name[i] & 0xFF);
    bytes[20 + 2 * i + 1] = static_cast<std::uint8_t>(name[i] >> 8);
  }
  bytes.resize(size);
  return bytes;
}

class SharedRecordTest : public testing::Test {
 protected:
  // Buffer and m_aux are refilled before the read, so an empty text or an aux of 0 after a failed
  // read proves that the function wrote them: left alone they would still be '#' and 77. The
  // capacity passed on leaves out the four guard units.
  bool Read(std::size_t capacity = kDeviceIdCapacity) {
    m_buffer.assign(capacity + 4, u'#');  // guard units past the capacity
    m_aux = 77;
    return ReadSharedCaptureRecord(m_platform.Services(), m_buffer.data(), capacity, &m_aux);
  }
  std::u16string Text(std::size_t capacity = kDeviceIdCapacity) const {
    return std::u16string(platform::BufferText(m_buffer.data(), capacity));
  }

  platform::fake::FakePlatform m_platform;
  std::vector<char16_t> m_buffer;
  std::uint32_t m_aux = 0;
};

// Covers two separate failures: first no mapping exists, then it exists but cannot be mapped. The
// lines are cleared in between so that the second list holds the second message alone.
TEST_F(SharedRecordTest, MissingMappingOrViewIsReportedOnTheDebugStream) {
  EXPECT_FALSE(Read());
  EXPECT_EQ(m_platform.debug.Lines(), std::vector<std::u16string>{u"Could not Open Mapping File"});
  EXPECT_EQ(m_platform.sharedMemory.OpenedMappings(), std::vector<std::u16string>{kMappingName});
  EXPECT_EQ(Text(), u"");
  EXPECT_EQ(m_aux, 0U);

  m_platform.debug.Clear();
  m_platform.sharedMemory.SetMapping(kMappingName, Record(u"cam"));
  m_platform.sharedMemory.SetMapFails(true);
  EXPECT_FALSE(Read());
  EXPECT_EQ(m_platform.debug.Lines(), std::vector<std::u16string>{u"Could not MapViewOfFile"});
}

struct RecordCase {
  const char* what;
  std::vector<std::uint8_t> bytes;
  bool copied;
  std::u16string text;
  std::uint32_t aux;
};

TEST_F(SharedRecordTest, CopiesOnlyAWellFormedActiveName) {
  // 129 units make 258 bytes and one more makes 260, so the 259-byte case passes its length
  // explicitly and ends in the middle of the last unit.
  const std::u16string name259(129, u'a');  // 258 bytes
  std::vector<std::uint8_t> nameWithZero = Record(u"ab\0cd");
  // In "first byte zero" the first unit is 0x0100, stored as 00 01: the unit is not zero but its
  // first byte is, and that is enough to refuse the record. In "name past the object's end" the
  // name claims bytes 20 to 31 of a 26-byte object, and in "no room for a name" bytes 20 and 21 of
  // a 20-byte one.
  const RecordCase cases[] = {
      {"plain", Record(u"@device:pnp:\\\\?\\usb#x#{c}\\g", 1, std::nullopt, 2048, 42), true,
       u"@device:pnp:\\\\?\\usb#x#{c}\\g", 42},
      {"inactive", Record(u"cam", 0), false, u"", 0},
      {"zero length", Record(u"cam", 1, 0), false, u"", 0},
      {"first byte zero", Record(std::u16string(1, u'\x0100') + u"am"), false, u"", 0},
      {"258 bytes", Record(name259), true, name259, 0},
      // An odd length copies the low byte of the last unit only.
      {"259 bytes", Record(name259 + u"\x4142", 1, 259), true, name259 + u"\x0042", 0},
      // The byte count is held against 259 characters: 260 bytes is too long.
      {"260 bytes", Record(std::u16string(130, u'a')), false, u"", 0},
      {"an earlier zero ends the text", nameWithZero, true, u"ab", 0},
      // The object may be shorter than the view; nothing past it is read.
      {"short object", Record(u"cam", 1, std::nullopt, 26), true, u"cam", 0},
      {"name past the object's end", Record(u"camera", 1, std::nullopt, 26), false, u"", 0},
      {"no room for a name", Record(u"", 1, 2, 20), false, u"", 0},
      {"header cut short", Record(u"cam", 1, std::nullopt, 12), false, u"", 0},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.what);
    m_platform.sharedMemory.SetMapping(kMappingName, c.bytes);
    EXPECT_EQ(Read(), c.copied);
    EXPECT_EQ(Text(), c.text);
    EXPECT_EQ(m_aux, c.aux);
    // Units from the capacity on must still hold the '#' that Read put there, whether or not the
    // name was copied.
    for (std::size_t i = kDeviceIdCapacity; i < m_buffer.size(); ++i) EXPECT_EQ(m_buffer[i], u'#');
  }
  // A record that is present but refused is silent, unlike a failed open or map. One check after
  // the loop covers all the cases, since nothing clears the lines in between.
  EXPECT_TRUE(m_platform.debug.Lines().empty());
}

// The byte count may be at most one less than the capacity, although the capacity counts 16-bit
// units: 8 bytes fail with 8 and pass with 9. Capacity 0 matters because a limit computed as
// capacity minus one would wrap to the largest unsigned value and let any length through.
TEST_F(SharedRecordTest, LimitFollowsTheCallersCapacity) {
  m_platform.sharedMemory.SetMapping(kMappingName, Record(u"abcd"));  // 8 bytes
  EXPECT_FALSE(Read(8));
  EXPECT_TRUE(Read(9));
  EXPECT_EQ(Text(9), u"abcd");
  EXPECT_FALSE(Read(0));
}

// The id runs from the `\\?\` prefix, or from the start of the text when there is none, up to the
// next `#{` or the end. A lone '#' does not end it, and a `#{` before the prefix is ignored, as
// the case starting with x#{first} shows.
TEST(ExtractDeviceId, TakesThePathWithoutItsClassSuffix) {
  struct Case {
    std::u16string display;
    std::u16string id;
  };
  // 4 + 300 units, well over what fits: 259 units and the terminator fill the buffer.
  const std::u16string longPath = u"\\\\?\\" + std::u16string(300, u'p');
  // A surrogate pair that would straddle the 259-unit cut is left out whole.
  const std::u16string straddling = u"\\\\?\\" + std::u16string(254, u'q') + u"\xD83D\xDE00";
  // In `straddling` 4 + 254 = 258 units come before the pair, so a plain cut at 259 would keep its
  // first half alone; the expected id therefore has 258 units.
  const Case cases[] = {
      {u"@device:pnp:\\\\?\\usb#vid_046d&pid_0825&mi_00#1-2#{65e8}\\global",
       u"\\\\?\\usb#vid_046d&pid_0825&mi_00#1-2"},
      {u"@device:pnp:\\\\?\\usb#a#b", u"\\\\?\\usb#a#b"},
      {u"@device:sw:{860b}\\{6f0e}", u"@device:sw:{860b}\\{6f0e}"},
      {u"@device:sw:#{860b}\\x", u"@device:sw:"},
      {u"x#{first}\\\\?\\usb#dev#{class}", u"\\\\?\\usb#dev"},
      {u"", u""},
      {u"@" + longPath + u"#{c}", longPath.substr(0, 259)},
      {straddling + u"#{c}", straddling.substr(0, 258)},
  };
  for (const Case& c : cases) {
    char16_t id[kDeviceIdCapacity];
    std::fill(std::begin(id), std::end(id), u'#');
    ExtractDeviceId(c.display, id, kDeviceIdCapacity);
    EXPECT_EQ(platform::BufferText(id, kDeviceIdCapacity), c.id)
        << platform::Utf16ToUtf8(c.display);
    // The array was filled with '#', so this zero must have been written by the call, for short
    // and empty ids too.
    EXPECT_EQ(id[kDeviceIdCapacity - 1], u'\0');
  }
}

// The defaults 201 to 203 differ from the markers of the physical devices, so a virtual device
// chosen by mistake shows in Select's result. The text ends with a newline, which lets further
// devices be appended to it.
constexpr std::string_view kVirtualDevices = R"(
device
friendly Corvane Virtual Camera Driver
display @device:sw:{v}\{1}
property VideoProcAmp_Brightness min 0 max 255 default 201
device
friendly Tarsi-x Virtual Capture
display @device:sw:{v}\{2}
property VideoProcAmp_Brightness min 0 max 255 default 202
device
friendly Corvane Webcam Sharing Manager
display @device:sw:{v}\{3}
property VideoProcAmp_Brightness min 0 max 255 default 203
)";

// The last character of the name makes the path unique: "Camera A" gives pid_000A and #A. The name
// must not be empty, since size() - 1 would wrap and substr would throw.
std::string DisplayOf(const std::string& name) {
  return "@device:pnp:\\\\?\\usb#vid_0001&pid_000" + name.substr(name.size() - 1) +
         "&mi_00#" + name.substr(name.size() - 1) + "#{65e8}\\global";
}

// What ExtractDeviceId should make of DisplayOf(name): the same path without the part before
// `\\?\` and without the class suffix. The two functions must be changed together.
std::u16string IdOf(const std::string& name) {
  return platform::Utf8ToUtf16("\\\\?\\usb#vid_0001&pid_000" + name.substr(name.size() - 1) +
                               "&mi_00#" + name.substr(name.size() - 1));
}

// The marker becomes the Brightness default that Select reads back, so it must lie in 0 to 255 and
// differ from 0, which Select uses for no filter. Without the display line the device's display
// name cannot be read.
std::string PhysicalDevice(const std::string& name, int marker, bool withDisplay = true) {
  std::string text = "device\nfriendly " + name + "\n";
  if (withDisplay) text += "display " + DisplayOf(name) + "\n";
  text += "property VideoProcAmp_Brightness min 0 max 255 default " + std::to_string(marker) + "\n";
  return text;
}

class SelectionTest : public testing::Test {
 protected:
  // Swaps the backend only; the published record, m_filter and m_deviceId stay as the last step
  // left them, and several tests build on that.
  void Devices(const std::string& text) {
    sim::SimDescription description;
    std::string error;
    ASSERT_TRUE(sim::ParseSimDescription(text, description, &error)) << error;
    m_backend = std::make_unique<sim::SimCameraBackend>(std::move(description), nullptr, "");
    // Selection finds nothing on a backend that is not running, as the last test shows.
    m_backend->Start();
  }
  void Publish(const std::u16string& display, std::uint32_t active = 1,
               std::optional<std::uint32_t> nameBytes = std::nullopt) {
    m_platform.sharedMemory.SetMapping(kMappingName, Record(display, active, nameBytes));
  }
  void Publish(const std::string& display) { Publish(platform::Utf8ToUtf16(display)); }
  // The Brightness default marks which device the filter belongs to; 0 for none.
  int Select() {
    // The filter comes back twice, as the result and through m_filter, and both must be the same
    // object, or both null.
    RefPtr<IBaseFilter> result =
        SelectCaptureDevice(*m_backend, m_platform.Services(), m_filter, m_deviceId, kDeviceIdCapacity);
    EXPECT_EQ(result, m_filter);
    if (!result) return 0;
    RefPtr<IAMVideoProcAmp> procAmp = result->QueryVideoProcAmp();
    std::int32_t value = 0, flags = 0;
    EXPECT_EQ(procAmp->Get(VideoProcAmp_Brightness, value, flags), StatusOk);
    return value;
  }
  std::u16string DeviceId() const {
    return std::u16string(platform::BufferText(m_deviceId, kDeviceIdCapacity));
  }

  platform::fake::FakePlatform m_platform;
  std::unique_ptr<sim::SimCameraBackend> m_backend;
  RefPtr<IBaseFilter> m_filter;
  char16_t m_deviceId[kDeviceIdCapacity] = {};
};

TEST_F(SelectionTest, WithoutARecordTheFirstPhysicalDeviceIsChosen) {
  Devices(std::string(kVirtualDevices) + PhysicalDevice("Camera A", 1) + PhysicalDevice("Camera B", 2));
  EXPECT_EQ(Select(), 1);
  EXPECT_EQ(DeviceId(), IdOf("Camera A"));
  EXPECT_EQ(m_platform.debug.Lines(), std::vector<std::u16string>{u"Could not Open Mapping File"});
}

struct PublishedCase {
  const char* what;
  std::u16string published;
  std::uint32_t active;
  std::optional<std::uint32_t> nameBytes;
  int chosen;
  std::string chosenName;
};

// The scan stops at the physical device whose display name equals the published one. Without a
// match it runs to the end and the last device stays chosen: with upperA published, neither A nor
// B is equal, so B is the result. An ignored record leaves nothing to compare, and the first
// physical device wins.
TEST_F(SelectionTest, PublishedNameDecidesAmongPhysicalDevices) {
  const std::u16string a = platform::Utf8ToUtf16(DisplayOf("Camera A"));
  const std::u16string b = platform::Utf8ToUtf16(DisplayOf("Camera B"));
  // B's name, a zero and padding: the text read back is B's name whatever
  // length the record gives, as long as the record is not ignored.
  std::u16string padded = b + u'\0';
  // B's display name has 59 units, so the zero stands at index 59 and the rest is 'x' up to 130
  // units, or 260 bytes. Both lengths used below, 258 and 260, therefore lie inside the name that
  // is present.
  padded.resize(130, u'x');
  std::u16string upperA = a;
  for (char16_t& c : upperA) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  const PublishedCase cases[] = {
      {"B published", b, 1, std::nullopt, 2, "Camera B"},
      {"A published", a, 1, std::nullopt, 1, "Camera A"},
      {"no match: the last physical device", u"@device:pnp:\\\\?\\z#{c}", 1, std::nullopt, 2,
       "Camera B"},
      {"letter case counts", upperA, 1, std::nullopt, 2, "Camera B"},
      {"inactive record", b, 0, std::nullopt, 1, "Camera A"},
      {"zero length", b, 1, 0, 1, "Camera A"},
      {"258 bytes", padded, 1, 258, 2, "Camera B"},
      {"260 bytes: ignored", padded, 1, 260, 1, "Camera A"},
  };
  for (const PublishedCase& c : cases) {
    SCOPED_TRACE(c.what);
    Devices(std::string(kVirtualDevices) + PhysicalDevice("Camera A", 1) +
            PhysicalDevice("Camera B", 2));
    Publish(c.published, c.active, c.nameBytes);
    EXPECT_EQ(Select(), c.chosen);
    EXPECT_EQ(DeviceId(), IdOf(c.chosenName));
  }
}

TEST_F(SelectionTest, OnlyVirtualDevicesOrNoneGiveNoFilter) {
  for (const std::string& devices : {std::string(kVirtualDevices), std::string()}) {
    Devices(devices);
    // Dropped so that an empty m_filter after the call does not depend on the round before. The
    // device id was empty from the start and must stay so: a skipped virtual device does not leave
    // its id behind.
    m_filter = RefPtr<IBaseFilter>();
    EXPECT_EQ(Select(), 0);
    EXPECT_FALSE(m_filter);
    EXPECT_EQ(DeviceId(), u"");
  }
}

// The first name differs from a virtual one in letter case alone, which is enough to count as
// physical, so it is taken before Camera Two.
TEST_F(SelectionTest, VirtualNamesMatchExactly) {
  Devices(
      "device\nfriendly corvane virtual camera driver\ndisplay @x\\\\?\\one#{c}\n"
      "property VideoProcAmp_Brightness min 0 max 9 default 7\n"
      "device\nfriendly Camera Two\ndisplay @x\\\\?\\two#{c}\n"
      "property VideoProcAmp_Brightness min 0 max 9 default 8\n");
  EXPECT_EQ(Select(), 7);
  EXPECT_EQ(DeviceId(), u"\\\\?\\one");
}

// The unnamed device would give 5 if it were taken. The result has B's id, so neither of the
// skipped devices decides it.
TEST_F(SelectionTest, UnnamedOrUnbindableDevicesArePassedOver) {
  Devices(std::string(kVirtualDevices) +
          "device\ndisplay @x\\\\?\\unnamed#{c}\nproperty VideoProcAmp_Brightness max 9 default 5\n" +
          "device\nfriendly Broken\nfail bind\ndisplay @x\\\\?\\broken#{c}\n" +
          PhysicalDevice("Camera B", 2));
  EXPECT_EQ(Select(), 2);
  EXPECT_EQ(DeviceId(), IdOf("Camera B"));
}

TEST_F(SelectionTest, UnreadableDisplayNameKeepsTheFlagAndTheDeviceId) {
  // No comparison has failed yet, so the device is taken with the old id.
  Devices(PhysicalDevice("Camera A", 1, false) + PhysicalDevice("Camera B", 2));
  Publish(DisplayOf("Camera B"));
  platform::CopyText(m_deviceId, kDeviceIdCapacity, u"\\\\?\\earlier");
  EXPECT_EQ(Select(), 1);
  EXPECT_EQ(DeviceId(), u"\\\\?\\earlier");

  // After a failed comparison the flag stays false: the scan goes on and
  // the unreadable device leaves the id of the device before it.
  Devices(PhysicalDevice("Camera A", 1) + PhysicalDevice("Camera C", 3, false));
  // The record still publishes B. Camera A is compared and fails, which stores A's id; Camera C
  // has no name to compare, becomes the current filter and is the last one, so C is returned with
  // A's id.
  EXPECT_EQ(Select(), 3);
  EXPECT_EQ(DeviceId(), IdOf("Camera A"));
}

TEST_F(SelectionTest, EarlierFilterIsClearedAndAStoppedBackendGivesNone) {
  Devices(PhysicalDevice("Camera A", 1));
  EXPECT_EQ(Select(), 1);
  m_backend->Stop();
  // m_filter still holds Camera A from the first call, so the null below shows that the selection
  // clears it even when it finds nothing.
  EXPECT_EQ(Select(), 0);
  EXPECT_FALSE(m_filter);
}

}  // namespace
}  // namespace camera
