/*
 * Checks ReadElfSection on images from MakeElf, whole, damaged, cut short or renumbered, and then
 * LinuxVersionService on files written to disk and on the running test program. Both give an empty
 * result for what they cannot find or will not accept, so the refusals are plain EXPECT_FALSE
 * checks. The damage is written at fixed header positions, which ties these tests to the section
 * order in Sample and to the layout in MakeElf.
 */
#include "platform/linux/elf_section_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/linux/linux_process_service.h"
#include "platform/linux/linux_version_service.h"
#include "platform/text.h"
#include "platform/version_block.h"
#include "tests/platform/elf_test_image.h"

namespace platform {
namespace {

using testing::ElfImage;
using testing::MakeElf;

const std::vector<std::uint8_t> kPayload{1, 2, 3, 4, 5, 6, 7};

// The headers come out as 0 null, 1 .text, 2 .viveduza.version, 3 .data and 4 the name table. The
// damage cases patch headers 2 and 4 by number, so a section added or moved here shifts what they
// hit.
ElfImage Sample(bool wide = true, bool bigEndian = false) {
  return MakeElf(wide, bigEndian,
                 {{".text", {0x90, 0x90}}, {".viveduza.version", kPayload}, {".data", {9}}});
}

TEST(ReadElfSection, FindsTheSectionInEveryClassAndByteOrder) {
  for (bool wide : {false, true}) {
    for (bool bigEndian : {false, true}) {
      const ElfImage image = Sample(wide, bigEndian);
      EXPECT_EQ(ReadElfSection(image.bytes, ".viveduza.version", 1024), kPayload)
          << wide << bigEndian;
      EXPECT_EQ(ReadElfSection(image.bytes, ".data", 1024), std::vector<std::uint8_t>{9});
      // Names must match whole: neither the beginning of a section's name nor a longer name that
      // starts with it may find the section.
      EXPECT_FALSE(ReadElfSection(image.bytes, ".viveduza", 1024));
      EXPECT_FALSE(ReadElfSection(image.bytes, ".viveduza.version.old", 1024));
    }
  }
}

TEST(ReadElfSection, RefusesDamagedOrHostileFiles) {
  struct Case {
    const char* what;
    void (*damage)(ElfImage&);
  };
  // The literal positions 0x28, 0x3A, 0x3C and 0x3E are fields of the 64-bit file header, so these
  // cases hold only for the wide image that Sample makes by default.
  const Case cases[] = {
      {"bad magic", [](ElfImage& i) { i.bytes[1] = 'X'; }},
      {"unknown class", [](ElfImage& i) { i.bytes[4] = 3; }},
      {"unknown byte order", [](ElfImage& i) { i.bytes[5] = 0; }},
      {"section past the end",
       [](ElfImage& i) { i.Put(i.Header(2) + i.OffsetField(), i.bytes.size() - 3, i.Width()); }},
      {"section size wraps",
       [](ElfImage& i) { i.Put(i.Header(2) + i.SizeField(), ~std::uint64_t{0}, i.Width()); }},
      {"section holds no bits", [](ElfImage& i) { i.Put(i.Header(2) + 4, 8, 4); }},
      {"empty section", [](ElfImage& i) { i.Put(i.Header(2) + i.SizeField(), 0, i.Width()); }},
      {"name table index out of range", [](ElfImage& i) { i.Put(0x3E, 200, 2); }},
      {"header entries too small", [](ElfImage& i) { i.Put(0x3A, 16, 2); }},
      {"more headers than the file holds", [](ElfImage& i) { i.Put(0x3C, 0xFFF0, 2); }},
      {"table past the end", [](ElfImage& i) { i.Put(0x28, i.bytes.size() + 8, 8); }},
      {"name table past the end",
       [](ElfImage& i) { i.Put(i.Header(4) + i.SizeField(), 1 << 30, i.Width()); }},
      {"name offset past the name table", [](ElfImage& i) { i.Put(i.Header(2), 100000, 4); }},
  };
  for (const Case& c : cases) {
    // A new image for each case keeps one damage from hiding the effect of the next.
    ElfImage image = Sample();
    c.damage(image);
    EXPECT_FALSE(ReadElfSection(image.bytes, ".viveduza.version", 1024)) << c.what;
  }
  // With a limit of 6 bytes the 7-byte section is refused, not shortened to fit.
  EXPECT_FALSE(ReadElfSection(Sample().bytes, ".viveduza.version", kPayload.size() - 1));
}

// Tries each length from 0 to one byte short of the full file. A cut may be refused or still read,
// but what is read must be the full payload, never part of it.
TEST(ReadElfSection, EveryCutOfAFileIsHandled) {
  const ElfImage image = Sample(false, true);
  for (std::size_t size = 0; size < image.bytes.size(); ++size) {
    const std::span<const std::uint8_t> cut(image.bytes.data(), size);
    const auto found = ReadElfSection(cut, ".viveduza.version", 1024);
    if (found) {
      EXPECT_EQ(*found, kPayload);
    }
  }
}

TEST(ReadElfSection, ReadsExtendedSectionNumbering) {
  // Files with very many sections keep the count and the name-table index in
  // the first section header.
  ElfImage image = Sample();
  // Five counts the null section, the three from Sample and the name table.
  image.Put(image.Header(0) + image.SizeField(), 5, 8);
  image.Put(image.Header(0) + 40, 4, 4);  // sh_link of section 0
  // A count of 0 and an index of 0xFFFF tell the reader to take the real values from section 0.
  // Both replace what MakeElf wrote, so the payload can be found only through the extended
  // numbering.
  image.Put(0x3C, 0, 2);
  image.Put(0x3E, 0xFFFF, 2);
  EXPECT_EQ(ReadElfSection(image.bytes, ".viveduza.version", 1024), kPayload);
}

class LinuxVersionServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps two test programs running at the same time out of each
    // other's folder, which TearDown removes whole.
    m_folder = std::filesystem::temp_directory_path() /
               ("viveduza-version-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  std::u16string Write(const char* name, const std::vector<std::uint8_t>& bytes) {
    const auto path = m_folder / name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the path is handed to the service.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return Utf8ToUtf16(path.string());
  }

  std::filesystem::path m_folder;
  LinuxVersionService m_service;
};

// Reads the test program's own file, so the expected strings must change together with the version
// data it is built with. The key 040904b0 is the translation pair 0x0409 and 0x04B0 written as
// eight hex digits.
TEST_F(LinuxVersionServiceTest, ReadsTheBlockThisProgramWasBuiltWith) {
  const std::u16string self = LinuxProcessService().ModuleFileName();
  const auto block = m_service.ReadVersionBlock(self);
  ASSERT_TRUE(block);
  const auto translations = QueryVersionTranslations(*block);
  ASSERT_EQ(translations.size(), 1u);
  EXPECT_EQ(translations[0], (VersionTranslation{0x0409, 0x04B0}));
  EXPECT_EQ(QueryVersionString(*block, u"\\StringFileInfo\\040904b0\\ProductName"),
            u"Platform Tests");
  EXPECT_EQ(QueryVersionString(*block, u"\\StringFileInfo\\040904b0\\FileVersion"), u"2.1.0.7");
  EXPECT_EQ(QueryVersionString(*block, u"\\StringFileInfo\\040904b0\\ProductVersion"),
            u"2.1.0.7");
}

TEST_F(LinuxVersionServiceTest, FilesWithoutABlockHaveNone) {
  const std::string text = "#!/bin/sh\necho not a program file\n";
  EXPECT_FALSE(m_service.ReadVersionBlock(Write("script", {text.begin(), text.end()})));
  EXPECT_FALSE(m_service.ReadVersionBlock(Write("empty", {})));
  EXPECT_FALSE(m_service.ReadVersionBlock(
      Write("other.elf", MakeElf(true, false, {{".text", {1, 2}}}).bytes)));
  EXPECT_FALSE(m_service.ReadVersionBlock(Utf8ToUtf16(m_folder.string())));  // a folder
  EXPECT_FALSE(m_service.ReadVersionBlock(Utf8ToUtf16((m_folder / "missing").string())));
  EXPECT_FALSE(m_service.ReadVersionBlock(u""));
  // The one file that is accepted goes through the same Write helper, which shows that the
  // refusals above come from the contents or the path and not from the helper.
  EXPECT_EQ(m_service.ReadVersionBlock(Write("ok.elf", Sample().bytes)), kPayload);
}

}  // namespace
}  // namespace platform
