// The profile file as outside input: any bytes must read without crashing,
// and what the store writes back must read the same on the next load, the
// records and the other controls' settings inside them. A text is turned
// away for its depth only when its document nests deeper than the file's
// shape.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "profiles/profile_store.h"

namespace {

// How deeply the document's elements nest, walked without recursion.
std::size_t Depth(profiles::xml::XmlDocument& document) {
  profiles::xml::XmlNode top;
  if (profiles::xml::Failed(document.GetDocumentNode(top))) return 0;
  std::size_t depth = 0;
  std::size_t deepest = 0;
  profiles::xml::XmlNode node = top.FirstChild();
  while (node) {
    if (node.IsElement()) deepest = std::max(deepest, ++depth);
    if (node.IsElement() && node.FirstChild()) {
      node = node.FirstChild();
      continue;
    }
    if (node.IsElement()) --depth;
    while (node != top && !node.NextSibling()) {
      node = node.Parent();
      if (node != top) --depth;
    }
    if (node == top) break;
    node = node.NextSibling();
  }
  return deepest;
}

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
  if (first.Document().LastLoadOutcome() == profiles::xml::LoadOutcome::Damaged) {
    profiles::xml::XmlDocument unbounded;
    if (profiles::xml::Succeeded(unbounded.Create()) && profiles::xml::Succeeded(unbounded.LoadBytes(data, size)) &&
        Depth(unbounded) <= profiles::ProfileFileDepth) {
      std::abort();
    }
  }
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
