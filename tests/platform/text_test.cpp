#include "platform/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace platform {
namespace {

TEST(Utf8ToUtf16, DecodesWellFormedText) {
  EXPECT_EQ(Utf8ToUtf16("Kamera"), u"Kamera");
  EXPECT_EQ(Utf8ToUtf16("\xC3\xA4\xE2\x82\xAC"), u"\u00E4\u20AC");
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x93\xB7"), u"\U0001F4F7");  // outside the BMP: a pair
}

TEST(Utf8ToUtf16, ReplacesEachBrokenSequenceOnce) {
  struct Case {
    const char* bytes;
    std::u16string expected;
  };
  // One U+FFFD stands for the longest beginning of a valid sequence. E2 82 could still have become
  // a character, so it gives one; A0 can never follow ED, so ED A0 80 gives one for each of its
  // three bytes.
  const Case cases[] = {
      {"a\x80" "b", u"a\uFFFDb"},              // stray continuation byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong lead never valid
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"}, // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x82" "x", u"\uFFFDx"},            // cut short: one replacement
      {"\xF0\x9F\x93", u"\uFFFD"},             // cut short at the end
      {"\xFF", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.bytes), c.expected) << c.bytes;
    EXPECT_FALSE(IsWellFormedUtf8(c.bytes)) << c.bytes;
  }
  // A replacement character written as such is text like any other.
  for (const char* text : {"", "plain", "\xEF\xBF\xBD", "\xF0\x9F\x93\xB7 \xD7\x90"}) {
    EXPECT_TRUE(IsWellFormedUtf8(text)) << text;
  }
}

TEST(Utf16ToUtf8, EncodesPairsAndReplacesLoneSurrogates) {
  EXPECT_EQ(Utf16ToUtf8(u"\u00E4\U0001F4F7"), "\xC3\xA4\xF0\x9F\x93\xB7");
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  EXPECT_EQ(Utf16ToUtf8(lone), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(u"Gr\u00FC\u00DFe \u05E9\u05DC\u05D5\u05DD")),
            u"Gr\u00FC\u00DFe \u05E9\u05DC\u05D5\u05DD");
}

TEST(Utf8ToCodePoints, OnePerCharacterWithBrokenSequencesReplaced) {
  EXPECT_EQ(Utf8ToCodePoints("a\xC3\xA4\xF0\x9F\x93\xB7"), U"a\u00E4\U0001F4F7");
  EXPECT_EQ(Utf8ToCodePoints("\xE2\x82" "x\xED\xA0\x80"), U"\uFFFDx\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(Utf8ToCodePoints(""), U"");
}

TEST(CodePointToUtf16, ScalarValuesOnly) {
  EXPECT_EQ(CodePointToUtf16(U'a'), u"a");
  EXPECT_EQ(CodePointToUtf16(0xFFFD), u"\uFFFD");
  EXPECT_EQ(CodePointToUtf16(0x1F4F7), u"\U0001F4F7");
  EXPECT_EQ(CodePointToUtf16(0x10FFFF), u"\U0010FFFF");
  // Surrogates and values above 0x10FFFF give an empty string here, not a replacement character as
  // in the conversions of whole text.
  EXPECT_EQ(CodePointToUtf16(0xD800), u"");
  EXPECT_EQ(CodePointToUtf16(0xDFFF), u"");
  EXPECT_EQ(CodePointToUtf16(0x110000), u"");
}

TEST(Utf8Size, IsTheSizeOfTheUtf8Form) {
  const char16_t lone[] = {u'a', 0xDC00, 0xD800, 0};
  for (const std::u16string_view text :
       {std::u16string_view(u""), std::u16string_view(u"Kamera"),
        std::u16string_view(u"\u00E4\u20AC\U0001F4F7\u05E9"), std::u16string_view(lone)}) {
    // Both functions must treat lone surrogates alike: the last text is 'a' and two lone halves in
    // the wrong order, so 1 + 3 + 3 = 7 bytes.
    EXPECT_EQ(Utf8Size(text), Utf16ToUtf8(text).size());
  }
}

TEST(SplitsPair, OnlyBetweenTheHalvesOfAPair) {
  const char16_t text[] = {u'a', 0xD83D, 0xDCF7, 0xD800, u'b', 0};  // a, pair, lone high, b
  const std::u16string_view view(text);
  // The loop goes one past the end on purpose, since an index outside the text must answer false.
  // Index 4 follows the lone high half and splits nothing.
  for (std::size_t index = 0; index <= view.size() + 1; ++index) {
    EXPECT_EQ(SplitsPair(view, index), index == 2) << index;
  }
}

TEST(CompareNoCase, FoldsCaseBeyondAscii) {
  struct Case {
    std::u16string a;
    std::u16string b;
  };
  // Equal texts may differ in length: "STRASSE" has seven units and its partner six, so comparing
  // lengths first would be wrong.
  const Case equal[] = {
      {u"HD Webcam C270", u"hd webcam c270"},
      {u"\u00C4\u00D6\u00DC", u"\u00E4\u00F6\u00FC"},  // ÄÖÜ, äöü
      {u"\u03A3\u0391\u03A3", u"\u03C3\u03B1\u03C2"},  // ΣΑΣ, σας with final sigma
      {u"STRASSE", u"stra\u00DFe"},                    // ß folds to ss
      {u"\u212A", u"k"},                               // Kelvin sign
      {u"\u0414\u0435\u043D\u044C", u"\u0434\u0415\u041D\u042C"},
      {std::u16string(u"a\0B", 3), std::u16string(u"A\0b", 3)},
  };
  for (const Case& c : equal) {
    EXPECT_EQ(CompareNoCase(c.a, c.b), 0);
    EXPECT_TRUE(EqualsNoCase(c.b, c.a));
  }
  EXPECT_FALSE(EqualsNoCase(u"Profile 1", u"Profile 2"));
  // A NUL is a unit like any other; a comparison that stopped there would call these two equal.
  EXPECT_FALSE(EqualsNoCase(std::u16string(u"a\0b", 3), u"a"));
}

TEST(CompareNoCase, OrdersLikeStrcmpOnFoldedText) {
  // In raw unit order 'B' (0x42) comes before 'a' (0x61), so this holds only if case is folded
  // before ordering.
  EXPECT_LT(CompareNoCase(u"apple", u"BANANA"), 0);
  EXPECT_GT(CompareNoCase(u"Banana", u"apple"), 0);
  EXPECT_LT(CompareNoCase(u"abc", u"ABCD"), 0);
  EXPECT_LT(CompareNoCase(u"", u"a"), 0);
  EXPECT_EQ(CompareNoCase(u"", u""), 0);
}

TEST(FitUnits, NeverSplitsASurrogatePair) {
  const std::u16string text = u"ab\U0001F4F7c";  // a, b, high, low, c
  EXPECT_EQ(FitUnits(text, 10), 5u);
  EXPECT_EQ(FitUnits(text, 5), 5u);
  EXPECT_EQ(FitUnits(text, 4), 4u);
  EXPECT_EQ(FitUnits(text, 3), 2u);  // would end between the pair
  EXPECT_EQ(FitUnits(text, 2), 2u);
  EXPECT_EQ(FitUnits(text, 0), 0u);
  const char16_t loneHigh[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(FitUnits(loneHigh, 2), 2u);  // no pair there to keep whole
}

TEST(CopyText, CutsToCapacityWithTerminator) {
  char16_t buffer[4];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // The capacity includes the terminator, so four units hold three of text.
  EXPECT_EQ(CopyText(buffer, 4, u"abcdef"), 3u);
  EXPECT_EQ(std::u16string(buffer), u"abc");

  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // Three units are free for text, but the pair would need the third and fourth, so the copy ends
  // after "ab".
  EXPECT_EQ(CopyText(buffer, 4, u"ab\U0001F4F7"), 2u);
  EXPECT_EQ(std::u16string(buffer), u"ab");

  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(CopyText(buffer, 0, u"abc"), 0u);
  // With no capacity there is no room even for the terminator, and the filler must survive.
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(CopyText(nullptr, 4, u"abc"), 0u);

  EXPECT_EQ(CopyText(buffer, 1, u"abc"), 0u);
  EXPECT_EQ(buffer[0], u'\0');
}

TEST(BufferText, StopsAtTerminatorOrCapacity) {
  // This array has no terminator, so only the capacity ends the reading.
  const char16_t full[3] = {u'a', u'b', u'c'};
  EXPECT_EQ(BufferText(full, 3), u"abc");
  const char16_t shortText[5] = {u'a', u'b', 0, u'x', 0};
  EXPECT_EQ(BufferText(shortText, 5), u"ab");
  EXPECT_EQ(BufferText(nullptr, 5), u"");
}

}  // namespace
}  // namespace platform
