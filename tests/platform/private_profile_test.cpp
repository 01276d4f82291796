/*
 * Pins down how an integer is read from INI-style text, first from a bare value and then from a
 * whole text searched by section and key. The larger groups are tables of input and expected
 * number, run through one loop that prints the failing input. Where an entry must be found, the
 * default passed in differs from the right answer, so an entry that is wrongly missed shows up as
 * that default.
 */
#include "platform/private_profile.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(ProfileIntFromValue, ReadsLikeTheClassicIntegerRead) {
  struct Case {
    std::u16string value;
    int expected;
  };
  // Reading stops at the first character that cannot continue a decimal number, so "0x10" gives 0.
  // Larger values are taken modulo 2^32: 4294967297 is 2^32 + 1 and gives 1.
  const Case cases[] = {
      {u"0", 0},         {u"1", 1},          {u"42", 42},       {u"-7", -7},
      {u"+9", 9},        {u"  12", 12},      {u"3abc", 3},      {u"12 ; note", 12},
      {u"abc", 0},       {u"-", 0},          {u"0x10", 0},      {u"1.5", 1},
      {u"2147483647", 2147483647},           {u"4294967295", -1},  // wraps at 32 bits
      {u"4294967297", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProfileIntFromValue(c.value), c.expected)
        << std::string(c.value.begin(), c.value.end());
  }
}

TEST(GetProfileIntFromText, FindsTheFirstKeyOfTheSectionIgnoringCase) {
  const std::string text =
      "; settings\n"
      "[Other]\n"
      "SetByConnect=5\n"
      "[language]\n"
      "setbyconnect = 1\n"
      "SetByConnect=2\n"
      "[Language]\n"
      "SetByConnect=3\n";
  // The first matching section holds the key twice and a later one holds it again, so 1 rules out
  // "last entry wins" (2) and "last section wins" (3).
  EXPECT_EQ(GetProfileIntFromText(text, u"Language", u"SetByConnect", 0), 1);
  EXPECT_EQ(GetProfileIntFromText(text, u"OTHER", u"SETBYCONNECT", 0), 5);
  EXPECT_EQ(GetProfileIntFromText(text, u"Language", u"Missing", 77), 77);
  EXPECT_EQ(GetProfileIntFromText(text, u"Missing", u"SetByConnect", 77), 77);
  EXPECT_EQ(GetProfileIntFromText("", u"Language", u"SetByConnect", -3), -3);
}

TEST(GetProfileIntFromText, ValuesFollowTheClassicFormat) {
  struct Case {
    const char* line;
    int expected;
  };
  const Case cases[] = {
      {"SetByConnect=\n", 9},           // empty: the default
      {"SetByConnect=   \n", 9},
      {"SetByConnect=\"4\"\n", 4},      // one pair of quotes is removed
      {"SetByConnect='4'\n", 4},
      {"SetByConnect=1 ; on\n", 1},     // no comments after a value
      {"  SetByConnect=6\n", 6},        // an indented line is still an entry
      {"SetByConnect=7\r\n", 7},
      {"#SetByConnect=1\nSetByConnect=8\n", 8},  // '#' does not start a comment
      {";SetByConnect=1\n", 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetProfileIntFromText(std::string("[Language]\n") + c.line, u"Language",
                                    u"SetByConnect", 9),
              c.expected)
        << c.line;
  }
}

TEST(GetProfileIntFromText, LongLinesAndGarbageDoNotMakeEntries) {
  // A parser that splits long lines would read the tail as an entry.
  const std::string longComment =
      "[Language]\n; " + std::string(5000, 'x') + " SetByConnect=1\n";
  EXPECT_EQ(GetProfileIntFromText(longComment, u"Language", u"SetByConnect", 0), 0);
  const std::string longValue = "[Language]\nSetByConnect=" + std::string(3000, '0') + "12\n";
  EXPECT_EQ(GetProfileIntFromText(longValue, u"Language", u"SetByConnect", 0), 12);

  std::string garbage = "[Language\n=\n[]\n\xFF\xFE\x01\x02=\x80\n[Language]\nSetByConnect=4\n";
  // The length is explicit because the literal starts with a NUL, which would otherwise end it at
  // once.
  garbage += std::string("\0\0=1\n", 5);
  EXPECT_EQ(GetProfileIntFromText(garbage, u"Language", u"SetByConnect", 0), 4);

  // One byte over the limit refuses the whole text, even though the valid entry stands at its
  // start.
  const std::string tooLong(kMaxProfileTextBytes + 1, ' ');
  EXPECT_EQ(GetProfileIntFromText("[Language]\nSetByConnect=1\n" + tooLong, u"Language",
                                  u"SetByConnect", 5),
            5);
}

TEST(FindProfileString, KeepsNonAsciiText) {
  EXPECT_EQ(FindProfileString("[Sprache]\nName = \"Gr\xC3\xBC\xC3\x9F" "e\"\n", u"SPRACHE", u"name"),
            u"Gr\u00FC\u00DFe");
}

}  // namespace
}  // namespace platform
