// Event delivery: control callbacks, event maps by name, their order, and
// the rule that setting state raises no event.
#include <functional>
#include <string>
#include <vector>

#include "skin/controls/button.h"
#include "skin/controls/check_box.h"
#include "skin/controls/combo_box.h"
#include "skin/controls/container.h"
#include "skin/controls/edit_box.h"
#include "skin/controls/frame.h"
#include "skin/controls/scroll_pane.h"
#include "skin/controls/slider.h"
#include "skin/controls/text_view.h"
#include "skin/input.h"
#include "skin_test_support.h"

namespace skin::test {
namespace {

// One handler call as it arrived. The data pointer is kept as given, without copying what it
// points to, so it is good for comparing addresses and should not be read after the raise.
struct Call {
  std::string who;
  Object* source;
  std::uint32_t code;
  const void* data;
};

// One log shared by several handlers, so the order of its entries is the order in which they ran.
struct Recorder {
  std::vector<Call> calls;
};

// The context passed to Record. The tag tells which registration was reached; the recorder is not
// owned and must outlive the raise.
struct Tagged {
  Recorder* recorder;
  std::string tag;
};

// The context must point to a Tagged, as the cast is unchecked. The result 7 is an arbitrary
// nonzero value that a test can recognise when RaiseEvent hands it back.
std::intptr_t Record(Object* source, std::uint32_t code, const void* data, void* context) {
  auto* tagged = static_cast<Tagged*>(context);
  tagged->recorder->calls.push_back({tagged->tag, source, code, data});
  return 7;
}

// The name is set before the control joins the tree, and the returned Ref lets the test keep its
// own hold on the control.
template <class T>
Ref<Control> Add(Control* parent, const char* name) {
  Ref<Control> control = MakeRef<T>();
  control->SetName(name);
  control->SetParent(parent, -1);
  return control;
}

class EventsTest : public ToolkitTest {
 protected:
  // Both contexts below hold the address of this log. A new fixture is made for each test, so the
  // log starts empty.
  Recorder recorder;
  Tagged map{&recorder, "map"};
  Tagged callback{&recorder, "callback"};
};

TEST_F(EventsTest, CallbackAndBoundRowBothRunCallbackFirst) {
  Ref<Control> root = MakeRef<Container>();
  Ref<Control> frame = Add<Frame>(root.Get(), "frame");
  Ref<Control> button = Add<Button>(frame.Get(), "butn_save");
  // The row is bound on the root, two levels above the button, and finds it by name alone.
  const EventMapRow rows[] = {{"butn_save", &Record, &map}};
  ASSERT_EQ(BindEventMap(root.Get(), rows, 1), 1);
  ASSERT_EQ(SetEventCallback(button.Get(), &Record, &callback), 1);

  const EventPoint point{3, 4};
  // Both handlers return 7, so this shows that a handler's result reaches the caller, not which of
  // the two supplied it.
  EXPECT_EQ(RaiseEvent(button.Get(), EventClick, &point), 7);
  ASSERT_EQ(recorder.calls.size(), 2u);
  EXPECT_EQ(recorder.calls[0].who, "callback");
  EXPECT_EQ(recorder.calls[1].who, "map");
  EXPECT_EQ(recorder.calls[1].source, button.Get());
  EXPECT_EQ(recorder.calls[1].code, EventClick);
  // The same address arrives, so the event data is passed through and not copied on the way.
  EXPECT_EQ(recorder.calls[1].data, &point);
}

TEST_F(EventsTest, ARowWithANullHandlerUnbindsThatNameOnly) {
  Ref<Control> root = MakeRef<Container>();
  Ref<Control> save = Add<Button>(root.Get(), "butn_save");
  Ref<Control> del = Add<Button>(root.Get(), "butn_Del");
  const EventMapRow bind[] = {{"butn_save", &Record, &map}, {"butn_Del", &Record, &map}};
  const EventMapRow unbind[] = {{"butn_save", nullptr, nullptr}};
  BindEventMap(root.Get(), bind, 2);
  // A second bind on the same container merges by name: "butn_Del" is not mentioned and keeps its
  // row.
  BindEventMap(root.Get(), unbind, 1);

  RaiseEvent(save.Get(), EventClick, nullptr);
  RaiseEvent(del.Get(), EventClick, nullptr);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].source, del.Get());

  // Binding again replaces the row instead of adding a second one.
  Tagged other{&recorder, "other"};
  const EventMapRow rebind[] = {{"butn_Del", &Record, &other}};
  BindEventMap(root.Get(), rebind, 1);
  // The log still holds the earlier click, which would spoil the count of one.
  recorder.calls.clear();
  RaiseEvent(del.Get(), EventClick, nullptr);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].who, "other");
}

TEST_F(EventsTest, TheNearestBindingContainerHandlesANameAndOnlyForItsSubtree) {
  // The main window and the panel inside it both bind "butn_Default".
  Ref<Control> root = MakeRef<Container>();
  Ref<Control> ownButton = Add<Button>(root.Get(), "butn_Default");
  Ref<Control> host = Add<Container>(root.Get(), "Main");
  Ref<Control> panel = Add<Container>(host.Get(), "panel");
  Ref<Control> panelButton = Add<Button>(panel.Get(), "butn_Default");
  // This button has the bound name but no parent, so no map applies to it and three raises give
  // two calls.
  Ref<Control> outside = MakeRef<Button>();
  outside->SetName("butn_Default");
  Tagged mainMap{&recorder, "main"};
  Tagged panelMap{&recorder, "panel"};
  const EventMapRow mainRows[] = {{"butn_Default", &Record, &mainMap}};
  const EventMapRow panelRows[] = {{"butn_Default", &Record, &panelMap}};
  BindEventMap(root.Get(), mainRows, 1);
  BindEventMap(panel.Get(), panelRows, 1);

  // The search goes from the control up through its parents. The panel binds the name first and
  // the root's row is not run as well, so one click gives one call.
  RaiseEvent(panelButton.Get(), EventClick, nullptr);
  RaiseEvent(ownButton.Get(), EventClick, nullptr);
  RaiseEvent(outside.Get(), EventClick, nullptr);
  ASSERT_EQ(recorder.calls.size(), 2u);
  EXPECT_EQ(recorder.calls[0].who, "panel");
  EXPECT_EQ(recorder.calls[1].who, "main");

  // A binding also reaches controls added after it was made.
  Ref<Control> late = Add<Button>(host.Get(), "butn_Default");
  recorder.calls.clear();
  RaiseEvent(late.Get(), EventClick, nullptr);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].who, "main");
}

TEST_F(EventsTest, DisabledOrHiddenControlsRaiseNoCommandsButStillSeeTheMouse) {
  Ref<Control> root = MakeRef<Container>();
  Ref<Control> panel = Add<Container>(root.Get(), "panel");
  Ref<Control> button = Add<Button>(panel.Get(), "butn");
  SetEventCallback(button.Get(), &Record, &callback);

  SetEnabled(button.Get(), 0);
  RaiseEvent(button.Get(), EventClick, nullptr);
  // Enabled again, so that in the next raise the hidden panel is the sole reason for silence.
  SetEnabled(button.Get(), 1);
  // Hiding the parent is enough: a control counts as hidden when a container above it is, even
  // though its own flag is unchanged.
  SetVisible(panel.Get(), 0);
  RaiseEvent(button.Get(), EventSliderChanged, nullptr);
  EXPECT_TRUE(recorder.calls.empty());

  const EventPoint point{1, 1};
  // The panel is still hidden here, yet the mouse event gets through, since the block applies to
  // commands alone.
  RaiseEvent(button.Get(), EventMouseUp, &point);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].code, EventMouseUp);
}

TEST_F(EventsTest, AHandlerMayReleaseItsOwnControl) {
  Ref<Control> root = MakeRef<Container>();
  Ref<Control> button = Add<Button>(root.Get(), "butn");
  // Holds pointers to the test's own Refs, so that the handler can empty them while the event is
  // still being delivered.
  struct Context {
    Ref<Control>* root;
    Ref<Control>* button;
    bool ran = false;
  } context{&root, &button};
  const EventMapRow rows[] = {{"butn",
                               [](Object*, std::uint32_t, const void*, void* c) -> std::intptr_t {
                                 // A lambda without captures converts to the plain handler
                                 // pointer, so its state has to come through the context.
                                 auto* ctx = static_cast<Context*>(c);
                                 // With the button's Ref and then the root's gone, the test holds
                                 // neither the control nor its tree. RaiseEvent therefore cannot
                                 // rely on its caller's references once a handler has run.
                                 ctx->button->Reset();
                                 ctx->root->Reset();
                                 ctx->ran = true;
                                 return 0;
                               },
                               &context}};
  BindEventMap(root.Get(), rows, 1);
  // The handler empties the Ref during the call, so this pointer must not be used after RaiseEvent
  // returns.
  Control* raw = button.Get();
  RaiseEvent(raw, EventClick, nullptr);
  EXPECT_TRUE(context.ran);
  EXPECT_FALSE(root);
}

TEST_F(EventsTest, NoSettingOperationRaisesAnEvent) {
  Ref<Control> root = MakeRef<Container>();
  Ref<Control> button = Add<Button>(root.Get(), "butn");
  Ref<Control> check = Add<CheckBox>(root.Get(), "chck");
  Ref<Control> slider = Add<Slider>(root.Get(), "hscrl");
  Ref<Control> edit = Add<EditBox>(root.Get(), "cedt_value");
  Ref<Control> combo = Add<ComboBox>(root.Get(), "comb");
  Ref<Control> view = Add<TextView>(root.Get(), "view");
  Ref<Control> pane = Add<ScrollPane>(root.Get(), "scpn");
  // A second parent for the SetParentControl entry to move the button to.
  Ref<Control> other = Add<Container>(root.Get(), "other");
  Object* comboEdit = FindControl(combo.Get(), "cedt");
  ASSERT_NE(comboEdit, nullptr);
  // Eight controls get both a row here and a callback below, so an event sent by either route
  // would be logged.
  const EventMapRow rows[] = {{"butn", &Record, &map}, {"chck", &Record, &map},
                              {"hscrl", &Record, &map}, {"cedt_value", &Record, &map},
                              {"comb", &Record, &map}, {"view", &Record, &map},
                              {"scpn", &Record, &map}, {"cedt", &Record, &map}};
  // The count must match the number of rows, as the array is passed as a bare pointer.
  BindEventMap(root.Get(), rows, 8);
  for (Object* control : std::initializer_list<Object*>{button.Get(), check.Get(), slider.Get(), edit.Get(), combo.Get(),
                          view.Get(), pane.Get(), comboEdit}) {
    SetEventCallback(control, &Record, &callback);
  }
  SliderInfo range;
  range.lowerBound = 0;
  range.extent = 100;
  // The later SetSliderPos to 70 stays inside [0, 100] and differs from 40, so it really changes
  // the position.
  range.position = 40;

  // The entries run in order and build on each other. The combo box gets "one", then "zero" before
  // it, which makes index 1 valid to select; deleting index 0 leaves one item for the hint, and
  // the reset comes last. A new combo box entry has to fit that sequence.
  const std::vector<std::pair<const char*, std::function<int()>>> settings = {
      {"SetCheck", [&] { return SetCheck(check.Get(), 1) + SetCheck(check.Get(), 0); }},
      {"SetSliderInfo", [&] { return SetSliderInfo(slider.Get(), range); }},
      {"SetSliderPos", [&] { return SetSliderPos(slider.Get(), 70); }},
      {"SliderRefresh", [&] { return SliderRefresh(slider.Get()); }},
      {"SetText", [&] { return SetText(edit.Get(), u"12") + SetText(view.Get(), u"v"); }},
      {"SetText button", [&] { return SetText(button.Get(), u"OK"); }},
      {"ComboAppendItem", [&] { return ComboAppendItem(combo.Get(), u"one"); }},
      {"ComboAddItem", [&] { return ComboAddItem(combo.Get(), 0, u"zero"); }},
      {"ComboSetSel", [&] { return ComboSetSel(combo.Get(), 1) + ComboSetSel(combo.Get(), -1); }},
      {"ComboDeleteItem", [&] { return ComboDeleteItem(combo.Get(), 0); }},
      {"SetItemHint", [&] { return SetItemHint(combo.Get(), 0, u"h"); }},
      {"EnableItemHints", [&] { return EnableItemHints(combo.Get(), 1); }},
      {"ComboReset", [&] { return ComboReset(combo.Get()); }},
      {"SetEnabled", [&] { return SetEnabled(button.Get(), 0) + SetEnabled(button.Get(), 1); }},
      {"SetVisible", [&] { return SetVisible(button.Get(), 0) + SetVisible(button.Get(), 1); }},
      {"SetControlRect", [&] { return SetControlRect(slider.Get(), {0, 0, 200, 20}); }},
      {"SetHintText", [&] { return SetHintText(comboEdit, u"tip") + EnableHint(comboEdit, 1); }},
      {"ConfigureScrollPane", [&] { return ConfigureScrollPane(pane.Get(), 0, 1); }},
      {"SetParentControl",
       [&] { return SetParentControl(button.Get(), other.Get(), -1) +
                    SetParentControl(button.Get(), root.Get(), -1); }},
  };
  for (const auto& [name, set] : settings) {
    // A setter that refused its arguments would raise nothing and prove nothing, so success is
    // checked first. Entries that add two results need just a positive sum.
    EXPECT_GT(set(), 0) << name;
    EXPECT_TRUE(recorder.calls.empty()) << name << " raised an event";
    // Clears the log after a failure, so that the next setter is not blamed for this one's event.
    recorder.calls.clear();
  }
}

}  // namespace
}  // namespace skin::test
