// Every operation on a null object, or on an object of the wrong kind,
// does nothing and returns 0.
#include <functional>

#include "skin/controls/button.h"
#include "skin/controls/combo_box.h"
#include "skin_test_support.h"

namespace skin::test {
namespace {

// One call into the toolkit, reduced to a number that must be 0. The name is more than a label for
// messages: the wrong-kind test picks its target objects by it, so renaming an entry can change
// which checks run.
struct Operation {
  const char* name;
  std::function<std::intptr_t(Object*)> call;
  bool takesAnyObject = true;  // false: typed parameter, null case only
};

// Turns a returned pointer into 1 or 0, so that calls returning pointers fit the same comparison
// with 0.
std::intptr_t Ptr(const void* p) { return p != nullptr ? 1 : 0; }

// Serves only as a valid handler address. The calls that take it are therefore refused because of
// the object, not because of a missing handler.
std::intptr_t Handler(Object*, std::uint32_t, const void*, void*) { return 1; }

// The table is built on the first call and shared by both tests. The lambdas capture nothing; they
// can use row because it is static too.
const std::vector<Operation>& Operations() {
  static const EventMapRow row{"x", &Handler, nullptr};
  static const std::vector<Operation> operations = {
      {"FindControl", [](Object* o) { return Ptr(FindControl(o, "cedt")); }},
      {"BindEventMap", [](Object* o) { return BindEventMap(o, &row, 1); }},
      {"SetVisible", [](Object* o) { return SetVisible(o, 0); }},
      {"IsEnabled", [](Object* o) { return IsEnabled(o); }},
      {"SetEnabled", [](Object* o) { return SetEnabled(o, 0); }},
      {"SetParentControl", [](Object* o) { return SetParentControl(o, nullptr, -1); }},
      {"SetEventCallback", [](Object* o) { return SetEventCallback(o, &Handler, nullptr); }},
      {"GetControlName",
       [](Object* o) {
         // 260 bytes hold the longest name GetControlName copies, 259 bytes and the terminator.
         char name[260] = "unchanged";
         return GetControlName(o, name) + (std::string_view(name) == "unchanged" ? 0 : 100);
       }},
      {"GetControlRect",
       [](Object* o) {
         platform::Rect rect;
         return GetControlRect(o, &rect);
       }},
      {"SetControlRect", [](Object* o) { return SetControlRect(o, {1, 2, 3, 4}); }},
      {"SetHintText", [](Object* o) { return SetHintText(o, u"hint"); }},
      {"EnableHint", [](Object* o) { return EnableHint(o, 1); }},
      {"ConfigureScrollPane", [](Object* o) { return ConfigureScrollPane(o, 0, 1); }},
      {"GetCheck", [](Object* o) { return GetCheck(o); }},
      {"SetCheck", [](Object* o) { return SetCheck(o, 1); }},
      {"GetText",
       [](Object* o) {
         // Covers both forms of the call: copying into a buffer of eight units, and asking for the
         // length with capacity 0 and no buffer.
         char16_t buffer[8] = u"keep";
         return GetText(o, 8, buffer) + GetText(o, 0, nullptr) +
                (buffer[0] == u'k' ? 0 : 100);
       }},
      {"SetText", [](Object* o) { return SetText(o, u"text"); }},
      {"GetSliderPos", [](Object* o) { return GetSliderPos(o); }},
      {"SetSliderPos", [](Object* o) { return SetSliderPos(o, 5); }},
      {"GetSliderInfo",
       [](Object* o) {
         // A valid output structure is passed, which leaves the object as the only reason to
         // return 0.
         SliderInfo info;
         return GetSliderInfo(o, &info);
       }},
      {"SetSliderInfo", [](Object* o) { return SetSliderInfo(o, SliderInfo{}); }},
      {"SliderRefresh", [](Object* o) { return SliderRefresh(o); }},
      {"ComboDeleteItem", [](Object* o) { return ComboDeleteItem(o, 0); }},
      {"ComboReset", [](Object* o) { return ComboReset(o); }},
      {"ComboGetSel", [](Object* o) { return ComboGetSel(o); }},
      {"ComboSetSel", [](Object* o) { return ComboSetSel(o, -1); }},
      {"ComboCount", [](Object* o) { return ComboCount(o); }},
      {"EnableItemHints", [](Object* o) { return EnableItemHints(o, 1); }},
      {"ComboAppendItem", [](Object* o) { return ComboAppendItem(o, u"a"); }},
      {"ComboAddItem", [](Object* o) { return ComboAddItem(o, 0, u"a"); }},
      {"ComboFindExact", [](Object* o) { return ComboFindExact(o, -1, u"a"); }},
      {"SetItemHint", [](Object* o) { return SetItemHint(o, 0, u"a"); }},
      {"ComboGetItemText",
       [](Object* o) {
         char16_t buffer[8] = u"keep";
         return ComboGetItemText(o, 0, 8, buffer) + (buffer[0] == u'k' ? 0 : 100);
       }},
      {"LoadResourcePackage", [](Object* o) { return Ptr(LoadResourcePackage(o, u"/x.aui")); }},
      {"FindResourceText", [](Object* o) { return Ptr(FindResourceText(o, 23)); }},
      {"SetGlobalSetting",
       [](Object* o) { return SetGlobalSetting(o, {SettingLanguage, 0x6465}); }},
      {"GetGlobalSetting",
       [](Object* o) { return GetGlobalSetting(o, {SettingLanguage, 0x6465}); }},
      {"Tsi0SetGValue(other slot)", [](Object* o) { return Tsi0SetGValue(7, o); }},
      {"DestroyApp", [](Object*) { return DestroyApp(nullptr); }, false},
      {"RunMessageLoop", [](Object*) { return RunMessageLoop(nullptr); }, false},
      {"GetMainWindow", [](Object*) { return Ptr(GetMainWindow(nullptr)); }, false},
      {"GetResourceManager", [](Object*) { return Ptr(GetResourceManager(nullptr)); }, false},
      {"LoadPanel", [](Object*) { return Ptr(LoadPanel(nullptr, u"a.aui")); }, false},
      {"OpenDialog",
       [](Object*) {
         // The descriptor names a layout file, so the null first argument is what makes the call
         // return nothing.
         DialogDescriptor descriptor;
         descriptor.layoutFile = u"a.aui";
         return Ptr(OpenDialog(nullptr, descriptor));
       },
       false},
      {"CloseWindow", [](Object*) { return CloseWindow(nullptr); }, false},
      {"GetWindowHandle",
       [](Object*) { return static_cast<std::intptr_t>(GetWindowHandle(nullptr)); }, false},
      {"GetRootContainer", [](Object*) { return Ptr(GetRootContainer(nullptr)); }, false},
      {"Tsi0Retain", [](Object*) { return Tsi0Retain(nullptr); }, false},
      {"Tsi0Release", [](Object*) { return Tsi0Release(nullptr); }, false},
  };
  return operations;
}

class NullObjectTest : public ToolkitTest {};

TEST_F(NullObjectTest, EveryOperationOnNullReturnsZero) {
  // Entries for typed parameters ignore the argument and pass their own null. The slot entry uses
  // slot 7 because clearing the captured control slot with null succeeds and returns 1, which
  // would fail here.
  for (const Operation& operation : Operations()) {
    EXPECT_EQ(operation.call(nullptr), 0) << operation.name;
  }
}

TEST_F(NullObjectTest, EveryOperationOnTheWrongKindReturnsZeroAndChangesNothing) {
  // A settings object is the wrong kind for every control operation, a
  // button for the settings and resource operations, and a combo box
  // (a control with an edit part) for the check, slider and text ones.
  Object* settings = Tsi0CreateObj(SettingsObjectClass);
  // Created through the toolkit as a counted object, so the test owns one reference and gives it
  // back at the end.
  ASSERT_NE(settings, nullptr);
  Ref<Button> button = MakeRef<Button>();
  button->SetName("butn");
  button->SetText(u"caption");
  Ref<ComboBox> combo = MakeRef<ComboBox>();
  // Records the starting language, 0x656E for "en", which is compared again after the loop.
  ASSERT_EQ(GetGlobalSetting(settings, {SettingLanguage, 0}), 0x656E);

  for (const Operation& operation : Operations()) {
    // These entries never look at the object they are given, so running them again here would only
    // repeat the null test.
    if (!operation.takesAnyObject) continue;
    const std::string_view name = operation.name;
    // Sorts by exclusion: what is not a settings or resource call counts as a control operation,
    // and that includes the Tsi0SetGValue entry. A new settings or resource call needs one of
    // these prefixes or a further condition.
    const bool controlOperation = !name.starts_with("SetGlobal") && !name.starts_with("GetGlobal") &&
                                  !name.starts_with("LoadResource") &&
                                  !name.starts_with("FindResource");
    if (controlOperation) {
      EXPECT_EQ(operation.call(settings), 0) << operation.name << " on a settings object";
    } else {
      EXPECT_EQ(operation.call(button.Get()), 0) << operation.name << " on a button";
    }
    // These calls are valid on a combo box and would really work there, so they are kept from the
    // combo run below.
    const bool comboOperation = name.starts_with("Combo") || name == "EnableItemHints" ||
                                name == "SetItemHint";
    // These calls accept controls of different kinds and may well succeed on a combo box;
    // IsEnabled, for one, returns 1 for an enabled control. A new operation of this sort must be
    // added to the list, or the combo run will report it as a failure.
    const bool genericControlOperation =
        name == "FindControl" || name == "BindEventMap" || name == "SetVisible" ||
        name == "IsEnabled" || name == "SetEnabled" || name == "SetParentControl" ||
        name == "SetEventCallback" || name == "GetControlName" || name == "GetControlRect" ||
        name == "SetControlRect" || name == "SetHintText" || name == "EnableHint";
    // What remains is meant for one particular kind of object: the scroll pane, check, text and
    // slider calls, and the slot entry. The combo box has an edit part, but a text call on the
    // combo itself must still return 0 and not be passed on to that part.
    if (!comboOperation && !genericControlOperation && controlOperation) {
      EXPECT_EQ(operation.call(combo.Get()), 0) << operation.name << " on a combo box";
    }
  }
  // SetGlobalSetting was tried with 0x6465 on the button, so a change that got through in spite of
  // the wrong object would show here as another language.
  EXPECT_EQ(GetGlobalSetting(settings, {SettingLanguage, 0}), 0x656E);
  // The button went through the settings and resource calls only; its caption must have survived
  // them.
  EXPECT_EQ(button->Text(), u"caption");
  EXPECT_EQ(combo->Count(), 0);
  // Balances Tsi0CreateObj. The button and the combo box are released by their Ref holders.
  Tsi0Release(settings);
}

}  // namespace
}  // namespace skin::test
