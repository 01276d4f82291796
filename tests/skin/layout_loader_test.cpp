// Reading ".aui" layouts: the control tree and its attributes, and bad input.
#include <map>

#include "skin/control_registry.h"
#include "skin/controls/check_box.h"
#include "skin/controls/combo_box.h"
#include "skin/controls/edit_box.h"
#include "skin/controls/image.h"
#include "skin/controls/scroll_pane.h"
#include "skin/controls/slider.h"
#include "skin/controls/text_view.h"
#include "skin/layout_loader.h"
#include "skin/resource_resolver.h"
#include "skin_test_support.h"

namespace skin::test {
namespace {

// Answers resource look-ups from memory, so a test decides which ids exist and can resolve one
// layout against two resolvers in turn.
class MapResolver : public ResourceResolver {
 public:
  std::map<int, std::u16string> texts;
  // An unknown id returns false and leaves the caller's string as it was, so the result must be
  // checked before the text is used.
  bool FindText(int id, std::u16string* text) const override {
    const auto it = texts.find(id);
    if (it == texts.end()) return false;
    *text = it->second;
    return true;
  }
  std::string ImagePath(int id) const override {
    return id == 102 ? "/skin/images/app.png" : std::string();
  }
};

// The length goes in beside the pointer because a string_view need not end in a null character,
// and the size limit case depends on the exact count.
bool Load(std::string_view xml, Layout* layout) {
  return LayoutLoader(ControlRegistry::BuiltIn()).LoadFromBuffer(xml.data(), xml.size(), layout);
}

// Looks up a control by name below the root, then narrows it to T. FindControl gives null for an
// unknown name, so assert the result before using it.
template <class T>
T* Find(const Layout& layout, const char* name) {
  return As<T>(FindControl(layout.root.Get(), name));
}

// Mixes the notations the loader accepts: a rect next to separate x, y, width and height, "@43"
// style references next to textId, and yes, true and 1 for flags. The last two numbers of a rect
// are a width and a height, not the right and bottom edges.
constexpr std::string_view kPanel = R"(<?xml version="1.0" encoding="UTF-8"?>
<panel name="WebcamSetting_Panel" width="520" height="400" minWidth="300" title="@2">
  <frame name="vcata" rect="0,0,520,400" background="#102030" class="backdrop" glow="soft"/>
  <scrollpane name="scpn_setting" rect="0,30,520,300" hscroll="0">
    <text name="view_Zoom" rect="4,4,100,20" text="@40" align="right" hint="literal hint"/>
    <slider name="hscrl_Zoom" x="110" y="4" width="200" height="20" min="-5" max="50" pos="80"/>
    <slider name="vscrl_Pan" rect="320,4,20,100" orientation="vertical"/>
    <checkbox name="chck_Zoom" rect="350,4,60,20" checked="yes" enabled="0" text="@@auto"/>
    <edit name="cedt_Zoom" rect="420,4,50,20" readOnly="1" maxLength="6" text="0"/>
  </scrollpane>
  <combo name="comb_Current" rect="10,340,200,24" font="Sans" fontSize="13" bold="true">
    <item text="@41" hint="@42"/>
    <item text="Plain" selected="1"/>
  </combo>
  <button name="butn_save" rect="220,340,80,24" textId="43" visible="false" color="#80FF0000"/>
  <image name="logo" rect="480,340,32,32" image="@102" fit="stretch"/>
</panel>)";

TEST(LayoutLoaderTest, ReadsTheControlTreeWithItsAttributes) {
  Layout layout;
  ASSERT_TRUE(Load(kPanel, &layout));
  MapResolver resolver;
  // The ids must match the references in kPanel: 40 is the "@40" of view_Zoom, 43 the textId of
  // butn_save.
  resolver.texts = {{2, u"Title"}, {40, u"Zoom"}, {41, u"Daylight"}, {42, u"tip"}, {43, u"Save"}};
  // Loading gets no resolver, so references stay open until this call. It has to come before the
  // checks on resource texts and on the image path.
  layout.root->ResolveResources(resolver);

  EXPECT_EQ(layout.size, (platform::Size{520, 400}));
  // Only minWidth is given; the absent minimum height reads as 0.
  EXPECT_EQ(layout.minimumSize, (platform::Size{300, 0}));
  // The title is stored on the layout, outside the control tree, as the id taken from "@2".
  EXPECT_EQ(layout.titleRef.id, 2);
  EXPECT_EQ(layout.root->Name(), "WebcamSetting_Panel");
  EXPECT_EQ(layout.root->Rect(), (platform::Rect{0, 0, 520, 400}));

  const Control* frame = As<Control>(FindControl(layout.root.Get(), "vcata"));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Type(), ControlType::Frame);
  // Six hex digits carry no alpha, so the loader adds a full one: #102030 becomes 0xFF102030.
  // Eight digits, as on butn_save below, carry their own alpha in front.
  EXPECT_EQ(frame->Style().backgroundColour, 0xFF102030u);
  EXPECT_EQ(frame->Style().styleClass, "backdrop");
  // An attribute without a style field of its own is kept under its name. Extra returns a pointer,
  // which is asserted here before it is dereferenced.
  ASSERT_NE(frame->Style().Extra("glow"), nullptr);
  EXPECT_EQ(*frame->Style().Extra("glow"), "soft");

  ScrollPane* pane = Find<ScrollPane>(layout, "scpn_setting");
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->HorizontalScroll(), 0);
  // The layout turns off horizontal scrolling only; without a vscroll attribute the vertical
  // setting defaults to 1.
  EXPECT_EQ(pane->VerticalScroll(), 1);

  TextView* view = Find<TextView>(layout, "view_Zoom");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Parent(), pane);
  EXPECT_EQ(view->Text(), u"Zoom");
  EXPECT_EQ(view->HintText(), u"literal hint");
  EXPECT_EQ(view->Style().align, TextAlign::End);

  Slider* zoom = Find<Slider>(layout, "hscrl_Zoom");
  ASSERT_NE(zoom, nullptr);
  // Rect holds edges, so the size is added to the origin: 110 + 200 = 310 and 4 + 20 = 24.
  EXPECT_EQ(zoom->Rect(), (platform::Rect{110, 4, 310, 24}));
  EXPECT_EQ(zoom->Minimum(), -5);
  EXPECT_EQ(zoom->Maximum(), 50);
  // pos="80" lies above max="50" and is clamped to the maximum.
  EXPECT_EQ(zoom->Position(), 50);
  EXPECT_EQ(zoom->GetOrientation(), Orientation::Horizontal);
  EXPECT_EQ(Find<Slider>(layout, "vscrl_Pan")->GetOrientation(), Orientation::Vertical);

  CheckBox* check = Find<CheckBox>(layout, "chck_Zoom");
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->Checked());
  EXPECT_FALSE(check->Enabled());
  // A doubled "@" stands for a literal one: "@@auto" becomes "@auto" and is not taken for a
  // resource reference.
  EXPECT_EQ(check->Text(), u"@auto");

  EditBox* edit = Find<EditBox>(layout, "cedt_Zoom");
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->ReadOnly());
  EXPECT_EQ(edit->MaxLength(), 6u);
  EXPECT_EQ(edit->Text(), u"0");

  ComboBox* combo = Find<ComboBox>(layout, "comb_Current");
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->Count(), 2);
  EXPECT_EQ(combo->Items()[0].text, u"Daylight");
  EXPECT_EQ(combo->Items()[0].hint, u"tip");
  // Item indexes start at 0, so the second item, marked selected="1", is selection 1. Its text
  // also shows up in the edit part.
  EXPECT_EQ(combo->Selection(), 1);
  EXPECT_EQ(combo->EditPart()->Text(), u"Plain");
  EXPECT_EQ(combo->Style().fontFamily, "Sans");
  EXPECT_EQ(combo->Style().fontSize, 13);
  EXPECT_TRUE(combo->Style().bold);

  const Control* save = As<Control>(FindControl(layout.root.Get(), "butn_save"));
  ASSERT_NE(save, nullptr);
  // textId="43" leads to the same look-up as text="@43" would.
  EXPECT_EQ(save->Text(), u"Save");
  EXPECT_FALSE(save->Visible());
  EXPECT_EQ(save->Style().textColour, 0x80FF0000u);

  Image* logo = Find<Image>(layout, "logo");
  ASSERT_NE(logo, nullptr);
  // The style keeps the image id, and resolving adds the path that ImagePath gave for it. The id
  // remains available for a later resolve.
  EXPECT_EQ(logo->Style().imageId, 102);
  EXPECT_EQ(logo->Style().imagePath, "/skin/images/app.png");
  EXPECT_EQ(logo->Fit(), ImageFit::Stretch);
}

// Both controls start from the same reference, so the only difference between them is the SetText
// on "b" between the two resolves.
TEST(LayoutLoaderTest, ResourceTextsResolveAgainButProgramTextsStay) {
  Layout layout;
  ASSERT_TRUE(Load(R"(<panel><text name="a" text="@1"/><text name="b" text="@1"/></panel>)",
                   &layout));
  MapResolver english;
  english.texts = {{1, u"Save"}};
  MapResolver german;
  german.texts = {{1, u"Speichern"}};
  layout.root->ResolveResources(english);
  Object* b = FindControl(layout.root.Get(), "b");
  // Setting a text from the program cuts the link to the resource id. Without that, the German
  // pass would overwrite "mine" with "Speichern".
  SetText(b, u"mine");
  layout.root->ResolveResources(german);
  EXPECT_EQ(ReadText(FindControl(layout.root.Get(), "a")), u"Speichern");
  EXPECT_EQ(ReadText(b), u"mine");
}

TEST(LayoutLoaderTest, UnknownTypesAreSkippedWithTheirSubtreeAndMissingAttributesDefault) {
  Layout layout;
  ASSERT_TRUE(Load(R"(<window>
      <gauge name="g"><button name="inside"/></gauge>
      <button/>
      <button name="plain"/>
      <checkbox name="odd" checked="maybe" visible="perhaps" rect="1,2"/>
    </window>)",
                   &layout));
  // A root without width and height gets the default size of 400 by 300.
  EXPECT_EQ(layout.size, (platform::Size{400, 300}));
  EXPECT_EQ(FindControl(layout.root.Get(), "g"), nullptr);
  EXPECT_EQ(FindControl(layout.root.Get(), "inside"), nullptr);
  // The three are the button without a name, "plain" and "odd". The unknown gauge is gone, and its
  // inner button is not moved up to the window.
  ASSERT_EQ(layout.root->Children().size(), 3u);
  const Control* plain = As<Control>(FindControl(layout.root.Get(), "plain"));
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->Visible());
  EXPECT_TRUE(plain->Enabled());
  EXPECT_EQ(plain->Rect(), platform::Rect{});
  EXPECT_EQ(plain->Text(), u"");
  const auto* odd = As<CheckBox>(FindControl(layout.root.Get(), "odd"));
  ASSERT_NE(odd, nullptr);
  // A flag value that is not understood falls back to that attribute's default: "maybe" gives
  // unchecked, "perhaps" gives visible.
  EXPECT_FALSE(odd->Checked());
  EXPECT_TRUE(odd->Visible());
  // The two numbers given are the origin. The missing width and height count as 0, so the right
  // and bottom edges equal the left and top ones.
  EXPECT_EQ(odd->Rect(), (platform::Rect{1, 2, 1, 2}));
}

TEST(LayoutLoaderTest, AbsurdNumbersAreClamped) {
  Layout layout;
  ASSERT_TRUE(Load(R"(<window width="99999999999999999999999" height="-7">
      <button name="b" rect="-99999999999,99999999999,-5,123456789"/>
      <slider name="s" min="-99999999999999" max="99999999999999" pos="x"/>
      <text name="t" fontSize="100000" text="@999999"/>
    </window>)",
                   &layout));
  // A width too long for an integer type still ends at the upper bound of 16384, and the negative
  // height is raised to 1.
  EXPECT_EQ(layout.size, (platform::Size{16384, 1}));
  const Control* b = As<Control>(FindControl(layout.root.Get(), "b"));
  // Origin and size are clamped separately, then added. The width of -5 becomes 0, so right equals
  // left at -16384; the height is cut to 16384, so bottom is 16384 + 16384 = 32768.
  EXPECT_EQ(b->Rect(), (platform::Rect{-16384, 16384, -16384, 32768}));
  const auto* s = As<Slider>(FindControl(layout.root.Get(), "s"));
  EXPECT_EQ(s->Minimum(), -1'000'000'000);
  EXPECT_EQ(s->Maximum(), 0);  // the extent is capped so the maximum stays in range
  // "x" is no number, so the position starts at the minimum. It is not a default of 0, which would
  // also have been in range here.
  EXPECT_EQ(s->Position(), s->Minimum());
  const Control* t = As<Control>(FindControl(layout.root.Get(), "t"));
  EXPECT_EQ(t->Style().fontSize, 512);
  // An id out of range is no id: the text stays literal.
  EXPECT_EQ(t->Text(), u"@999999");
}

TEST(LayoutLoaderTest, DeepNestingAndHugeControlCountsAreBounded) {
  std::string deep = "<window>";
  // The names c0 to c199 follow the depth, so looking up a name tells whether that level was kept.
  for (int i = 0; i < 200; ++i) deep += "<container name=\"c" + std::to_string(i) + "\">";
  for (int i = 0; i < 200; ++i) deep += "</container>";
  deep += "</window>";
  Layout layout;
  // Nesting past the limit is cut off but does not fail the load; the upper levels stay usable, as
  // c30 shows.
  ASSERT_TRUE(Load(deep, &layout));
  EXPECT_NE(FindControl(layout.root.Get(), "c30"), nullptr);
  EXPECT_EQ(FindControl(layout.root.Get(), "c32"), nullptr);

  std::string many = "<window>";
  for (int i = 0; i < LayoutControlLimit + 100; ++i) many += "<button/>";
  many += "</window>";
  ASSERT_TRUE(Load(many, &layout));
  // The second load replaces the tree from the first one. The root window does not count towards
  // the limit, as its children alone reach it.
  EXPECT_EQ(layout.root->Children().size(), static_cast<std::size_t>(LayoutControlLimit));
}

TEST(LayoutLoaderTest, BadInputDoesNotLoad) {
  // Well-formed apart from its length, so only the size check can refuse it. The two tags add 17
  // bytes to the limit.
  const std::string huge = "<window>" + std::string(LayoutFileLimit, ' ') + "</window>";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"blank", "   \n"},
      {"truncated", "<window width=\"10\"><button name=\"a\""},
      {"unclosed", "<window><button name=\"a\">"},
      {"garbage", "\x01\x02\xff\xfe garbage <<>>"},
      {"no element", "<?xml version=\"1.0\"?>"},
      {"wrong root", "<resources><button/></resources>"},
      {"doctype with entity", "<!DOCTYPE w [<!ENTITY e SYSTEM \"/etc/passwd\">]><window>&e;</window>"},
      {"over the size limit", huge},
  };
  for (const auto& c : cases) {
    // A fresh layout for each case, so the check for a null root cannot be met or spoiled by an
    // earlier case.
    Layout layout;
    const bool loaded = Load(c.text, &layout);
    // Either outcome of the load is accepted for this case. The view compares the characters,
    // where comparing the two pointers would not.
    if (std::string_view(c.what) == "doctype with entity") {
      // The DTD is not processed: no file is read, the reference is dropped.
      if (loaded) {
        EXPECT_TRUE(layout.root->Children().empty());
        EXPECT_EQ(layout.root->Text(), u"");
      }
      continue;
    }
    EXPECT_FALSE(loaded) << c.what;
    EXPECT_FALSE(layout.root) << c.what;
  }
}

TEST(LayoutLoaderTest, FilesThatAreMissingOrNoRegularFileDoNotLoad) {
  ScratchFolder folder;
  const LayoutLoader loader(ControlRegistry::BuiltIn());
  Layout layout;
  EXPECT_FALSE(loader.LoadFromFile(folder.File("missing.aui"), &layout));
  // The path of the folder itself exists but is a directory, so existence alone does not make a
  // path loadable.
  EXPECT_FALSE(loader.LoadFromFile(folder.Path().string(), &layout));
  EXPECT_FALSE(loader.LoadFromFile("", &layout));
  const std::string good = folder.Write("good.aui", "<dialog width=\"50\" height=\"40\"/>");
  EXPECT_TRUE(loader.LoadFromFile(good, &layout));
  EXPECT_EQ(layout.size, (platform::Size{50, 40}));
}

TEST(LayoutLoaderTest, ReadsUtf16WithAByteOrderMark) {
  // The leading U+FEFF is the byte order mark from which the encoding is recognised, as there is
  // no XML declaration.
  const std::u16string text = u"\uFEFF<window><text name=\"v\" text=\"\u05E9\u05DC\u05D5\u05DD\"/></window>";
  Layout layout;
  ASSERT_TRUE(LayoutLoader(ControlRegistry::BuiltIn())
                  .LoadFromBuffer(text.data(), text.size() * sizeof(char16_t), &layout));
  EXPECT_EQ(ReadText(FindControl(layout.root.Get(), "v")), u"\u05E9\u05DC\u05D5\u05DD");
}

TEST(LayoutLoaderTest, ALayoutCanReplaceTheComboEditPart) {
  Layout layout;
  ASSERT_TRUE(Load(R"(<window><combo name="comb" rect="0,0,100,20">
      <edit name="cedt" rect="2,2,60,16" class="profile"/></combo></window>)",
                   &layout));
  const auto* combo = As<ComboBox>(FindControl(layout.root.Get(), "comb"));
  ASSERT_NE(combo, nullptr);
  // An edit inside a combo takes the place of the built-in edit part. Were it added beside it,
  // there would be two children.
  ASSERT_EQ(combo->Children().size(), 1u);
  EXPECT_EQ(combo->EditPart()->Style().styleClass, "profile");
  EXPECT_EQ(combo->EditPart()->Rect(), (platform::Rect{2, 2, 62, 18}));
}

}  // namespace
}  // namespace skin::test
