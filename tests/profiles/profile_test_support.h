// Shared set-up of the profile tests: a private temporary folder standing in
// for the user's configuration folder, real files in it, and the program's
// version block on the fake platform.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/linux/linux_folder_service.h"
#include "profiles/camera_profile.h"
#include "tests/support/scratch_folder.h"

namespace profiles::test {

// The real XDG folder service with XDG_CONFIG_HOME inside a temporary
// folder; everything else from the fake platform, the program carrying
// ProductName "VIveduza Property" and ProductVersion "1.0.0.25".
class DiskEnvironment {
 public:
  DiskEnvironment();

  const platform::Platform& Services() const { return m_services; }
  platform::fake::FakePlatform& Fake() { return m_fake; }

  std::string Scratch() const { return m_temp.Path().string(); }
  std::string ConfigHome() const { return Scratch() + "/config"; }
  std::string ProfileFolder() const { return ConfigHome() + "/Corvane/VIveduza Property/1.0"; }
  std::string ProfilePath() const { return ProfileFolder() + "/WebCamSetting.xml"; }

  // Creates the profile folder and puts `bytes` in the profile file.
  void WriteProfileFile(std::string_view bytes) const;
  std::optional<std::string> ReadProfileFile() const;
  // Names in the profile folder other than the profile file and its lock, sorted.
  std::vector<std::string> OtherFiles() const;

 private:
  test_support::ScratchFolder m_temp;
  platform::fake::FakePlatform m_fake;
  platform::LinuxFolderService m_folders;
  platform::Platform m_services;
};

// Runs `check` in a child process as an ordinary user, so that file modes
// count: as nobody (with `tree` given to nobody first) when the test runs
// as root, else as the user the test runs as. True when it returned true.
bool AsOrdinaryUser(const std::string& tree, const std::function<bool()>& check);

std::optional<std::string> ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view bytes);
bool Exists(const std::string& path);

// A file's text as UTF-16 little-endian bytes with byte-order mark.
std::string Utf16LeFile(std::u16string_view text);
// The text of UTF-16 little-endian bytes after a byte-order mark.
std::u16string DecodeUtf16LeFile(std::string_view bytes);

// A record whose every number derives from `seed`, so records differ.
CameraProfile MakeProfile(std::u16string_view camera, std::u16string_view name, std::int32_t seed);

// A record element with all 37 attributes, as the program writes them.
std::string RecordElement(std::string_view camera, std::string_view name, std::int32_t seed);

}  // namespace profiles::test

namespace profiles::test {

// Every field of a record, for comparisons that show what differs.
std::string Describe(const CameraProfile& profile);
std::string DescribeAll(const std::vector<CameraProfile>& profiles);

}  // namespace profiles::test
