// The profile file as outside input: any bytes must read without crashing,
// and what the store writes back must read the same on the next load, the
// records and the other controls' settings inside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "profiles/profile_store.h"

namespace {

bool SameRecords(const profiles::ProfileList& a, const profiles::ProfileList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::memcmp(&a[i], &b[i], sizeof(profiles::CameraProfile)) != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Reading from bytes needs no service.
  static const platform::Platform kNoServices;

  profiles::ProfileStore first(kNoServices);
  profiles::ProfileList read;
  std::vector<profiles::ExtraSettings> extras;
  if (!first.ReadProfilesFromBytes(data, size, read, extras)) std::abort();
  if (extras.size() != read.size()) std::abort();
  for (const profiles::ExtraSettings& settings : extras) {
    if (settings.size() > profiles::MaxExtraSettings) std::abort();
  }
  std::string written;
  if (profiles::xml::Failed(first.Document().SaveToBytes(written))) std::abort();

  // Writing may normalise what the reader skips (encoding, layout, line
  // ends in stray text), never the records.
  profiles::ProfileStore second(kNoServices);
  profiles::ProfileList reread;
  std::vector<profiles::ExtraSettings> extrasAgain;
  if (!second.ReadProfilesFromBytes(written.data(), written.size(), reread, extrasAgain)) std::abort();
  if (second.Document().LastLoadOutcome() != profiles::xml::LoadOutcome::Parsed) std::abort();
  if (!SameRecords(read, reread) || extras != extrasAgain) std::abort();
  std::string rewritten;
  second.Document().SaveToBytes(rewritten);

  profiles::ProfileStore third(kNoServices);
  profiles::ProfileList again;
  third.ReadProfilesFromBytes(rewritten.data(), rewritten.size(), again);
  if (!SameRecords(reread, again)) std::abort();
  return 0;
}
