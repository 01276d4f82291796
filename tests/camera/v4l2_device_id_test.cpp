// Device ids of V4L2 cameras: stable across replugs, distinct for twins,
// never longer than a profile can hold.
#include "camera/v4l2/v4l2_device_id.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "camera/device_selection.h"
#include "camera/v4l2/fake_v4l2_driver.h"
#include "camera/v4l2/v4l2_backend.h"
#include "platform/text.h"

namespace camera::v4l2 {
namespace {

using fake::FakeNode;
using fake::FakeUsbDevice;
using fake::FakeV4l2Driver;

// Fixes vendor, product and interface so that a case varies only what the id hangs on, the serial
// and the port. The default port 1-2 shows up in an expected id when the serial could not be used.
UsbIdentity Usb(std::string serial, std::string port = "1-2") {
  return UsbIdentity{"046d", "0825", "00", std::move(serial), std::move(port)};
}

// Both kinds of id share one form and differ in the last field alone, so a camera whose serial is
// rejected still gets a well-formed id, tied to its port.
TEST(V4l2DeviceId, UsbIdUsesTheSerialOrElseThePort) {
  struct Case {
    UsbIdentity identity;
    std::string expected;
  };
  // The last row swaps every separator for one underscore: in S#{1}&2\3 the pairs #{ and }& give
  // two underscores each and the backslash one, hence S__1__2_3. A serial with a control character
  // is dropped as a whole instead, and the port stands in.
  const Case cases[] = {
      {Usb("A1B2C3D4"), "\\\\?\\usb#vid_046d&pid_0825&mi_00#A1B2C3D4"},
      {Usb(""), "\\\\?\\usb#vid_046d&pid_0825&mi_00#1-2"},
      // Serials that every unit of a model shares, or that are not text.
      {Usb("0000000000", "3-1.4"), "\\\\?\\usb#vid_046d&pid_0825&mi_00#3-1.4"},
      {Usb("   ", "3-1.4"), "\\\\?\\usb#vid_046d&pid_0825&mi_00#3-1.4"},
      {Usb("AB\x01" "CD", "2-1"), "\\\\?\\usb#vid_046d&pid_0825&mi_00#2-1"},
      // Separators and the class marker cannot appear inside the id.
      {Usb("S#{1}&2\\3"), "\\\\?\\usb#vid_046d&pid_0825&mi_00#S__1__2_3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeUsbDeviceId(c.identity), c.expected) << c.identity.serial;
  }
}

TEST(V4l2DeviceId, LongIdsAreHashedToAStableFortyNineUnitsAtMost) {
  // The fixed part of the id takes 32 units, so 40 more make 72, well over the limit. The two
  // serials differ only in their last character: cutting the text at 49 units would make them
  // equal, which is what the EXPECT_NE below guards against.
  const std::string serialA(40, 'A');
  std::string serialB = serialA;
  serialB.back() = 'B';
  const std::string idA = MakeUsbDeviceId(Usb(serialA));
  const std::string idB = MakeUsbDeviceId(Usb(serialB));
  EXPECT_LE(idA.size(), kMaxDeviceIdUnits);
  EXPECT_LE(idB.size(), kMaxDeviceIdUnits);
  EXPECT_NE(idA, idB);
  EXPECT_EQ(idA, MakeUsbDeviceId(Usb(serialA)));
  // Shortening must leave the vendor, product and interface part readable; only what follows the
  // last separator may change.
  EXPECT_EQ(idA.rfind("\\\\?\\usb#vid_046d&pid_0825&mi_00#", 0), 0U) << idA;
  // Exactly at the limit nothing is hashed.
  const std::string fits = std::string("SN") + std::string(kMaxDeviceIdUnits - 34, '7');
  // The sum is 32 units of fixed part, 2 for SN and 15 sevens, which is 49. One unit too strict a
  // comparison would hash this serial and fail here.
  EXPECT_EQ(MakeUsbDeviceId(Usb(fits)), "\\\\?\\usb#vid_046d&pid_0825&mi_00#" + fits);
  const std::string deepPort = "12-1.2.3.4.5.6.7.8.9";
  EXPECT_LE(MakeUsbDeviceId(Usb("", deepPort)).size(), kMaxDeviceIdUnits);
}

// The bus text is split into a bus name, lowercased, and the rest, with the driver's name between
// them. A USB text is split at its dash, the others at the first colon, so later colons and dashes
// stay in the id.
TEST(V4l2DeviceId, NonUsbDevicesUseTheBusText) {
  EXPECT_EQ(MakeBusDeviceId("platform:vivid-000", "vivid", "video0"),
            "\\\\?\\platform#vivid#vivid-000");
  EXPECT_EQ(MakeBusDeviceId("PCI:0000:05:00.0", "saa7134", "video3"),
            "\\\\?\\pci#saa7134#0000:05:00.0");
  EXPECT_EQ(MakeBusDeviceId("usb-0000:00:14.0-2", "uvcvideo", "video0"),
            "\\\\?\\usb#uvcvideo#0000:00:14.0-2");
  EXPECT_EQ(MakeBusDeviceId("", "vivid", "video7"), "\\\\?\\v4l2#vivid#video7");
  // A dash alone does not make a bus name: with no known bus in front, the whole text is kept
  // under v4l2. Only an empty text brings in the node name.
  EXPECT_EQ(MakeBusDeviceId("0-1", "odd", "video7"), "\\\\?\\v4l2#odd#0-1");
  EXPECT_LE(MakeBusDeviceId("platform:" + std::string(60, 'x'), "vivid", "video0").size(),
            kMaxDeviceIdUnits);
}

// Enumerates the scripted driver and returns each device's DeviceId.
std::vector<std::u16string> EnumeratedIds(const std::shared_ptr<FakeV4l2Driver>& driver) {
  // Each call builds a new backend over the same driver, so ids that match between two calls come
  // from the devices and not from anything a backend remembered.
  V4l2CameraBackend backend(driver);
  backend.Start();
  RefPtr<ICreateDevEnum> create;
  EXPECT_EQ(backend.CreateDeviceEnumerator(create), StatusOk);
  RefPtr<IEnumMoniker> list;
  std::vector<std::u16string> ids;
  // Any other status gives an empty list without a failure of its own; the callers notice by
  // comparing the result.
  if (create->CreateClassEnumerator(DeviceCategory::VideoInput, list, 0) != StatusOk) return ids;
  RefPtr<IMoniker> device;
  while (list->Next(device) == StatusOk) {
    std::u16string display;
    EXPECT_EQ(device->GetDisplayName(display), StatusOk);
    // The id is read through a buffer of fixed capacity, so the tests see what is left of it after
    // that step and not just the display name.
    char16_t id[kDeviceIdCapacity];
    ExtractDeviceId(display, id, kDeviceIdCapacity);
    ids.emplace_back(platform::BufferText(id, kDeviceIdCapacity));
  }
  return ids;
}

// The USB device is added first because the node has to carry the sysfs path that AddUsbDevice
// returns. Every camera gets the same card name, so that name cannot be what tells two of them
// apart.
void PlugCamera(FakeV4l2Driver& driver, const std::string& node, const FakeUsbDevice& usb) {
  FakeNode capture;
  capture.name = node;
  capture.card = "USB 2.0 Camera";
  capture.busInfo = "usb-0000:00:14.0-" + usb.devicePath;
  capture.sysfsDevice = driver.AddUsbDevice(usb);
  driver.AddNode(capture);
}

TEST(V4l2DeviceId, TwinCamerasDifferAndKeepTheirIdsAcrossReplugs) {
  auto driver = std::make_shared<FakeV4l2Driver>();
  // These two have no serial and differ only in the port, 1-2 against 1-3. The last field is the
  // interface number, which is why withSerial, with 2, ends up with mi_02.
  FakeUsbDevice left{"1b3f", "2247", "", "1", "2", 0};
  FakeUsbDevice right{"1b3f", "2247", "", "1", "3", 0};
  FakeUsbDevice withSerial{"046d", "0825", "8A2F31C0", "2", "1.4", 2};
  PlugCamera(*driver, "video0", left);
  PlugCamera(*driver, "video2", right);
  PlugCamera(*driver, "video4", withSerial);
  const std::vector<std::u16string> first = EnumeratedIds(driver);
  ASSERT_EQ(first.size(), 3U);
  EXPECT_EQ(std::set<std::u16string>(first.begin(), first.end()).size(), 3U);
  for (const std::u16string& id : first) EXPECT_LE(id.size(), kMaxDeviceIdUnits);
  EXPECT_EQ(first[2], u"\\\\?\\usb#vid_046d&pid_0825&mi_02#8A2F31C0");

  // Unplugged and plugged back in the other order: new node numbers, same
  // ids; the camera with a serial keeps its id on another port too.
  driver->Unplug("video0");
  driver->Unplug("video2");
  driver->Unplug("video4");
  // Moves this camera from port 2-1.4 to 3-2. An id that used the port in spite of the serial
  // would change here.
  withSerial.busNumber = "3";
  withSerial.devicePath = "2";
  PlugCamera(*driver, "video1", withSerial);
  PlugCamera(*driver, "video3", right);
  PlugCamera(*driver, "video5", left);
  const std::vector<std::u16string> second = EnumeratedIds(driver);
  // The list follows the node names: video1 is now the camera with the serial, video3 the right
  // one and video5 the left one, so the first list comes back reversed.
  EXPECT_EQ(second, (std::vector<std::u16string>{first[2], first[1], first[0]}));
}

// Cheap cameras often share one serial. Present together they never share
// an id: the one on the first port keeps the plain id (and the profiles
// saved for it), the others add their port. Alone, each has the plain id.
TEST(V4l2DeviceId, TwinsWithOneSerialAreToldApartByTheirPorts) {
  const std::string plain = "\\\\?\\usb#vid_046d&pid_0825&mi_00#SN0001";
  struct Case {
    const char* what;
    std::vector<UsbIdentity> present;
    std::vector<std::string> expected;
  };
  // Ports are ordered by number, not as text, so 1-2 comes before 1-10, and a hub's own port 1-3
  // before 1-3.2 behind it. The ids come back in the order the cameras were given, whichever of
  // them gets the plain one.
  const Case cases[] = {
      {"alone", {Usb("SN0001", "1-2")}, {plain}},
      {"twin on a later port", {Usb("SN0001", "1-2"), Usb("SN0001", "1-10")},
       {plain, plain + "&1-10"}},
      {"listed the other way round", {Usb("SN0001", "1-10"), Usb("SN0001", "1-2")},
       {plain + "&1-10", plain}},
      {"three, on a hub and another bus",
       {Usb("SN0001", "2-1"), Usb("SN0001", "1-3.2"), Usb("SN0001", "1-3")},
       {plain + "&2-1", plain + "&1-3.2", plain}},
      {"a different serial is no twin", {Usb("SN0001", "1-2"), Usb("SN0002", "1-1")},
       {plain, "\\\\?\\usb#vid_046d&pid_0825&mi_00#SN0002"}},
      {"cameras without a serial already differ by port", {Usb("", "1-2"), Usb("", "1-3")},
       {"\\\\?\\usb#vid_046d&pid_0825&mi_00#1-2", "\\\\?\\usb#vid_046d&pid_0825&mi_00#1-3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MakeUsbDeviceIds(c.present), c.expected);
  }

  // Twins whose serial fills the id: still distinct, still 49 units at most.
  const std::string longSerial(60, 'Q');
  const std::vector<std::string> longIds =
      MakeUsbDeviceIds({Usb(longSerial + "1", "1-2"), Usb(longSerial + "1", "1-3")});
  EXPECT_NE(longIds[0], longIds[1]);
  // The camera on the first port keeps the very id it has alone, even when that id is a shortened
  // one.
  EXPECT_EQ(longIds[0], MakeUsbDeviceId(Usb(longSerial + "1", "1-2")));
  for (const std::string& id : longIds) EXPECT_LE(id.size(), kMaxDeviceIdUnits);
}

// The camera on the later port, 2-1, is given the lower node number on purpose: if node order
// decided, it would be the one with the plain id.
TEST(V4l2DeviceId, TwinIdsThroughTheBackendFollowThePortNotTheNode) {
  auto driver = std::make_shared<FakeV4l2Driver>();
  FakeUsbDevice first{"1b3f", "2247", "SN0001", "1", "2", 0};
  FakeUsbDevice second{"1b3f", "2247", "SN0001", "2", "1", 0};
  PlugCamera(*driver, "video0", second);
  PlugCamera(*driver, "video2", first);
  const std::u16string plain = u"\\\\?\\usb#vid_1b3f&pid_2247&mi_00#SN0001";
  EXPECT_EQ(EnumeratedIds(driver), (std::vector<std::u16string>{plain + u"&2-1", plain}));
  driver->Unplug("video2");
  // Ids depend on who is present: once its twin is gone, the camera on 2-1 has the plain id, and
  // it gets its port suffix back when the twin returns.
  EXPECT_EQ(EnumeratedIds(driver), (std::vector<std::u16string>{plain}));
  PlugCamera(*driver, "video1", first);
  EXPECT_EQ(EnumeratedIds(driver), (std::vector<std::u16string>{plain + u"&2-1", plain}));
}

TEST(V4l2DeviceId, BrokenSysfsFallsBackToTheBusText) {
  auto driver = std::make_shared<FakeV4l2Driver>();
  FakeNode capture;
  capture.name = "video0";
  capture.card = "USB Camera";
  capture.busInfo = "usb-0000:00:14.0-2";
  // The vendor is not a hexadecimal number, so no USB id can be made from it. The camera must
  // still be listed, under an id made from its bus text.
  capture.sysfsDevice = driver->AddUsbDevice({"zz!!", "2247", "", "1", "2", 0});
  driver->AddNode(capture);
  EXPECT_EQ(EnumeratedIds(driver),
            (std::vector<std::u16string>{u"\\\\?\\usb#uvcvideo#0000:00:14.0-2"}));
}

}  // namespace
}  // namespace camera::v4l2
