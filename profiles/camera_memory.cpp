/*
 * Turns INI text into sections of keys and values and back, and makes each change as a locked
 * read, change and replace of the whole file. Sections and keys are found by a scan that ignores
 * letter case, and device ids go through CameraKey first, so storing and finding agree on the cut
 * form. ReadCameraMemory takes no lock and reports the file's condition; UpdateCameraMemory reads
 * again under the lock, hands the memory to the caller's function and writes only after comparing
 * the new text with the old.
 */
#include "profiles/camera_memory.h"

#include <algorithm>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "platform/text.h"
#include "profiles/camera_profile.h"
#include "profiles/ini_text.h"
#include "profiles/product_folder.h"

namespace profiles {
namespace {

// Each line starts with '#', so Parse skips it. Serialize puts this text first, and comments added
// by hand are not kept in the memory: they are gone after the next write.
constexpr char kHeader[] =
    "# VIveduza Property: the camera chosen, the profile each camera last had,\n"
    "# and whether it is applied again when the camera connects. Written by the\n"
    "# program; OnConnect in [Restore] may be set to 0 by hand.\n";

std::u16string CameraKey(std::u16string_view deviceId) { return std::u16string(ToDevVidPid(deviceId)); }

}  // namespace

CameraMemory CameraMemory::Parse(std::string_view bytes, bool* damaged) {
  CameraMemory memory;
  // A file the program cannot read as its own text (binary bytes, another
  // program's file put in its place) is damaged as a whole; an editor's
  // byte-order mark is no damage.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const bool binary = !platform::IsWellFormedUtf8(bytes) ||
                      std::any_of(bytes.begin(), bytes.end(), [](char c) {
                        // Where char is signed, the bytes of non-ASCII letters are negative and
                        // would count as below 0x20; the cast keeps them as text.
                        const auto unit = static_cast<unsigned char>(c);
                        return (unit < 0x20 && c != '\t' && c != '\r' && c != '\n') || unit == 0x7F;
                      });
  // Lines of the program's own form are kept from a file with others.
  bool bad = binary;
  // Points into m_sections, where push_back may move the elements, so it is set anew after each
  // one. The Set call below finds this section already there and adds none, which keeps the
  // pointer valid.
  Section* current = nullptr;
  while (!binary && !bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    // Without a final line break `end` is npos and substr takes the rest, so the last line still
    // counts. Trimming also removes the '\r' of CRLF files.
    const std::string_view line = TrimIniText(bytes.substr(0, end));
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos) {
        bad = true;
        continue;
      }
      // The first ']' closes the name, because EncodeIniText writes one inside a name as %5D. Text
      // after it is ignored and is no damage.
      const std::u16string name = DecodeIniText(TrimIniText(line.substr(1, close - 1)));
      auto found = std::find_if(memory.m_sections.begin(), memory.m_sections.end(),
                                [&](const Section& s) { return platform::EqualsNoCase(s.name, name); });
      // A section that appears twice, such as [Restore] and later [restore], is merged into the
      // first and keeps the first spelling.
      if (found == memory.m_sections.end()) {
        memory.m_sections.push_back(Section{name, {}});
        current = &memory.m_sections.back();
      } else {
        current = &*found;
      }
      continue;
    }
    const std::size_t equals = line.find('=');
    // The split comes before decoding, so a %3D in a key does not end it. Only the first '='
    // splits: "A=b=c" gives the key "A" and the value "b=c".
    const std::u16string key =
        equals == std::string_view::npos ? std::u16string() : DecodeIniText(TrimIniText(line.substr(0, equals)));
    // A line that is none of the file's own, or an entry before any section.
    if (key.empty() || current == nullptr) {
      bad = true;
      continue;
    }
    // `equals` is a real position here, since a line without '=' has left the key empty and been
    // skipped. A repeated key overwrites the earlier value, so the last one wins.
    memory.Set(current->name, key, DecodeIniText(TrimIniText(line.substr(equals + 1))));
  }
  if (damaged != nullptr) *damaged = bad;
  return memory;
}

std::string CameraMemory::Serialize() const {
  std::string out = kHeader;
  for (const Section& section : m_sections) {
    // A section emptied by Remove stays in m_sections but leaves no heading in the file.
    if (section.entries.empty()) continue;
    out += "\n[" + EncodeIniText(section.name) + "]\n";
    for (const Entry& entry : section.entries) {
      out += EncodeIniText(entry.key) + "=" + EncodeIniText(entry.value) + "\n";
    }
  }
  return out;
}

// The pointer leads into the memory itself: use it before the next Set or Remove, which may move
// or erase the entry.
const std::u16string* CameraMemory::Find(std::u16string_view section, std::u16string_view key) const {
  for (const Section& s : m_sections) {
    if (!platform::EqualsNoCase(s.name, section)) continue;
    for (const Entry& entry : s.entries) {
      if (platform::EqualsNoCase(entry.key, key)) return &entry.value;
    }
  }
  return nullptr;
}

void CameraMemory::Set(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  auto s = std::find_if(m_sections.begin(), m_sections.end(),
                        [&](const Section& candidate) { return platform::EqualsNoCase(candidate.name, section); });
  if (s == m_sections.end()) {
    m_sections.push_back(Section{std::u16string(section), {}});
    // push_back may have moved the sections, so the iterator is taken again.
    s = m_sections.end() - 1;
  }
  for (Entry& entry : s->entries) {
    if (platform::EqualsNoCase(entry.key, key)) {
      // The key takes the caller's spelling too, though it matched without regard to letter case.
      entry.key = key;
      entry.value = value;
      return;
    }
  }
  s->entries.push_back(Entry{std::u16string(key), std::u16string(value)});
}

bool CameraMemory::Remove(std::u16string_view section, std::u16string_view key) {
  for (Section& s : m_sections) {
    if (!platform::EqualsNoCase(s.name, section)) continue;
    const auto entry = std::find_if(s.entries.begin(), s.entries.end(),
                                    [&](const Entry& e) { return platform::EqualsNoCase(e.key, key); });
    if (entry == s.entries.end()) return false;
    s.entries.erase(entry);
    return true;
  }
  return false;
}

namespace {

// Only these four words switch off. A missing entry, an empty value or another word such as "2"
// leaves the setting on.
bool SaysOff(const std::u16string* value) {
  if (value == nullptr) return false;
  for (const std::u16string_view off : {u"0", u"off", u"no", u"false"}) {
    if (platform::EqualsNoCase(*value, off)) return true;
  }
  return false;
}

}  // namespace

bool CameraMemory::RestoreOnConnect() const { return !SaysOff(Find(RestoreSection, RestoreOnConnectKey)); }

void CameraMemory::SetRestoreOnConnect(bool on) { Set(RestoreSection, RestoreOnConnectKey, on ? u"1" : u"0"); }

bool CameraMemory::KeepOn() const { return !SaysOff(Find(RestoreSection, RestoreKeepKey)); }

void CameraMemory::SetKeepOn(bool on) { Set(RestoreSection, RestoreKeepKey, on ? u"1" : u"0"); }

std::u16string CameraMemory::LastProfile(std::u16string_view deviceId) const {
  const std::u16string* name = Find(LastProfileSection, CameraKey(deviceId));
  return name != nullptr ? *name : std::u16string();
}

void CameraMemory::SetLastProfile(std::u16string_view deviceId, std::u16string_view name) {
  // An empty id would be written as "=name", a line Parse counts as damage, and an empty name
  // would read back as no profile at all.
  if (ToDevVidPid(deviceId).empty() || name.empty()) return;
  Set(LastProfileSection, CameraKey(deviceId), ToProfileName(name));
}

// The name is cut as SetLastProfile cut it, so a long one still matches. If the camera has since
// been given another profile, that entry stays and the result is false.
bool CameraMemory::ForgetLastProfile(std::u16string_view deviceId, std::u16string_view name) {
  const std::u16string* stored = Find(LastProfileSection, CameraKey(deviceId));
  if (stored == nullptr || !platform::EqualsNoCase(*stored, ToProfileName(name))) return false;
  return Remove(LastProfileSection, CameraKey(deviceId));
}

bool GetCameraMemoryPath(const platform::Platform& platform, std::string& path) {
  char16_t buffer[MaxPathUnits] = {};
  if (!GetProductDataFolder(platform, buffer)) return false;
  const std::u16string_view folder = platform::BufferText(buffer, MaxPathUnits);
  // Never a file name relative to wherever the program was started.
  if (folder.empty() || folder.front() != PathSeparator) return false;
  path = platform::Utf16ToUtf8(folder);
  // The folder may come with or without a final slash: "/a/b" and "/a/b/" both give
  // "/a/b/Cameras.ini". back() needs the check for an empty folder above.
  if (path.back() != '/') path.push_back('/');
  path += platform::Utf16ToUtf8(CameraMemoryFileName);
  return true;
}

namespace {

// Read and Missing are both sound to a reader, but a writer treats them differently, so they stay
// apart here.
enum class MemoryFile { Read, Missing, Damaged, NotAFile, Unreadable };

MemoryFile ReadMemoryFile(const std::string& path, CameraMemory& memory, std::string& bytes) {
  std::vector<char> raw;
  const platform::FileReadOutcome outcome = platform::ReadWholeFile(path, MaxCameraMemoryBytes, raw);
  bytes.assign(raw.begin(), raw.end());
  bool damaged = false;
  // Damaged can come with two kinds of memory: what Parse kept of a file that was read, or an
  // empty one when the read itself reported damage.
  memory = outcome == platform::FileReadOutcome::Read ? CameraMemory::Parse(bytes, &damaged) : CameraMemory();
  switch (outcome) {
    case platform::FileReadOutcome::Read: return damaged ? MemoryFile::Damaged : MemoryFile::Read;
    case platform::FileReadOutcome::Missing: return MemoryFile::Missing;
    case platform::FileReadOutcome::Unreadable: return MemoryFile::Unreadable;
    case platform::FileReadOutcome::NotAFile: return MemoryFile::NotAFile;
    case platform::FileReadOutcome::Damaged: break;
  }
  return MemoryFile::Damaged;
}

}  // namespace

CameraMemory ReadCameraMemory(const platform::Platform& platform, FileCondition* condition) {
  CameraMemory memory;
  std::string path;
  std::string bytes;
  // Stays Missing when no path can be worked out, so the caller then gets an empty memory and a
  // Sound condition.
  MemoryFile state = MemoryFile::Missing;
  if (GetCameraMemoryPath(platform, path)) state = ReadMemoryFile(path, memory, bytes);
  if (condition != nullptr) {
    switch (state) {
      case MemoryFile::Read:
      case MemoryFile::Missing: *condition = FileCondition::Sound; break;
      case MemoryFile::Damaged: *condition = FileCondition::Damaged; break;
      case MemoryFile::NotAFile: *condition = FileCondition::NotAFile; break;
      case MemoryFile::Unreadable: *condition = FileCondition::NotReadable; break;
    }
  }
  return memory;
}

bool UpdateCameraMemory(const platform::Platform& platform,
                        const std::function<void(CameraMemory&)>& change,
                        const platform::LockWait& wait, FileFailure* failure) {
  const auto fail = [failure](FileFailure why) {
    if (failure != nullptr) *failure = why;
    return false;
  };
  if (failure != nullptr) *failure = {};
  std::string path;
  if (!GetCameraMemoryPath(platform, path)) return fail({StoreFailure::FolderNotWritable, {}});
  // Held until the function returns, so the read, the change and the replacement all happen under
  // one lock.
  const platform::FileLock lock(path, wait);
  CameraMemory memory;
  std::string before;
  if (!lock.IsHeld()) {
    FileFailure why = FailureOfLock(lock);
    // A folder that cannot be written may be one that cannot be read either.
    if (why.failure == StoreFailure::FolderNotWritable && ReadMemoryFile(path, memory, before) == MemoryFile::Unreadable) {
      why.failure = StoreFailure::NotReadable;
    }
    return fail(why);
  }
  const MemoryFile state = ReadMemoryFile(path, memory, before);
  // Runs at most once, and not at all when the path or the lock could not be had.
  change(memory);
  const std::string after = memory.Serialize();
  // `before` holds the raw bytes, so a file with other spacing, comments or a byte-order mark is
  // rewritten in the program's form even if `change` did nothing.
  if (state == MemoryFile::Read && after == before) return true;
  // No file is created for a change that stored nothing, such as forgetting a profile that was
  // never remembered.
  if (state == MemoryFile::Missing && memory.Sections().empty()) return true;
  const platform::FileError written = platform::ReplaceFileAtomically(path, after, [&path, state] {
    // A file that is not the program's own, or that could not be read, is
    // kept aside, never silently replaced.
    return state == MemoryFile::Read || state == MemoryFile::Missing ? platform::FileError::None
                                                                      : platform::KeepFileAside(path);
  });
  if (written == platform::FileError::None) return true;
  const StoreFailure why = StoreFailureFromFileError(written);
  // A false result must not carry None as its reason, so an error without a match is reported as
  // Other.
  return fail({why == StoreFailure::None ? StoreFailure::Other : why, {}});
}

}  // namespace profiles
