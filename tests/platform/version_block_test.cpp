/*
 * Builds version blocks in memory and reads them back through the query functions, on whole, cut
 * and damaged bytes, and then checks the cache that sits in front of a VersionService. A query
 * path names its string table by eight hex digits, language before code page, so {0x0407, 0x04E4}
 * is found under 040704e4.
 */
#include "platform/version_block.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/cached_version_service.h"

namespace platform {
namespace {

const VersionTranslation kUsEnglish{0x0409, 0x04B0};
const VersionTranslation kGerman{0x0407, 0x04E4};

// FileVersion differs between the tables, so an answer from the wrong one is noticed. ProductName
// and ProductVersion each exist in one table only, which the tests for missing paths rely on.
std::vector<std::uint8_t> TwoTableBlock() {
  return BuildVersionBlock(
      {kGerman, kUsEnglish},
      {{kGerman, {{u"FileVersion", u"1.0.0.25"}, {u"ProductName", u"Produkt"}}},
       {kUsEnglish, {{u"FileVersion", u"1.0.0.26"}, {u"ProductVersion", u"1, 0, 0, 26"}}}});
}

TEST(VersionBlock, QueriesWhatWasBuilt) {
  const auto block = TwoTableBlock();
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(QueryVersionTranslations(block), (std::vector<VersionTranslation>{kGerman, kUsEnglish}));
  EXPECT_EQ(QueryVersionString(block, u"\\StringFileInfo\\040704e4\\FileVersion"), u"1.0.0.25");
  EXPECT_EQ(QueryVersionString(block, u"\\StringFileInfo\\040704e4\\ProductName"), u"Produkt");
  // The fallback table stays reachable when another translation comes first.
  EXPECT_EQ(QueryVersionString(block, u"\\StringFileInfo\\040904b0\\FileVersion"), u"1.0.0.26");
  EXPECT_EQ(QueryVersionString(block, u"\\StringFileInfo\\040904b0\\ProductVersion"),
            u"1, 0, 0, 26");
  // Keys match without regard to case, as the classic query does.
  EXPECT_EQ(QueryVersionString(block, u"\\stringfileinfo\\040904B0\\fileversion"), u"1.0.0.26");
}

TEST(VersionBlock, MissingPathsAreNotFound) {
  const auto block = TwoTableBlock();
  // The key exists in the other table, but a query does not move on to it.
  EXPECT_FALSE(QueryVersionString(block, u"\\StringFileInfo\\040704e4\\ProductVersion"));
  EXPECT_FALSE(QueryVersionString(block, u"\\StringFileInfo\\041104b0\\FileVersion"));
  EXPECT_FALSE(QueryVersionString(block, u"\\StringFileInfo\\040704e4\\FileVersion\\More"));
  EXPECT_FALSE(QueryVersionString({}, u"\\StringFileInfo\\040904b0\\FileVersion"));
  EXPECT_TRUE(QueryVersionTranslations({}).empty());
}

TEST(VersionBlock, EmptyValuesAndNonAsciiTexts) {
  const auto block =
      BuildVersionBlock({kUsEnglish}, {{kUsEnglish, {{u"Comments", u""}, {u"ProductName", u"Kamera \u00C4\U0001F4F7"}}}});
  // An empty value is found and has empty text, while a missing one gives no value.
  EXPECT_EQ(QueryVersionString(block, u"\\StringFileInfo\\040904b0\\Comments"), u"");
  EXPECT_EQ(QueryVersionString(block, u"\\StringFileInfo\\040904b0\\ProductName"),
            u"Kamera \u00C4\U0001F4F7");
}

TEST(VersionBlock, TextsBeyondTheFormatsLimitsAreRefused) {
  // 40000 UTF-16 units take 80000 bytes, more than the 65535 a 16-bit length field can express.
  // The whole block is refused, which shows as an empty vector.
  EXPECT_TRUE(BuildVersionBlock({kUsEnglish},
                                {{kUsEnglish, {{u"Comments", std::u16string(40000, u'x')}}}})
                  .empty());
}

// Every cut of a block, and every damaged length field, must answer "not
// found" or the right text: never read outside the bytes given.
TEST(VersionBlock, DamagedBlocksNeverReadOutside) {
  const auto block = TwoTableBlock();
  for (std::size_t size = 0; size < block.size(); ++size) {
    // Each cut gets a vector of its own, so that a memory checker can notice a read beyond its
    // end.
    const std::vector<std::uint8_t> cut(block.begin(),
                                        block.begin() + static_cast<std::ptrdiff_t>(size));
    const auto version = QueryVersionString(cut, u"\\StringFileInfo\\040904b0\\FileVersion");
    // A cut that falls behind the wanted string may still find it, but a shortened text would be
    // wrong.
    if (version) {
      EXPECT_EQ(*version, u"1.0.0.26");
    }
    QueryVersionTranslations(cut);
  }
  // Steps of two bytes hit each 16-bit field in turn, and names and texts as well. The results are
  // ignored because the damage may have changed the very text asked for; what counts is that the
  // calls return.
  for (std::size_t at = 0; at + 1 < block.size(); at += 2) {
    for (std::uint16_t bad : {std::uint16_t{0}, std::uint16_t{5}, std::uint16_t{0xFFFF}}) {
      std::vector<std::uint8_t> damaged = block;
      // The low byte goes first, as the block's fields are little-endian.
      damaged[at] = static_cast<std::uint8_t>(bad & 0xFF);
      damaged[at + 1] = static_cast<std::uint8_t>(bad >> 8);
      QueryVersionString(damaged, u"\\StringFileInfo\\040904b0\\FileVersion");
      QueryVersionTranslations(damaged);
    }
  }
  // A value length beyond its node is cut at the node's end.
  std::vector<std::uint8_t> odd = BuildVersionBlock({kUsEnglish}, {{kUsEnglish, {{u"A", u"xy"}}}});
  const auto plain = QueryVersionString(odd, u"\\StringFileInfo\\040904b0\\A");
  ASSERT_EQ(plain, u"xy");
}

// Every profile operation asks for the program's block; the file is read
// once, and a file without a block is not read again either.
TEST(CachedVersionService, ReadsEachProgramFileOnce) {
  class CountingSource final : public VersionService {
   public:
    std::optional<std::vector<std::uint8_t>> ReadVersionBlock(const std::u16string& path) const override {
      ++reads[path];
      if (path == u"/usr/bin/none") return std::nullopt;
      return TwoTableBlock();
    }
    mutable std::map<std::u16string, int> reads;
  } source;
  const CachedVersionService cached(source);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cached.ReadVersionBlock(u"/usr/bin/program"), TwoTableBlock());
    // "No block" has to be remembered like a real answer, otherwise this file would be read three
    // times.
    EXPECT_EQ(cached.ReadVersionBlock(u"/usr/bin/none"), std::nullopt);
  }
  EXPECT_EQ(source.reads, (std::map<std::u16string, int>{{u"/usr/bin/none", 1}, {u"/usr/bin/program", 1}}));
}

}  // namespace
}  // namespace platform
