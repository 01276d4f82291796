// One save, one delete and one load on profile files of 5, 100 and 1,000
// records, beside the floor every operation pays: reading the file and
// replacing it atomically with the same bytes.
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/file_read.h"
#include "platform/linux/linux_folder_service.h"
#include "platform/text.h"
#include "profiles/profile_attribute_table.h"
#include "profiles/profile_store.h"
#include "platform/atomic_file.h"
#include "profiles/profile_element_map.h"

namespace {

using profiles::CameraProfile;
using profiles::ProfileStore;

// A callback for nftw. ::remove deletes both files and empty folders, so one call covers each
// entry, provided a folder's contents come before the folder itself. A nonzero result ends the
// walk and leaves the remaining entries in place.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// The camera number sets the device path, the index sets the name, and the seed sets only the
// values. Record(1, 99, 5) gives pid_081, "Profile 99", values 5, 6, 7 and so on, and auto flags
// 0, 1, 0, 1. Save and delete rely on this to name a record the fixture wrote while passing other
// values.
CameraProfile Record(int camera, int index, std::int32_t seed) {
  CameraProfile profile;
  profiles::SetDevVidPid(profile, platform::Utf8ToUtf16("\\\\?\\usb#vid_046d&pid_08" + std::to_string(camera) +
                                                        "&mi_00#serial" + std::to_string(camera)));
  profiles::SetProfileName(profile, platform::Utf8ToUtf16("Profile " + std::to_string(index)));
  for (std::size_t row = 0; row < profiles::ProfilePropertyCount; ++row) {
    profile.values[row] = seed + static_cast<std::int32_t>(row);
    profile.autoFlags[row] = static_cast<std::int32_t>(row % 2);
  }
  return profile;
}

// A profile folder below a private temporary folder, holding a file of
// `records` records written the way the program writes it.
class StoreFixture {
 public:
  explicit StoreFixture(int records) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/profile-bench-XXXXXX";
    // mkdtemp replaces the X's in the string's own buffer, so pattern holds the real folder name
    // only after this call.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    m_temp = pattern;
    // The lambda answers for one variable and reports every other as unset, which keeps the user's
    // own settings folder out of the benchmark. It copies the path, so m_temp must be set first.
    m_folders = std::make_unique<platform::LinuxFolderService>(
        [config = m_temp + "/config"](const char* name) -> std::optional<std::string> {
          if (std::string_view(name) == "XDG_CONFIG_HOME") return config;
          return std::nullopt;
        });
    m_fake.version.SetVersionStrings(m_fake.process.ModuleFileName(),
                                     {{u"ProductName", u"VIveduza Property"}, {u"ProductVersion", u"1.0.0.1"}});
    m_services = m_fake.Services();
    m_services.folders = m_folders.get();
    // Written out by hand, so it must stay in step with the configuration folder and product
    // strings set above.
    m_path = m_temp + "/config/Corvane/VIveduza Property/1.0/WebCamSetting.xml";

    // The store creates the folders and an empty file; the records are then
    // added in memory and written once.
    profiles::ProfileList none;
    if (!ProfileStore(m_services).LoadAllProfiles(none)) std::abort();
    profiles::xml::XmlFileDocument document(profiles::ProfileRootName);
    document.SetPath(platform::Utf8ToUtf16(m_path));
    if (!document.OpenFile()) std::abort();
    // Seven cameras take turns: record 99 belongs to camera 99 % 7 = 1. The benchmarks repeat this
    // formula to find the last record, so change both together.
    for (int i = 0; i < records; ++i) {
      profiles::ProfileElementMap map;
      map.SetDocument(&document);
      profiles::FillProfileCells(Record(i % 7, i, i), map.Cells());
      if (profiles::xml::Failed(document.AppendElement(document.Root(), map))) std::abort();
    }
    if (!document.Commit()) std::abort();
    // Read back after the commit, so that Restore returns the exact bytes the document writer
    // produced.
    std::vector<char> bytes;
    if (platform::ReadWholeFile(m_path, profiles::xml::XmlDocument::MaxFileBytes, bytes) !=
        platform::FileReadOutcome::Read) {
      std::abort();
    }
    m_original.assign(bytes.begin(), bytes.end());
  }
  // FTW_DEPTH visits contents before their folder, as RemoveEntry needs, and FTW_PHYS keeps the
  // walk from following symbolic links out of the temporary folder.
  ~StoreFixture() { ::nftw(m_temp.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

  const platform::Platform& Services() const { return m_services; }
  const std::string& Path() const { return m_path; }
  // Puts the original file back, without the cost of an atomic write.
  void Restore() const {
    std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
    out.write(m_original.data(), static_cast<std::streamsize>(m_original.size()));
  }
  // The size at construction, whatever a benchmark has since done to the file.
  std::size_t FileBytes() const { return m_original.size(); }

 private:
  std::string m_temp;
  platform::fake::FakePlatform m_fake;
  // Owns the service that m_services.folders points to. Declared before m_services, so it is
  // destroyed after it.
  std::unique_ptr<platform::LinuxFolderService> m_folders;
  platform::Platform m_services;
  std::string m_path;
  std::string m_original;
};

void SetCounters(benchmark::State& state, const StoreFixture& fixture) {
  state.counters["file_kB"] = static_cast<double>(fixture.FileBytes()) / 1024.0;
}

void BM_Floor_ReadAndReplace(benchmark::State& state) {
  StoreFixture fixture(static_cast<int>(state.range(0)));
  std::vector<char> bytes;
  for (auto _ : state) {
    if (platform::ReadWholeFile(fixture.Path(), profiles::xml::XmlDocument::MaxFileBytes, bytes) !=
        platform::FileReadOutcome::Read) {
      state.SkipWithError("read failed");
    }
    if (platform::ReplaceFileAtomically(fixture.Path(), std::string_view(bytes.data(), bytes.size())) !=
        platform::FileError::None) {
      state.SkipWithError("write failed");
    }
  }
  SetCounters(state, fixture);
}

// Replaces the last record of one camera: the whole file is searched.
void BM_SaveProfile(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  StoreFixture fixture(records);
  std::int32_t seed = 0;
  for (auto _ : state) {
    const int last = records - 1;
    // The seed grows before each save, so no save carries the same values as the one before it.
    if (!ProfileStore(fixture.Services()).SaveProfile(Record(last % 7, last, ++seed))) state.SkipWithError("save failed");
  }
  SetCounters(state, fixture);
}

void BM_DeleteProfile(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  StoreFixture fixture(records);
  for (auto _ : state) {
    const int last = records - 1;
    if (!ProfileStore(fixture.Services()).DeleteProfile(Record(last % 7, last, 0))) state.SkipWithError("delete failed");
    // The next pass needs the deleted record back. Restoring happens with the clock stopped, so
    // only the deletion is measured.
    state.PauseTiming();
    fixture.Restore();
    state.ResumeTiming();
  }
  SetCounters(state, fixture);
}

void BM_LoadAllProfiles(benchmark::State& state) {
  StoreFixture fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new list for each pass means every load starts from empty; creating and freeing it is part
    // of the measured time.
    profiles::ProfileList list;
    if (!ProfileStore(fixture.Services()).LoadAllProfiles(list)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(list.data());
  }
  SetCounters(state, fixture);
}

// Arg is the number of records in the fixture. Real time is used because processor time would
// leave out waiting for the disk.
BENCHMARK(BM_Floor_ReadAndReplace)->Arg(5)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveProfile)->Arg(5)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeleteProfile)->Arg(5)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadAllProfiles)->Arg(5)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
