/*
 * Checks the XML document class on real files in a scratch folder, the nesting counter on text in
 * memory, and the element map that moves attributes into cells. Document tests go through SetPath,
 * then OpenFile, then the nodes, with Commit where the written file matters. Small helpers turn
 * nodes and cells into plain values, so a failed comparison prints something readable.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "profiles/profile_attribute_table.h"
#include "profiles/profile_element_map.h"
#include "profiles/xml/xml_depth.h"
#include "profiles/xml/xml_file_document.h"
#include "tests/profiles/profile_test_support.h"

namespace profiles::xml {
namespace {

using test::DecodeUtf16LeFile;
using test::ReadFile;
using test_support::ScratchFolder;
using test::WriteFile;

// Lists direct children only, in document order; the loop ends when a node tests false.
std::vector<std::u16string> ChildNames(XmlNode node) {
  std::vector<std::u16string> names;
  for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) names.push_back(child.Name());
  return names;
}

// The search moves on by one unit, so overlapping matches count: "aa" occurs twice in "aaa".
std::size_t Count(std::u16string_view text, std::u16string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::u16string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The marker keeps a cell without text distinct from one holding an empty string.
std::u16string TextOf(const ValueCell& cell) {
  const std::u16string* text = cell.Text();
  return text != nullptr ? *text : u"(no text)";
}

// A cell that holds no integer gives nullopt, which compares unequal to any number.
std::optional<std::int32_t> IntegerOf(const ValueCell& cell) {
  const std::int32_t* value = cell.Integer();
  return value != nullptr ? std::optional<std::int32_t>(*value) : std::nullopt;
}

// googletest builds a new fixture for each test, so doc.xml is absent until the test writes it.
class XmlFileDocumentTest : public ::testing::Test {
 protected:
  std::string Path() const { return m_temp.Path().string() + "/doc.xml"; }
  std::u16string Path16() const { return platform::Utf8ToUtf16(Path()); }
  ScratchFolder m_temp;
};

// A missing file is no failure: OpenFile returns true, and only LastLoadOutcome tells it from a
// file that was read.
TEST_F(XmlFileDocumentTest, OpeningAMissingFileGivesAnEmptyRoot) {
  XmlFileDocument document(ProfileRootName);
  ASSERT_TRUE(document.SetPath(Path16()));
  ASSERT_TRUE(document.OpenFile());
  XmlNode top;
  ASSERT_TRUE(Succeeded(document.GetDocumentNode(top)));
  EXPECT_EQ(ChildNames(top), (std::vector<std::u16string>{u"FakeRootNode"}));
  EXPECT_EQ(document.Root(), top.FirstChild());
  EXPECT_FALSE(document.Root().FirstChild());
  EXPECT_EQ(document.LastLoadOutcome(), LoadOutcome::Missing);
  EXPECT_FALSE(test::Exists(Path())) << "opening writes nothing";
}

TEST_F(XmlFileDocumentTest, TheDeclarationIsRemovedOnOpenAndWrittenOnceOnEveryCommit) {
  WriteFile(Path(), "<?xml version='1.0' encoding='UTF-8'?>\n<Root><a/></Root>");
  XmlFileDocument document(ProfileRootName);
  ASSERT_TRUE(document.SetPath(Path16()));
  ASSERT_TRUE(document.OpenFile());
  XmlNode top;
  document.GetDocumentNode(top);
  EXPECT_EQ(ChildNames(top), (std::vector<std::u16string>{u"Root"}));
  EXPECT_EQ(document.Root().Name(), u"Root");

  ASSERT_TRUE(document.Commit());
  // The second commit would expose a declaration that stays in the tree and is written again.
  ASSERT_TRUE(document.Commit());
  // The UTF-8 input comes back as UTF-16. The decoder returns nothing without a byte-order mark,
  // so this comparison also proves that the mark was written.
  const std::u16string text = DecodeUtf16LeFile(*ReadFile(Path()));
  EXPECT_EQ(text, u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<Root>\n\t<a />\n</Root>\n");
  EXPECT_EQ(Count(text, u"<?xml"), 1u);
}

// The closing tag does not match the open `a`. OpenFile still succeeds, and the original bytes
// must be found under KeptDamagedFile() once Commit has run.
TEST_F(XmlFileDocumentTest, ADamagedFileGivesAnEmptyRootAndIsKeptAsideOnCommit) {
  WriteFile(Path(), "<Root><a></Root>");
  XmlFileDocument document(ProfileRootName);
  ASSERT_TRUE(document.SetPath(Path16()));
  ASSERT_TRUE(document.OpenFile());
  EXPECT_EQ(document.LastLoadOutcome(), LoadOutcome::Damaged);
  EXPECT_EQ(document.Root().Name(), u"FakeRootNode");
  EXPECT_FALSE(document.Root().FirstChild()) << "nothing of the partial parse may stay";
  ASSERT_TRUE(document.Commit());
  EXPECT_EQ(ReadFile(document.KeptDamagedFile()), "<Root><a></Root>");
}

TEST_F(XmlFileDocumentTest, ASaveThatCannotWriteFailsAndCreatesNothing) {
  XmlFileDocument document(ProfileRootName);
  // The parent folder does not exist. Opening treats this like any missing file, so the failure
  // first appears at Commit.
  ASSERT_TRUE(document.SetPath(platform::Utf8ToUtf16(m_temp.Path().string() + "/missing/doc.xml")));
  ASSERT_TRUE(document.OpenFile());
  EXPECT_FALSE(document.Commit());
  EXPECT_FALSE(test::Exists(m_temp.Path().string() + "/missing"));
  EXPECT_FALSE(document.SetPath(u""));
}

TEST_F(XmlFileDocumentTest, ElementsAreAppendedAfterAndReplacedInPlace) {
  XmlFileDocument document(ProfileRootName);
  ASSERT_TRUE(document.SetPath(Path16()));
  ASSERT_TRUE(document.OpenFile());
  std::vector<XmlNode> built;
  for (const char16_t* name : {u"first", u"second", u"third"}) {
    ProfileElementMap map;
    map.SetDocument(&document);
    map.Cells()[CellProfileName].SetText(name);
    ASSERT_TRUE(Succeeded(document.AppendElement(document.Root(), map)));
    // The node handle is kept because the map goes out of scope with each pass; built[1] later
    // names the element to replace.
    built.push_back(map.Element());
  }
  ProfileElementMap replacement;
  replacement.SetDocument(&document);
  replacement.Cells()[CellProfileName].SetText(u"new");
  ASSERT_TRUE(Succeeded(document.ReplaceElement(document.Root(), replacement, built[1])));

  std::vector<std::u16string> names;
  ProfileElementMap reader;
  reader.SetDocument(&document);
  for (XmlNode child = document.Root().FirstChild(); child; child = child.NextSibling()) {
    // One reader serves all the elements. Reading leaves a cell alone when its attribute is
    // absent, so this works because each element carries a profile name.
    reader.Attach(child);
    ASSERT_TRUE(Succeeded(reader.ReadAttributes()));
    names.push_back(TextOf(reader.Cells()[CellProfileName]));
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"first", u"new", u"third"}));

  // A map without its document, or a parent of another document, builds
  // nothing.
  XmlFileDocument other(ProfileRootName);
  ASSERT_TRUE(other.SetPath(Path16()));
  ASSERT_TRUE(other.OpenFile());
  ProfileElementMap stray;
  EXPECT_TRUE(Failed(stray.Build(document.Root())));
  stray.SetDocument(&document);
  EXPECT_TRUE(Failed(stray.Build(other.Root())));
  // The refused build must not leave a partial element under the foreign parent.
  EXPECT_FALSE(other.Root().FirstChild());
}

// The bytes in the encodings the parser detects, each with and without a
// byte-order mark where it may go without one.
std::vector<std::string> Encodings(std::string_view ascii) {
  // Text starting with "<" yields ten variants: two in UTF-8, then two for each pairing of width
  // and byte order. Other text, such as the empty case, yields six.
  std::vector<std::string> texts = {std::string(ascii), "\xEF\xBB\xBF" + std::string(ascii)};
  for (const std::size_t width : {std::size_t{2}, std::size_t{4}}) {
    for (const bool big : {false, true}) {
      std::string wide;
      for (const char c : ascii) {
        for (std::size_t i = 0; i < width; ++i) {
          // Picks the one byte of the unit that holds the character: "<" at width 2 is 00 3C in
          // big-endian and 3C 00 in little-endian order, and the other bytes are zero.
          const bool low = big ? i + 1 == width : i == 0;
          wide.push_back(low ? c : '\0');
        }
      }
      // The four-byte marks contain zeros, so their length is given; otherwise the string would
      // end at the first zero.
      std::string mark = width == 2 ? (big ? std::string("\xFE\xFF") : std::string("\xFF\xFE"))
                                    : (big ? std::string("\0\0\xFE\xFF", 4) : std::string("\xFF\xFE\0\0", 4));
      texts.push_back(mark + wide);
      if (ascii.starts_with('<')) texts.push_back(wide);
    }
  }
  return texts;
}

TEST(ElementDepthTest, CountsNestedElementsOnlyInEveryEncoding) {
  // Depth is the longest chain of open elements, so siblings add nothing: two `b` elements side by
  // side in `a` give 2.
  const struct {
    const char* text;
    std::size_t depth;
  } cases[] = {
      {"", 0},
      {"<a/>", 1},
      {"<a></a>", 1},
      {"<?xml version=\"1.0\"?><a><b/><b/></a>", 2},
      {"<a><b x=\"1\"><c/></b></a>", 3},
      {"<a><b><c><d/></c></b></a>", 4},
      {"<a><b/><b><c></c></b><b/></a>", 3},
      // Markup that holds "<", ">" or "/" without being an element.
      {"<a><!-- <b><c><d> --></a>", 1},
      {"<a><![CDATA[<b><c><d>]]></a>", 1},
      {"<a><?pi <b><c><d>?></a>", 1},
      {"<a x=\"/>\" y='<b>'><b/></a>", 2},
      {"<!DOCTYPE a [<!ENTITY e \"<b><c>\"><!-- ] > --><!ELEMENT a ANY>]><a><b/></a>", 2},
      {"<a>text > more / text</a>", 1},
  };
  for (const auto& c : cases) {
    for (const std::string& text : Encodings(c.text)) {
      // The limit of 10 lies well above the deepest case, 4, so it never shapes these results.
      EXPECT_EQ(ElementDepth(text.data(), text.size(), 10), c.depth) << c.text << " in " << text.size() << " bytes";
    }
  }
  // The parser ends the text at a zero character, and so does the count.
  const std::string zero("<a/>\0<b><c><d><e>", 17);
  // The length 17 is 4 + 1 + 12 and keeps the bytes after the zero in the string. Counting on past
  // the zero would give 4 instead of 1.
  EXPECT_EQ(ElementDepth(zero.data(), zero.size(), 10), 1u);
}

TEST(ElementDepthTest, StopsCountingPastTheLimit) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  // Past the limit the result is the limit plus one, here 4 for 3, which tells "too deep" from
  // "exactly at the limit".
  EXPECT_EQ(ElementDepth(deep.data(), deep.size(), 3), 4u);
  EXPECT_EQ(ElementDepth(deep.data(), deep.size(), 200000), 100000u);
}

TEST(ProfileElementMapTest, ReadingFillsExactlyTheCellsOfTheAttributesFound) {
  ScratchFolder temp;
  const std::string path = temp.Path().string() + "/doc.xml";
  // `Unknown` matches no cell, and lower-case `brightness` shows that names are matched by case;
  // neither may change a cell.
  WriteFile(path, "<R><E Zoom='5' Unknown='x' brightness='1' DevVidPid='cam'/></R>");
  XmlFileDocument document(ProfileRootName);
  ASSERT_TRUE(document.SetPath(platform::Utf8ToUtf16(path)));
  ASSERT_TRUE(document.OpenFile());

  ProfileElementMap map;
  map.SetDocument(&document);
  // Filling the cells with -1 first makes a cell that was cleared or overwritten stand out from
  // one left alone.
  for (ValueCell& cell : map.Cells()) cell.SetInteger(-1);
  map.Attach(document.Root().FirstChild());
  ASSERT_TRUE(Succeeded(map.ReadAttributes()));
  for (std::size_t i = 0; i < ProfileCellCount; ++i) {
    // Zoom belongs to value row 9, and what was read arrives as the text "5", not as an integer.
    if (i == CellValue(9)) {
      EXPECT_EQ(TextOf(map.Cells()[i]), u"5");
    } else if (i == CellDevVidPid) {
      EXPECT_EQ(TextOf(map.Cells()[i]), u"cam");
    } else {
      EXPECT_EQ(IntegerOf(map.Cells()[i]), -1) << i;
    }
  }
}

}  // namespace
}  // namespace profiles::xml
