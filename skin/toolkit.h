// The skin toolkit's operations as the program calls them. Every operation
// on a null object, or on an object of the wrong kind, does nothing and
// returns 0. Setting state never raises an event; only user input does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/platform.h"
#include "platform/types.h"

namespace skin {

class Object;       // counted toolkit object: controls, windows, the application, ...
class Window;
class Application;

// ---- Records ------------------------------------------------------------

struct SettingRecord {
  std::int32_t kind = 0;
  std::int32_t value = 0;
};
inline constexpr std::int32_t SettingLanguage = 2;         // value: a LanguageCode
inline constexpr std::int32_t SettingLayoutDirection = 3;  // 1 left-to-right, 2 right-to-left
inline constexpr std::int32_t LayoutLeftToRight = 1;
inline constexpr std::int32_t LayoutRightToLeft = 2;

inline constexpr int SettingsObjectClass = 256;
// Controls made at run time (Tsi0CreateObj), for content a layout cannot
// know in advance; each starts empty at (0,0,0,0), visible and enabled.
inline constexpr int ButtonObjectClass = 257;
inline constexpr int CheckBoxObjectClass = 258;
inline constexpr int SliderObjectClass = 259;  // horizontal
inline constexpr int EditObjectClass = 260;
inline constexpr int ComboObjectClass = 261;    // with its edit part, read-only
inline constexpr int TextObjectClass = 262;
inline constexpr int FrameObjectClass = 263;
inline constexpr int EngineOptionRightToLeft = 8;
inline constexpr int CapturedControl = 1;  // global value slot

// Event codes.
inline constexpr std::uint32_t EventClick = 1000;
inline constexpr std::uint32_t EventSliderMoving = 1005;   // while the thumb is dragged
inline constexpr std::uint32_t EventSliderChanged = 1021;  // keyboard, wheel, release
inline constexpr std::uint32_t EventSelChange = 2031;
inline constexpr std::uint32_t EventMouseMove = 0x40000001;
inline constexpr std::uint32_t EventMouseDown = 0x40000002;
inline constexpr std::uint32_t EventMouseUp = 0x40000003;

// Data of the three mouse events: the cursor relative to the window.
struct EventPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// Data of the two slider events: the position the user moved the slider to.
struct SliderEventData {
  std::int32_t position = 0;
};

// (source control, event code, event data, context) -> value.
using EventHandler = std::intptr_t (*)(Object* source, std::uint32_t code, const void* data,
                                       void* context);

struct EventMapRow {
  const char* name = nullptr;
  EventHandler handler = nullptr;
  void* context = nullptr;
};

struct SliderInfo {
  std::uint32_t size = 32;
  std::uint32_t mask = 0x3F;
  std::int32_t lowerBound = 0;
  std::int32_t extent = 0;       // maximum - minimum
  std::int32_t pageSize = 0;
  std::int32_t position = 0;
  std::int32_t trackPosition = 0;
  std::int32_t reserved = 0;
};
static_assert(sizeof(SliderInfo) == 32);

// Result callback of a dialog: result 1 = first button, 2 = second button,
// 0 = close button or Escape.
using DialogResultCallback = std::int32_t (*)(void* context, std::int32_t result);

struct DialogDescriptor {
  std::uint32_t size = 64;
  std::uint32_t modal = 0;
  std::uint32_t reserved2 = 0;
  const char16_t* layoutFile = nullptr;
  DialogResultCallback resultCallback = nullptr;
  void* context = nullptr;
  std::int32_t x = 0;   // screen position of the dialog's top-left corner
  std::int32_t y = 0;
  std::uint32_t reserved8 = 0;
  std::uint32_t reserved9 = 0;
  const char* firstButton = nullptr;
  const char* secondButton = nullptr;
  const char* dragControl = nullptr;
  std::uint32_t reserved13 = 0;
  const char* closeButton = nullptr;
  std::uint32_t last = 1;
};

inline constexpr std::size_t AppTextChars = 260;

struct AppDescriptor {
  std::uint32_t size = 2120;
  std::uintptr_t instance = 0;
  std::int32_t showCommand = 0;
  std::uint32_t reserved = 0;
  char16_t skinFolder[AppTextChars] = {};
  char16_t mainLayout[AppTextChars] = {};
  char16_t windowTitle[AppTextChars] = {};
  char16_t moduleName[AppTextChars] = {};
  std::uint32_t reservedWords[4] = {};
  std::int32_t firstIcon = 0;
  std::int32_t secondIcon = 0;
};

// ---- Core and engine ----------------------------------------------------

bool Tsi0InitCore();
// The engine runs on the given services (the real ones or the fakes).
bool Tsi0InitEngine(const platform::Platform& services);
void Tsi0UninitEngine();
void Tsi0UninitCore();

// A new object of the class (the settings object or one of the control
// classes above) with one reference, or null.
Object* Tsi0CreateObj(int objectClass);
// Reference counts: a holder that keeps an object beyond one call retains it.
int Tsi0Retain(Object* object);
int Tsi0Release(Object* object);
int Tsi0ConfigEngine(int option, std::intptr_t value);
Object* Tsi0GetGValue(int slot);
int Tsi0SetGValue(int slot, Object* value);

std::int32_t SetGlobalSetting(Object* settings, const SettingRecord& record);
// The setting's value, or record.value when it has none.
std::int32_t GetGlobalSetting(Object* settings, const SettingRecord& record);

// ---- Application --------------------------------------------------------

// Loads the main layout from the skin folder beside the program and makes
// the main window (hidden); null on failure.
Application* CreateTsiAppW(const AppDescriptor& descriptor);
int DestroyApp(Application* app);
// Runs until the quit message; returns its exit code.
int RunMessageLoop(Application* app);
// Hands `task` to the UI thread: the message loop runs it once the message
// this posts comes round. Callable from any thread; the tasks of one thread
// run in the order they were posted. Without a running engine the task is
// dropped.
void PostToUiThread(std::function<void()> task);
// Runs the tasks posted so far, on the calling (UI) thread; the message
// loop calls it. Returns how many ran.
int RunPostedTasks();
Window* GetMainWindow(Application* app);
Object* GetResourceManager(Application* app);
// A new container built from the layout file, with one reference, or null.
Object* LoadPanel(Application* app, const char16_t* layoutFile);
// Opens and shows a dialog; null on failure.
Window* OpenDialog(Application* app, const DialogDescriptor& descriptor);

// ---- Windows ------------------------------------------------------------

int CloseWindow(Window* window);
platform::NativeWindow GetWindowHandle(Window* window);
Object* GetRootContainer(Window* window);

// ---- Controls -----------------------------------------------------------
// Objects handed out here are borrowed: they live as long as their owner.

Object* FindControl(Object* container, const char* name);  // searches the whole subtree
int BindEventMap(Object* container, const EventMapRow* rows, int count);
int SetVisible(Object* control, int visible);
int IsEnabled(Object* control);
int SetEnabled(Object* control, int enabled);
// An edit box that shows a value the user cannot change; 0 for other controls.
int SetReadOnly(Object* control, int readOnly);
// Moves the control under `parent` (null detaches it); index -1 appends.
int SetParentControl(Object* control, Object* parent, int index);
// Gives `control` the look `from` has from its layout (style class, font,
// colours, alignment, anchors and the renderer's other hooks), so that a
// control made at run time matches a template the layout holds.
int CopyControlStyle(Object* control, Object* from);
// Marks the control's text (and a combo box's items) as left-to-right
// whatever the window's direction, so that a mirrored window shows "60 Hz"
// as written and not as "Hz 60".
int SetLeftToRightText(Object* control, int leftToRight);
// Renames a control (8-bit, at most 259 bytes; longer names are cut).
int SetControlName(Object* control, const char* name);
int SetEventCallback(Object* control, EventHandler handler, void* context);
// 8-bit name into a buffer of 260 bytes; returns its length.
int GetControlName(Object* control, char* buffer);
int GetControlRect(Object* control, platform::Rect* rect);
int SetControlRect(Object* control, const platform::Rect& rect);
int SetHintText(Object* control, const char16_t* text);
int EnableHint(Object* control, int enable);
int ConfigureScrollPane(Object* control, int first, int second);

// Shows `picture` (opaque 0xAARRGGBB pixels) in an image control instead
// of its resource image, scaled by the control's fit; null shows the
// resource image again. The control keeps a reference, never a copy.
int SetImagePicture(Object* image, std::shared_ptr<const platform::Image> picture);

int GetCheck(Object* control);
int SetCheck(Object* control, int checked);

// Text of an edit, view, button, check box or resource text. With capacity 0
// and no buffer, returns the length; otherwise copies at most capacity - 1
// units and a terminator and returns the units copied.
int GetText(Object* control, int capacity, char16_t* buffer);
int SetText(Object* control, const char16_t* text);

int GetSliderPos(Object* slider);
int SetSliderPos(Object* slider, int position);
int GetSliderInfo(Object* slider, SliderInfo* info);
int SetSliderInfo(Object* slider, const SliderInfo& info);
int SliderRefresh(Object* slider);

int ComboDeleteItem(Object* combo, int index);
int ComboReset(Object* combo);
int ComboGetSel(Object* combo);  // index, or -1 when nothing is selected
int ComboSetSel(Object* combo, int index);
int ComboCount(Object* combo);
int EnableItemHints(Object* combo, int enable);
int ComboAppendItem(Object* combo, const char16_t* text);
int ComboAddItem(Object* combo, int index, const char16_t* text);
int ComboFindExact(Object* combo, int start, const char16_t* text);  // index or -1
int SetItemHint(Object* combo, int index, const char16_t* text);
int ComboGetItemText(Object* combo, int index, int capacity, char16_t* buffer);

// ---- Resources ----------------------------------------------------------

Object* LoadResourcePackage(Object* resourceManager, const char16_t* path);
Object* FindResourceText(Object* package, int id);

}  // namespace skin
