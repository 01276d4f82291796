// What the profile file holds and how the store reads what it finds there.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "profiles/profile_store.h"
#include "tests/profiles/profile_test_support.h"

namespace profiles::test {
namespace {

// The identifier holds bare ampersands, and the case on decimal text puts it into an attribute
// without escaping and expects it back unchanged. That rests on the reader keeping an ampersand
// that starts no entity it knows as plain text.
constexpr char kCam[] = R"(\\?\usb#vid_046d&pid_0825&mi_00#1234)";
constexpr char16_t kCam16[] = uR"(\\?\usb#vid_046d&pid_0825&mi_00#1234)";

std::string Root(const std::string& children) { return "<FakeRootNode>" + children + "</FakeRootNode>"; }

std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

// Replaces the first match only, which may be an attribute, the element's name or its closing
// slash. Text that is not found leaves the element as it was, so a misspelt search string would
// make a case test the plain record instead of failing.
std::string WithAttributes(const std::string& element, const std::string& replaced, const std::string& with) {
  std::string result = element;
  const std::size_t at = result.find(replaced);
  if (at != std::string::npos) result.replace(at, replaced.size(), with);
  return result;
}

// Every attribute of a record element in reverse order, plus two the table
// does not know.
std::string Reversed(std::string_view camera, std::string_view name, std::int32_t seed) {
  const std::string element = RecordElement(camera, name, seed);
  std::vector<std::string> attributes;
  std::size_t at = element.find(' ');
  while (at != std::string::npos) {
    // The inner search finds the opening quote and the outer one, starting a character later, the
    // closing quote. With a space at 0 followed by A="1", the closing quote is at 5 and characters
    // 1 to 5 are kept, quote included. Spaces inside a value do no harm because the next search
    // starts at the closing quote.
    const std::size_t end = element.find('"', element.find('"', at) + 1);
    attributes.push_back(element.substr(at + 1, end - at));
    // Ends the loop when no space follows the last value, so the element must close right behind
    // its last quote.
    at = element.find(' ', end);
  }
  std::string result = "<WebCamSettingProfile Extra=\"1\"";
  for (auto it = attributes.rbegin(); it != attributes.rend(); ++it) result += " " + *it;
  return result + " Comment=\"x\"/>";
}

CameraProfile With(CameraProfile profile, const std::function<void(CameraProfile&)>& change) {
  change(profile);
  return profile;
}

CameraProfile Only(std::u16string_view camera, std::u16string_view name) {
  CameraProfile profile;
  SetDevVidPid(profile, camera);
  SetProfileName(profile, name);
  return profile;
}

struct ReadCase {
  const char* title;
  // Bytes of the profile file before the load; nullopt: no folder, no file.
  // "@SECRET@" stands for the path of a local file holding "SECRET".
  std::optional<std::string> file;
  std::vector<CameraProfile> expected;
  // True where the first save must move the file aside; the load itself still succeeds with an
  // empty list.
  bool keptAside = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the title for a parameter; without
// it the parameter would be dumped as bytes.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.title; }

// Two limits are worked out by the cases. Depth: the root is level 1, a record 2 and its Control
// 3, which still loads, while an element inside Control at level 4 makes the file count as
// damaged. Expansion: lol1 is ten times lol, lol2 a hundred times, so lol9 would be a thousand
// million times three characters; the expected name is the unexpanded reference itself. A case
// that leaves out the last field expects no file to be kept aside.
std::vector<ReadCase> ReadCases() {
  const std::string a = RecordElement(kCam, "Office", 1);
  const std::string b = RecordElement(kCam, "Home", 2);
  return {
      {"first use in a new folder", std::nullopt, {}},
      {"records in file order", Root(a + b),
       {MakeProfile(kCam16, u"Office", 1), MakeProfile(kCam16, u"Home", 2)}},
      {"attributes in another order and extra attributes",
       Root(Reversed(kCam, "Office", 3)),
       {MakeProfile(kCam16, u"Office", 3)}},
      {"an attribute name in other letter case is not recognised",
       Root(WithAttributes(a, " Brightness=", " brightness=")),
       {With(MakeProfile(kCam16, u"Office", 1), [](CameraProfile& p) { p.values[0] = 0; })}},
      {"a root element named xml", "<xml>" + a + b + "</xml>",
       {MakeProfile(kCam16, u"Office", 1), MakeProfile(kCam16, u"Home", 2)}},
      {"a record element of another name", Root(WithAttributes(a, "<WebCamSettingProfile", "<Preset")),
       {MakeProfile(kCam16, u"Office", 1)}},
      {"a root element of another name",
       "<Profiles>" + a + "</Profiles>",
       {MakeProfile(kCam16, u"Office", 1)}},
      {"decimal text: -10, 12abc, no digits",
       Root(std::string("<WebCamSettingProfile DevVidPid=\"") + kCam +
            "\" ProfileName=\"n\" Brightness=\"-10\" Contrast=\"12abc\" Hue=\"abc\" Gain=\"\" "
            "Zoom=\" +7\" AutoIris=\"1\"/>"),
       {With(Only(kCam16, u"n"),
             [](CameraProfile& p) {
               p.values[0] = -10;
               p.values[1] = 12;
               // A leading space and plus sign are passed over. Zoom is row 9, as Brightness to
               // Gain take rows 0 to 8.
               p.values[9] = 7;
               p.autoFlags[15] = 1;
             })}},
      {"attributes a record lacks read as zero, not as the previous record's",
       Root(a + "<WebCamSettingProfile DevVidPid=\"cam2\" ProfileName=\"bare\"/>"),
       {MakeProfile(kCam16, u"Office", 1), Only(u"cam2", u"bare")}},
      {"of an attribute given twice the first counts",
       Root(WithAttributes(a, " ProfileName=\"Office\"", " ProfileName=\"Office\" ProfileName=\"Other\" Gain=\"-1\"")),
       {With(MakeProfile(kCam16, u"Office", 1), [](CameraProfile& p) { p.values[8] = -1; })}},
      {"two records differing only in letter case are both kept",
       Root(a + RecordElement("CAM", "OFFICE", 5) + RecordElement("cam", "office", 6)),
       {MakeProfile(kCam16, u"Office", 1), MakeProfile(u"CAM", u"OFFICE", 5), MakeProfile(u"cam", u"office", 6)}},
      {"markup characters in texts",
       Root(RecordElement("a&amp;b", "&amp; &lt; &apos; &quot; &gt;", 1)),
       {MakeProfile(u"a&b", u"& < ' \" >", 1)}},
      {"indented file", "<?xml version=\"1.0\"?>\n<FakeRootNode>\n\t" + a + "\n\t\n  " + b + "\r\n</FakeRootNode>\n",
       {MakeProfile(kCam16, u"Office", 1), MakeProfile(kCam16, u"Home", 2)}},
      {"text and CDATA between records are no records",
       Root("stray" + a + "<![CDATA[x]]>" + b + "<!-- note -->"),
       {MakeProfile(kCam16, u"Office", 1), MakeProfile(kCam16, u"Home", 2)}},
      {"UTF-8 file with its declaration",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Root(RecordElement(kCam, "B\xC3\xBCro \xE6\x97\xA5\xF0\x9F\x93\xB7", 4)),
       {MakeProfile(kCam16, u"Büro 日📷", 4)}},
      {"ill-formed UTF-8 reads the same before and after a rewrite", Root(RecordElement(kCam, "a\x91z\xC0", 1)),
       {MakeProfile(kCam16, u"a\uFFFDz\uFFFD", 1)}},
      {"UTF-16 little-endian file with byte-order mark",
       Utf16LeFile(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + platform::Utf8ToUtf16(Root(a))),
       {MakeProfile(kCam16, u"Office", 1)}},
      {"UTF-16 big-endian file with byte-order mark",
       [&a] {
         const std::string le = Utf16LeFile(platform::Utf8ToUtf16(Root(a)));
         std::string be;
         // Swaps each pair of bytes, the mark included: FF FE becomes FE FF. The braces matter,
         // since parentheses would read the two bytes as a count and a fill character.
         for (std::size_t i = 0; i + 1 < le.size(); i += 2) be += std::string{le[i + 1], le[i]};
         return be;
       }(),
       {MakeProfile(kCam16, u"Office", 1)}},
      {"not well-formed XML is kept aside and reads as empty", Root(a).substr(0, 300), {}, true},
      {"a record's other controls stand at the deepest the file goes",
       Root(WithAttributes(a, "/>", "><Control/></WebCamSettingProfile>")),
       {MakeProfile(kCam16, u"Office", 1)}},
      {"nesting deeper than a record's controls is kept aside and reads as empty",
       Root(WithAttributes(a, "/>", "><Control><x/></Control></WebCamSettingProfile>")), {}, true},
      {"deep nesting is kept aside unread", Root(a + Nested(4000)), {}, true},
      {"an empty file reads as empty", std::string(), {}},
      {"an entity-expansion bomb is not expanded",
       "<?xml version=\"1.0\"?><!DOCTYPE FakeRootNode [<!ENTITY lol \"lol\">"
       "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
       "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
       "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
       "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
       "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
       "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
       "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">"
       "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">"
       "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">]>" +
           Root(RecordElement(kCam, "&lol9;", 1)),
       {MakeProfile(kCam16, u"&lol9;", 1)}},
      {"an external entity is not read",
       "<?xml version=\"1.0\"?><!DOCTYPE FakeRootNode [<!ENTITY xxe SYSTEM \"file://@SECRET@\">]>" +
           Root(RecordElement(kCam, "&xxe;", 1)),
       {MakeProfile(kCam16, u"&xxe;", 1)}},
  };
}

class ProfileFileReadTest : public ::testing::TestWithParam<ReadCase> {};

// Runs a case through three stores on one folder: the first loads, the second saves a new record,
// the third loads the result. As they share nothing but the disk, the last comparison shows what
// the save wrote rather than what a store remembered.
TEST_P(ProfileFileReadTest, LoadsTheRecordsWithoutWritingAndTheNextSaveWritesAWellFormedFile) {
  const ReadCase& c = GetParam();
  DiskEnvironment env;
  std::optional<std::string> original = c.file;
  if (original) {
    const std::string secret = env.ConfigHome() + "-secret.txt";
    WriteFile(secret, "SECRET");
    // The path is known only at run time. The 8 is the length of the placeholder. Were the entity
    // resolved, the record's name would read SECRET instead of the bare reference.
    for (std::size_t at; (at = original->find("@SECRET@")) != std::string::npos;) original->replace(at, 8, secret);
    env.WriteProfileFile(*original);
  }

  ProfileList list;
  ProfileStore store(env.Services());
  EXPECT_TRUE(store.LoadAllProfiles(list));
  EXPECT_EQ(DescribeAll(list), DescribeAll(c.expected));
  // A load only reads, whatever it finds.
  EXPECT_EQ(env.ReadProfileFile(), original);
  // Even a damaged file stays in place at this point; moving it aside is left to the save.
  EXPECT_EQ(env.OtherFiles(), std::vector<std::string>{});

  // The next save keeps the records it read, and a damaged file aside.
  const CameraProfile added = MakeProfile(u"added camera", u"Added", 9);
  ProfileStore saver(env.Services());
  ASSERT_TRUE(saver.SaveProfile(added));
  ProfileList again;
  EXPECT_TRUE(ProfileStore(env.Services()).LoadAllProfiles(again));
  // No case uses the added camera, so the new record goes behind those read, and after a damaged
  // file it is the sole record.
  ProfileList expected = c.expected;
  expected.push_back(added);
  EXPECT_EQ(DescribeAll(again), DescribeAll(expected));

  const std::vector<std::string> others = env.OtherFiles();
  if (c.keptAside) {
    ASSERT_EQ(others.size(), 1u);
    EXPECT_TRUE(others[0].starts_with("WebCamSetting.xml.damaged-")) << others[0];
    EXPECT_EQ(ReadFile(env.ProfileFolder() + "/" + others[0]), original);
    EXPECT_EQ(saver.Document().KeptDamagedFile(), env.ProfileFolder() + "/" + others[0]);
  } else {
    // The streamed front() is evaluated only when the check fails, and then the list has an entry.
    EXPECT_TRUE(others.empty()) << others.front();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileFileReadTest, ::testing::ValuesIn(ReadCases()),
                         [](const ::testing::TestParamInfo<ReadCase>& test) {
                           // GoogleTest wants parameter names that are unique and made of letters,
                           // digits or underscores, so spaces and punctuation are dropped: "first
                           // use in a new folder" becomes firstuseinanewfolder. Two titles that
                           // differ only in punctuation would clash.
                           std::string name;
                           for (const char* c = test.param.title; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name.push_back(*c);
                           }
                           return name;
                         });

// The exact bytes: UTF-16 little-endian with byte-order mark, one
// declaration, attributes in the file's fixed order.
TEST(ProfileFileWriteTest, WritesTheDocumentInItsFixedForm) {
  DiskEnvironment env;
  ASSERT_TRUE(ProfileStore(env.Services()).DeleteProfile(MakeProfile(u"cam", u"None", 0)));
  EXPECT_EQ(env.ReadProfileFile(), Utf16LeFile(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<FakeRootNode />\n"));

  CameraProfile profile = MakeProfile(u"cam", u"Evening <&'\">", 0);
  for (std::size_t row = 0; row < ProfilePropertyCount; ++row) {
    // Gives each row its own number, from -10 in row 0 through 0 in row 1 to 140 in row 15, so a
    // value written under the wrong attribute shows.
    profile.values[row] = static_cast<std::int32_t>(row) * 10 - 10;
    profile.autoFlags[row] = static_cast<std::int32_t>(row % 2);
  }
  profile.MirrorFilp = 0;
  profile.LedOn = 1;
  profile.VidOff = 0;
  ASSERT_TRUE(ProfileStore(env.Services()).SaveProfile(profile));

  const std::optional<std::string> bytes = env.ReadProfileFile();
  ASSERT_TRUE(bytes);
  ASSERT_GE(bytes->size(), 2u);
  EXPECT_EQ(bytes->substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(bytes->size() % 2, 0u);
  // Rows 0 to 8 come first, values and then flags, followed by rows 9 to 15 in the same way: Zoom
  // is row 9, hence 80 and AutoZoom 1. In the name the less-than sign, ampersand and double quote
  // are escaped, while the apostrophe and greater-than sign stay as they are.
  EXPECT_EQ(DecodeUtf16LeFile(*bytes),
            u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
            u"<FakeRootNode>\n"
            u"\t<WebCamSettingProfile DevVidPid=\"cam\" ProfileName=\"Evening &lt;&amp;'&quot;>\" "
            u"MirrorFilp=\"0\" LedOn=\"1\" VidOff=\"0\" "
            u"Brightness=\"-10\" Contrast=\"0\" Hue=\"10\" Saturation=\"20\" Sharpness=\"30\" Gamma=\"40\" "
            u"WhiteBalance=\"50\" Backlight=\"60\" Gain=\"70\" "
            u"AutoBrightness=\"0\" AutoContrast=\"1\" AutoHue=\"0\" AutoSaturation=\"1\" AutoSharpness=\"0\" "
            u"AutoGamma=\"1\" AutoWhiteBalance=\"0\" AutoBacklight=\"1\" AutoGain=\"0\" "
            u"Zoom=\"80\" Focus=\"90\" Exposure=\"100\" Pan=\"110\" Tilt=\"120\" Roll=\"130\" Iris=\"140\" "
            u"AutoZoom=\"1\" AutoFocus=\"0\" AutoExposure=\"1\" AutoPan=\"0\" AutoTilt=\"1\" AutoRoll=\"0\" "
            u"AutoIris=\"1\" />\n"
            u"</FakeRootNode>\n");
}

TEST(ProfileFileWriteTest, TextsSurviveWritingAndReading) {
  DiskEnvironment env;
  // A standard XML reader turns a bare tab or line break in an attribute into a space, so these
  // must be written in a form that keeps them. The padded name also checks that outer spaces are
  // not trimmed.
  const std::u16string names[] = {u"& < ' \" >", u"tab\tnew\nline\rend", u"  padded  ", u"日本語 📷 ✓"};
  for (const std::u16string& name : names) ASSERT_TRUE(ProfileStore(env.Services()).SaveProfile(MakeProfile(u"cam", name, 1)));
  ProfileList list;
  ASSERT_TRUE(ProfileStore(env.Services()).LoadAllProfiles(list));
  ASSERT_EQ(list.size(), std::size(names));
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(ProfileNameText(list[i]), names[i]);
}

TEST(ProfileFileReadLimitTest, AFileAboveTheSizeBoundIsKeptAsideUnread) {
  DiskEnvironment env;
  std::string file = Root(RecordElement(kCam, "Office", 1));
  // The padding alone reaches the bound and the markup takes the file past it, whatever the bound
  // is. White space there keeps the file well-formed, so its size is the only reason left to
  // refuse it.
  file.insert(file.size() - std::string("</FakeRootNode>").size(), std::string(xml::XmlDocument::MaxFileBytes, ' '));
  env.WriteProfileFile(file);

  ProfileList list;
  EXPECT_TRUE(ProfileStore(env.Services()).LoadAllProfiles(list));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(env.OtherFiles(), std::vector<std::string>{});
  ASSERT_TRUE(ProfileStore(env.Services()).SaveProfile(MakeProfile(kCam16, u"Office", 2)));
  const std::vector<std::string> others = env.OtherFiles();
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(ReadFile(env.ProfileFolder() + "/" + others[0])->size(), file.size());
}

TEST(ProfileFileReadLimitTest, LongTextsAreCutToTheirFieldsWithoutSplittingAPair) {
  // The camera field takes 49 units. After 48 letters one unit is left, which would hold only half
  // of the pair, so the pair and the tail are dropped and 48 units remain.
  DiskEnvironment env;
  // 48 units, then a pair across the 49-unit limit of the camera field.
  const std::string camera = std::string(48, 'c') + "\xF0\x9F\x93\xB7" + "tail";
  const std::string name = std::string(300, 'n');
  env.WriteProfileFile(Root(RecordElement(camera, name, 1)));

  ProfileList list;
  ASSERT_TRUE(ProfileStore(env.Services()).LoadAllProfiles(list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(DevVidPidText(list[0]), std::u16string(48, u'c'));
  EXPECT_EQ(ProfileNameText(list[0]), std::u16string(ProfileNameUnits - 1, u'n'));
}

}  // namespace
}  // namespace profiles::test
