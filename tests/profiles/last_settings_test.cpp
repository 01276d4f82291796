/*
 * Checks how the latest control values of each camera are kept in one small text file.
 * LastSettings holds them in memory and turns them into bytes and back; UpdateLastSettings reads
 * the file, applies a change and writes the result only if it differs; LastSettingsRecorder
 * gathers changes and writes them from a thread, on Flush or when it is destroyed. WriteSchedule
 * is tried alone, with made-up times. The tests of the file work on a real folder and judge writes
 * by content or by inode number.
 */
#include "profiles/last_settings.h"
#include "profiles/last_settings_recorder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/profiles/profile_test_support.h"

namespace profiles::test {
namespace {

using namespace std::string_literals;

constexpr char16_t kCam[] = u"\\\\?\\usb#vid_046d&pid_0825&mi_00#A1";
// Brackets, the equals sign, the percent sign and the space could all be mistaken for the file's
// own syntax, so this id comes back whole only if the section name is written in a form that
// protects them.
constexpr char16_t kOther[] = u"\\\\?\\usb#vid_1d6b&pid_0102&mi_00#[odd]=%20 serial";

std::string SettingsPath(const DiskEnvironment& env) { return env.ProfileFolder() + "/LastSettings.ini"; }

LastSetting Manual(const char* key, std::int32_t value) { return LastSetting{key, false, value}; }
// The value of an automatic setting is 0 because whole settings are compared; one read from the
// file as "auto" must carry the same 0 to be equal.
LastSetting Automatic(const char* key) { return LastSetting{key, true, 0}; }

TEST(LastSettingsTest, SettingsSurviveTheFileInTheOrderFirstSet) {
  LastSettings settings;
  ASSERT_TRUE(settings.Set(kCam, Manual("brightness", -20)));
  ASSERT_TRUE(settings.Set(kCam, Automatic("whitebalance")));
  ASSERT_TRUE(settings.Set(kCam, Manual("mirror", 1)));
  ASSERT_TRUE(settings.Set(kCam, Manual("brightness", 30)));  // keeps its place
  ASSERT_TRUE(settings.Set(kOther, Manual("power_line_frequency", 2)));
  const std::string bytes = settings.Serialize();

  // Starts as true so that the check fails unless Parse itself clears it.
  bool damaged = true;
  const LastSettings read = LastSettings::Parse(bytes, &damaged);
  EXPECT_FALSE(damaged) << bytes;
  ASSERT_EQ(read.Cameras().size(), 2u) << bytes;
  const CameraLastSettings* cam = read.Camera(kCam);
  ASSERT_NE(cam, nullptr) << bytes;
  // Brightness was set first and again at the end. It shows the new value 30 but still stands
  // before whitebalance and mirror.
  EXPECT_EQ(cam->settings, (std::vector<LastSetting>{Manual("brightness", 30), Automatic("whitebalance"),
                                                     Manual("mirror", 1)}));
  // An identifier with the file's own marks in it, found again, letter case ignored.
  const CameraLastSettings* other = read.Camera(u"\\\\?\\USB#VID_1D6B&PID_0102&MI_00#[ODD]=%20 SERIAL");
  ASSERT_NE(other, nullptr) << bytes;
  EXPECT_EQ(other->settings, std::vector<LastSetting>{Manual("power_line_frequency", 2)});
  // The most recently set camera comes first.
  EXPECT_EQ(read.Cameras().front().camera, std::u16string(kOther));
}

TEST(LastSettingsTest, ALongDeviceIdIsKeyedAsItsProfilesAre) {
  // This id has 73 units, more than a profile record keeps, so it is stored cut to DevVidPidUnits
  // - 1.
  const std::u16string longId = u"\\\\?\\usb#vid_1d6b&pid_0102&mi_00#RIG-0123456789-ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  LastSettings settings;
  ASSERT_TRUE(settings.Set(longId, Manual("gain", 7)));
  const LastSettings read = LastSettings::Parse(settings.Serialize());
  // The lookup is given the full id again, so Camera has to cut its argument the same way Set
  // does; otherwise a long id could be stored but never found.
  ASSERT_NE(read.Camera(longId), nullptr);
  EXPECT_EQ(read.Camera(longId)->camera.size(), DevVidPidUnits - 1);
}

TEST(LastSettingsTest, WhatTheFileCannotCarryIsRefused) {
  LastSettings settings;
  // Set returns false for an empty camera id and for keys that are empty, too long, or hold a
  // capital, a blank or an equals sign, any of which would not read back as the same line.
  EXPECT_FALSE(settings.Set(u"", Manual("brightness", 1)));
  EXPECT_FALSE(settings.Set(kCam, Manual("", 1)));
  EXPECT_FALSE(settings.Set(kCam, Manual("Bright ness", 1)));
  EXPECT_FALSE(settings.Set(kCam, Manual("a=b", 1)));
  EXPECT_FALSE(settings.Set(kCam, Manual(std::string(MaxLastSettingKeyBytes + 1, 'a').c_str(), 1)));
  // A refused setting must not leave its camera behind as an entry without settings.
  EXPECT_TRUE(settings.Cameras().empty());
}

// Hostile or damaged files: what is valid is read, the rest marks the file damaged.
TEST(LastSettingsTest, DamagedFilesAreReadAsFarAsTheyGo) {
  // The last field is the number of settings read for kCam. Blanks around key and value are
  // accepted, as in "gain = auto", but a plus sign is not: of zoom=3x, zoom2=+3 and gain=1 only
  // gain counts. The value -2147483648 still fits 32 bits, 2147483648 does not. The s suffix keeps
  // the bytes after an embedded NUL, which a plain literal would lose when made into a string.
  const struct {
    const char* what;
    std::string file;
    bool damaged;
    std::size_t settingsOfCam;
  } cases[] = {
      {"empty", "", false, 0},
      {"comments only", "# a\n; b\n\n", false, 0},
      {"valid", "[\\\\?\\usb#vid_046d&pid_0825&mi_00#A1]\nbrightness=5\ngain = auto \r\n", false, 2},
      {"a setting before any camera", "brightness=5\n", true, 0},
      {"a line that is no setting", "[\\\\?\\usb#vid_046d&pid_0825&mi_00#A1]\nbrightness\nzoom=3\n", true, 1},
      {"a value that is no number", "[\\\\?\\usb#vid_046d&pid_0825&mi_00#A1]\nzoom=3x\nzoom2=+3\ngain=1\n", true, 1},
      {"a number past 32 bits", "[\\\\?\\usb#vid_046d&pid_0825&mi_00#A1]\nzoom=2147483648\ngain=-2147483648\n", true, 1},
      {"an upper-case key", "[\\\\?\\usb#vid_046d&pid_0825&mi_00#A1]\nZoom=3\n", true, 0},
      {"a section cut off", "[\\\\?\\usb#vid_046d&pid_0825&mi_00#A1\nzoom=3\n", true, 0},
      {"an empty section name", "[]\nzoom=3\n", true, 0},
      {"binary bytes", "[\\\\?\\usb#vid_046d&pid_0825&mi_00#A1]\nzoom=3\n\xff\xfe\x00\x01\n"s, true, 1},
      {"a NUL inside a line", "[\\\\?\\usb#vid_046d&pid_0825&mi_00#A1]\nzo\0om=3\ngain=2\n"s, true, 1},
      {"the same key twice: the last wins", "[\\\\?\\usb#vid_046d&pid_0825&mi_00#A1]\nzoom=3\nzoom=4\n", false, 1},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of what is expected, so a Parse that never sets the flag fails in
    // every row.
    bool damaged = !c.damaged;
    const LastSettings read = LastSettings::Parse(c.file, &damaged);
    EXPECT_EQ(damaged, c.damaged) << c.what;
    const CameraLastSettings* cam = read.Camera(kCam);
    // A camera that was not read at all counts as one with no settings, as when its section line
    // is cut off.
    EXPECT_EQ(cam == nullptr ? 0u : cam->settings.size(), c.settingsOfCam) << c.what;
  }
  // Two sections whose names differ only in letter case are one camera, and the later value
  // replaces the earlier.
  const LastSettings twice =
      LastSettings::Parse("[\\\\?\\usb#vid_046d&pid_0825&mi_00#A1]\nzoom=3\n[\\\\?\\USB#vid_046d&pid_0825&mi_00#a1]\nzoom=4\n");
  ASSERT_NE(twice.Camera(kCam), nullptr);
  EXPECT_EQ(twice.Camera(kCam)->settings, std::vector<LastSetting>{Manual("zoom", 4)});
}

TEST(LastSettingsTest, AHostileFileIsBounded) {
  std::string file;
  // Ten cameras too many, the first with ten keys too many and the others with one key each, so
  // both bounds are passed in one file.
  for (std::size_t camera = 0; camera < MaxLastSettingsCameras + 10; ++camera) {
    file += "[cam" + std::to_string(camera) + "]\n";
    for (std::size_t key = 0; key < (camera == 0 ? MaxLastSettingsPerCamera + 10 : 1); ++key) {
      file += "k" + std::to_string(key) + "=1\n";
    }
  }
  bool damaged = false;
  const LastSettings read = LastSettings::Parse(file, &damaged);
  EXPECT_TRUE(damaged);
  EXPECT_EQ(read.Cameras().size(), MaxLastSettingsCameras);
  ASSERT_NE(read.Camera(u"cam0"), nullptr);
  EXPECT_EQ(read.Camera(u"cam0")->settings.size(), MaxLastSettingsPerCamera);
  // Lines of a camera beyond the bound do not land in the one before it.
  EXPECT_EQ(read.Camera(u"cam63")->settings.size(), 1u);
  // The names cam63 and cam64 stand for the last camera that fits and the first that does not, so
  // they hold only for a bound of 64 and must change with MaxLastSettingsCameras.
  EXPECT_EQ(read.Camera(u"cam64"), nullptr);

  // A new camera beyond the bound pushes out the one set longest ago.
  LastSettings settings = read;
  // The file lists the most recently set camera first, so cam0 counts as the newest and cam63 as
  // the oldest. The newcomer goes to the front and cam63 makes room for it.
  ASSERT_TRUE(settings.Set(u"newcomer", Manual("zoom", 1)));
  EXPECT_EQ(settings.Cameras().size(), MaxLastSettingsCameras);
  EXPECT_NE(settings.Camera(u"newcomer"), nullptr);
  EXPECT_EQ(settings.Camera(u"cam63"), nullptr);
  EXPECT_NE(settings.Camera(u"cam0"), nullptr);
}

TEST(LastSettingsTest, UpdatesWriteOnlyChangesAndKeepOtherCameras) {
  DiskEnvironment env;
  // An update that changes nothing succeeds even with no file there, and does not create one.
  ASSERT_TRUE(UpdateLastSettings(env.Services(), [](LastSettings&) {}));
  EXPECT_FALSE(Exists(SettingsPath(env))) << "nothing to keep, nothing written";

  ASSERT_TRUE(UpdateLastSettings(env.Services(), [](LastSettings& s) { s.Set(kCam, Manual("zoom", 3)); }));
  ASSERT_TRUE(UpdateLastSettings(env.Services(), [](LastSettings& s) { s.Set(kOther, Automatic("focus")); }));
  // A newly written file put in place of this one would have another inode number, so equal
  // numbers before and after show that it was left alone.
  struct stat before {};
  ASSERT_EQ(::stat(SettingsPath(env).c_str(), &before), 0);
  ASSERT_TRUE(UpdateLastSettings(env.Services(), [](LastSettings& s) { s.Set(kOther, Automatic("focus")); }));
  struct stat after {};
  ASSERT_EQ(::stat(SettingsPath(env).c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "the same bytes are not written again";

  const LastSettings read = ReadLastSettings(env.Services());
  ASSERT_NE(read.Camera(kCam), nullptr);
  EXPECT_EQ(read.Camera(kCam)->settings, std::vector<LastSetting>{Manual("zoom", 3)});
  ASSERT_NE(read.Camera(kOther), nullptr);
  // Nothing else may remain in the folder after three updates, such as a temporary file.
  EXPECT_EQ(env.OtherFiles(), (std::vector<std::string>{"LastSettings.ini"}));
}

TEST(LastSettingsTest, ADamagedFileIsKeptAsideBeforeItIsReplaced) {
  DiskEnvironment env;
  env.WriteProfileFile("");
  // The hex escape ends before the g, which is no hex digit, so the last line starts with the byte
  // 1 followed by the word.
  const std::string damaged = "[\\\\?\\usb#vid_046d&pid_0825&mi_00#A1]\nzoom=3\n\x01garbage\n";
  WriteFile(SettingsPath(env), damaged);
  const LastSettings read = ReadLastSettings(env.Services());
  ASSERT_NE(read.Camera(kCam), nullptr) << "what could be read is used";

  ASSERT_TRUE(UpdateLastSettings(env.Services(), [](LastSettings& s) { s.Set(kCam, Manual("gain", 1)); }));
  const std::vector<std::string> files = env.OtherFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], "LastSettings.ini");
  // What follows "damaged-" is not fixed, so only the start of the name is compared; rfind with
  // position 0 matches there or nowhere.
  EXPECT_EQ(files[1].rfind("LastSettings.ini.damaged-", 0), 0u) << files[1];
  EXPECT_EQ(ReadFile(env.ProfileFolder() + "/" + files[1]), damaged);
  const LastSettings now = ReadLastSettings(env.Services());
  // The readable part of the damaged file is carried over: zoom=3 comes from it and gain=1 from
  // this update.
  EXPECT_EQ(now.Camera(kCam)->settings, (std::vector<LastSetting>{Manual("zoom", 3), Manual("gain", 1)}));

  // An oversized file is not read at all, and kept too.
  WriteFile(SettingsPath(env), std::string(MaxLastSettingsBytes + 1, '#'));
  // One byte past the bound. The content is a plain comment line that would parse without damage,
  // so the size alone makes the file count as unusable.
  EXPECT_TRUE(ReadLastSettings(env.Services()).Cameras().empty());
  ASSERT_TRUE(UpdateLastSettings(env.Services(), [](LastSettings& s) { s.Set(kCam, Manual("gain", 2)); }));
  // The settings file and two files kept aside: the second must not take the place of the first.
  EXPECT_EQ(env.OtherFiles().size(), 3u);
}

}  // namespace
}  // namespace profiles::test

namespace profiles::test {
namespace {

// Changes at the given times; writes are made as soon as they are due.
// Returns the times of the writes.
std::vector<std::uint64_t> Simulate(const std::vector<std::uint64_t>& changes, std::uint64_t interval) {
  WriteSchedule schedule(interval);
  std::vector<std::uint64_t> writes;
  // Makes each write that has fallen due by the given time. The due time is asked for again after
  // every Written, which has to clear it or move it on, or the loop would not end.
  const auto writeUntil = [&](std::uint64_t until) {
    while (schedule.Due() && *schedule.Due() <= until) {
      writes.push_back(*schedule.Due());
      schedule.Written(*schedule.Due());
    }
  };
  // The first call makes the writes that fell due before this change arrived; the second makes the
  // one that the change itself causes at once.
  for (const std::uint64_t at : changes) {
    writeUntil(at);
    schedule.Changed(at);
    writeUntil(at);
  }
  // With the largest 64-bit time as the limit, whatever is still pending is written before the
  // times are returned.
  writeUntil(~std::uint64_t{0});
  return writes;
}

TEST(WriteScheduleTest, ADragWritesAtMostOncePerIntervalAndItsLastValueLast) {
  std::vector<std::uint64_t> drag;  // ten seconds at 60 changes a second
  // Steps of 16 ms give 626 changes, the last at exactly 15000.
  for (std::uint64_t t = 5000; t <= 15000; t += 16) drag.push_back(t);
  const std::vector<std::uint64_t> writes = Simulate(drag, 1000);
  // Once a second: at most 11 times within the ten seconds, and once more
  // after them for the last value.
  EXPECT_LE(writes.size(), 12u);
  EXPECT_EQ(writes.front(), 5000u) << "the first change is written at once";
  for (std::size_t i = 1; i < writes.size(); ++i) EXPECT_GE(writes[i] - writes[i - 1], 1000u);
  EXPECT_GE(writes.back(), drag.back()) << "the last value is written";
  // Writes fall at 5000, 6000 and so on up to 15000, eleven in all. The change made at 15000 comes
  // after that write and waits for the twelfth, at 16000.
  EXPECT_LE(writes.back(), drag.back() + 1000);
}

TEST(WriteScheduleTest, NothingChangedNothingWritten) {
  EXPECT_TRUE(Simulate({}, 1000).empty());
  EXPECT_EQ(Simulate({100}, 1000), std::vector<std::uint64_t>{100});
  EXPECT_EQ(Simulate({100, 5000}, 1000), (std::vector<std::uint64_t>{100, 5000}));
  // The change at 300 comes within 1000 of the write at 100, so it waits until 1100, and the one
  // at 400 goes with it. In the row above, 5000 is far enough from 100 to be written at once.
  EXPECT_EQ(Simulate({100, 300, 400}, 1000), (std::vector<std::uint64_t>{100, 1100}));
}

TEST(LastSettingsRecorderTest, WhatIsRecordedReachesTheFileOnceTheDragEnds) {
  DiskEnvironment env;
  platform::Platform services = env.Services();
  services.clock = nullptr;  // the recorder's thread runs on real time
  LastSettingsRecorder::Counters counters;
  {
    // An interval longer than the test: the drag is written once at its
    // start and its last value when the recorder stops.
    LastSettingsRecorder recorder(services, 600000);
    // Values 0 to 1000 are 1001 records, and the one for the other camera makes 1002.
    for (std::int32_t value = 0; value <= 1000; ++value) recorder.Record(kCam, Manual("brightness", value));
    recorder.Record(kOther, Automatic("whitebalance"));
    // Taken while the recorder still exists, so the write made when it stops is not in these
    // counts.
    counters = recorder.GetCounters();
  }
  EXPECT_EQ(counters.recorded, 1002u);
  EXPECT_LE(counters.writes, 1u) << "only the first change may have been written before the end";
  const LastSettings read = ReadLastSettings(env.Services());
  ASSERT_NE(read.Camera(kCam), nullptr);
  // Of all the recorded values only the newest one per key is kept, so the file ends with 1000.
  EXPECT_EQ(read.Camera(kCam)->settings, std::vector<LastSetting>{Manual("brightness", 1000)});
  ASSERT_NE(read.Camera(kOther), nullptr);
}

TEST(LastSettingsRecorderTest, FlushWritesAtOnceAndRepeatsWriteNothing) {
  DiskEnvironment env;
  platform::Platform services = env.Services();
  services.clock = nullptr;
  LastSettingsRecorder recorder(services, 600000);
  // With nothing pending Flush has nothing to fail at and returns true.
  EXPECT_TRUE(recorder.Flush());
  EXPECT_FALSE(Exists(SettingsPath(env))) << "nothing recorded, nothing written";
  recorder.Record(kCam, {Manual("zoom", 4), Manual("mirror", 1)});
  ASSERT_TRUE(recorder.Flush());
  // The file is read directly after Flush returns, so Flush must not return before the write is
  // done.
  EXPECT_EQ(ReadLastSettings(env.Services()).Camera(kCam)->settings,
            (std::vector<LastSetting>{Manual("zoom", 4), Manual("mirror", 1)}));
  struct stat before {};
  ASSERT_EQ(::stat(SettingsPath(env).c_str(), &before), 0);
  recorder.Record(kCam, Manual("zoom", 4));
  ASSERT_TRUE(recorder.Flush());
  struct stat after {};
  ASSERT_EQ(::stat(SettingsPath(env).c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "the same settings again leave the file as it is";
}

TEST(LastSettingsRecorderTest, AFileThatCannotBeWrittenKeepsWhatIsPending) {
  DiskEnvironment env;
  // Something that is not a folder stands where the product folder goes.
  std::filesystem::create_directories(env.ConfigHome() + "/Corvane/VIveduza Property");
  // A plain file stands under the name of the folder, so neither the folder nor a file inside it
  // can be made.
  WriteFile(env.ProfileFolder(), "in the way");
  platform::Platform services = env.Services();
  services.clock = nullptr;
  LastSettingsRecorder recorder(services, 600000);
  recorder.Record(kCam, Manual("gain", 9));
  EXPECT_FALSE(recorder.Flush());
  // At least one, not exactly one, because the recorder's thread may have tried and failed before
  // Flush did.
  EXPECT_GE(recorder.GetCounters().failures, 1u);
  ASSERT_EQ(::unlink(env.ProfileFolder().c_str()), 0);
  recorder.Record(kCam, Manual("zoom", 2));
  ASSERT_TRUE(recorder.Flush());
  // Gain was recorded before the failed write and zoom after it. Both arrive, in that order, so a
  // failed Flush gives nothing up.
  EXPECT_EQ(ReadLastSettings(env.Services()).Camera(kCam)->settings,
            (std::vector<LastSetting>{Manual("gain", 9), Manual("zoom", 2)}));
}

}  // namespace
}  // namespace profiles::test
