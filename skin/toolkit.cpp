// The program-facing operations: argument and kind checks, then the model.
#include "skin/toolkit.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <mutex>
#include <utility>

#include "platform/text.h"
#include "skin/application.h"
#include "skin/control_registry.h"
#include "skin/controls/check_box.h"
#include "skin/controls/combo_box.h"
#include "skin/controls/edit_box.h"
#include "skin/controls/image.h"
#include "skin/controls/scroll_pane.h"
#include "skin/controls/slider.h"
#include "skin/engine.h"
#include "skin/file_util.h"
#include "skin/input.h"
#include "skin/layout_loader.h"
#include "skin/resource_manager.h"
#include "skin/settings_object.h"
#include "skin/window.h"
#include "skin/window_driver.h"

#ifndef VIVEDUZA_DATA_SUBDIR
#define VIVEDUZA_DATA_SUBDIR "share/viveduza-property"
#endif

namespace skin {

namespace {

// Caps the count at the largest int, so a very long text cannot come back as a negative length.
int Length(std::size_t units) {
  return static_cast<int>(std::min<std::size_t>(units, std::numeric_limits<int>::max()));
}

std::u16string TextOf(const char16_t* text) {
  return text != nullptr ? std::u16string(text) : std::u16string();
}

std::u16string FieldText(const char16_t (&field)[AppTextChars]) {
  return std::u16string(platform::BufferText(field, AppTextChars));
}

// GetText's rule: no buffer or no capacity asks the length.
int CopyOut(const std::u16string& text, int capacity, char16_t* buffer) {
  // The length leaves out the terminator: a text of 5 units answers 5, and the caller then needs a
  // capacity of 6 to get it whole.
  if (buffer == nullptr || capacity <= 0) return Length(text.size());
  return Length(platform::CopyText(buffer, static_cast<std::size_t>(capacity), text));
}

platform::ShowCommand ShowCommandFor(std::int32_t command) {
  // Classic show command numbers; a hidden start would leave the user
  // without a window, so anything else shows it normally.
  switch (command) {
    case 2:
    case 6:
    case 7:
      return platform::ShowCommand::Minimize;
    case 3:
      return platform::ShowCommand::Maximize;
    case 4:
    case 8:
      return platform::ShowCommand::ShowNoActivate;
    default:
      return platform::ShowCommand::Normal;
  }
}

// Loads a layout of the application with its texts resolved.
bool LoadAppLayout(Application& app, const std::u16string& file, Layout* layout) {
  const std::string path = app.LayoutPath(file);
  if (!LayoutLoader(ControlRegistry::BuiltIn()).LoadFromFile(path, layout)) return false;
  ResourceManager* resources = app.Resources();
  if (resources == nullptr) return true;
  if (!layout->resources.empty()) {
    // The path is taken relative to the layout's own folder. The package has to be loaded before
    // ResolveResources runs, or ids it defines would not be found. The result is ignored, so a
    // package that cannot be read does not fail the layout.
    resources->LoadPackage(JoinPath(FolderOf(path), NormalisePath(layout->resources)));
  }
  layout->root->ResolveResources(*resources);
  // A negative id means that the title is no reference; 0 is a usable id here, while WindowIcons
  // reads 0 as no icon.
  if (layout->titleRef.id >= 0) resources->FindText(layout->titleRef.id, &layout->title);
  return true;
}

// The descriptor's icons, as images of the loaded packages.
std::vector<platform::Image> WindowIcons(const Application& app) {
  std::vector<platform::Image> icons;
  WindowDriver* driver = GetWindowDriver();
  const ResourceManager* resources = app.Resources();
  if (driver == nullptr || resources == nullptr) return icons;
  for (const std::int32_t id : {app.Descriptor().firstIcon, app.Descriptor().secondIcon}) {
    if (id <= 0) continue;
    const std::string path = resources->ImagePath(id);
    platform::Image image;
    // An icon that cannot be decoded, or whose pixel count disagrees with its size, is left out
    // and the window goes without it; 16 by 16 needs exactly 256 pixels. The tests for positive
    // sides come before the casts, which would turn a negative side into a huge number.
    if (!path.empty() && driver->DecodeImage(path, &image) && image.width > 0 &&
        image.height > 0 &&
        image.pixels.size() ==
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
      icons.push_back(std::move(image));
    }
  }
  return icons;
}

// Work handed to the UI thread by other threads. Kept apart from the
// engine state, which only the UI thread touches.
struct PostedTasks {
  // Guards every field below, since PostToUiThread may run on any thread.
  std::mutex mutex;
  platform::WindowService* service = nullptr;  // set while the engine runs
  platform::NativeWindow wakeWindow = 0;       // the first application's main window
  std::deque<std::function<void()>> tasks;
  // True from the moment a wake message is posted until RunPostedTasks takes the queue or the wake
  // window is set anew. A failed post leaves it false, so the next PostToUiThread tries again.
  bool wakePending = false;
};

// A local static is built once, at first use, even when several threads arrive together.
PostedTasks& Posted() {
  static PostedTasks posted;
  return posted;
}

void SetPostedTasksWake(platform::WindowService* service, platform::NativeWindow window) {
  std::deque<std::function<void()>> dropped;
  {
    PostedTasks& posted = Posted();
    std::lock_guard lock(posted.mutex);
    // A null service means shutdown. Emptying the queue here also keeps the post below from
    // reaching for that null service.
    if (service == nullptr) dropped.swap(posted.tasks);
    posted.service = service;
    posted.wakeWindow = window;
    posted.wakePending = false;
    // Tasks posted before there was a window to wake wait for this one.
    if (window != 0 && !posted.tasks.empty()) {
      posted.wakePending = service->PostMessageFromAnyThread(window, MsgRunPostedTasks, 0);
    }
  }
  // Destroyed unlocked: a task's captures may post again as they go.
}

// The window whose procedure runs the tasks: the first application's main
// window while it lives.
void SetPostedTasksWindow(platform::NativeWindow window, platform::NativeWindow replacing) {
  PostedTasks& posted = Posted();
  platform::WindowService* service = nullptr;
  {
    // The lock ends with this block because SetPostedTasksWake takes the same mutex, which is not
    // recursive.
    std::lock_guard lock(posted.mutex);
    // The change goes through just when the caller names the present wake window. With main
    // windows 5 and 9 created in that order, 5 takes the free slot (0); the call for 9 also
    // expects 0, finds 5 and changes nothing. Destroying 9's application changes nothing either,
    // while destroying 5's sets the slot back to 0.
    if (posted.wakeWindow != replacing) return;
    service = posted.service;
  }
  if (service != nullptr) SetPostedTasksWake(service, window);
}

}  // namespace

// ---- Core and engine ----------------------------------------------------

bool Tsi0InitCore() {
  EngineState& engine = Engine();
  if (!engine.core) {
    ResetEngineState();
    engine.core = true;
  }
  return true;
}

bool Tsi0InitEngine(const platform::Platform& services) {
  EngineState& engine = Engine();
  if (!engine.core) return false;
  engine.services = services;
  engine.engine = true;
  // The service is set but there is no window yet: tasks posted from now on queue up without a
  // wake message until CreateTsiAppW supplies the first main window.
  SetPostedTasksWake(services.window, 0);
  return true;
}

void Tsi0UninitEngine() {
  EngineState& engine = Engine();
  if (!engine.engine) return;
  // Applications the program left behind go with the engine.
  std::vector<Application*> apps = std::move(engine.apps);
  // A moved-from vector has no guaranteed contents, so it is cleared. With the list empty, a
  // DestroyApp called during Shutdown finds no entry and cannot release the application a second
  // time; the loop walks the local list.
  engine.apps.clear();
  for (Application* app : apps) {
    app->Shutdown();
    app->Release();
  }
  engine.windows.clear();
  // Services and the engine flag are reset after the applications have shut down, so that their
  // teardown still finds both. Tasks still queued are destroyed without being run.
  SetPostedTasksWake(nullptr, 0);
  engine.services = {};
  engine.engine = false;
}

void Tsi0UninitCore() {
  // Comes first so that applications are shut down and released while the engine state still lists
  // them; it returns at once when no engine runs.
  Tsi0UninitEngine();
  ResetEngineState();
}

Object* Tsi0CreateObj(int objectClass) {
  if (!Engine().core) return nullptr;
  if (objectClass == SettingsObjectClass) return new SettingsObject();
  const char* typeName = nullptr;
  switch (objectClass) {
    case ButtonObjectClass: typeName = "button"; break;
    case CheckBoxObjectClass: typeName = "checkbox"; break;
    case SliderObjectClass: typeName = "slider"; break;
    case EditObjectClass: typeName = "edit"; break;
    case ComboObjectClass: typeName = "combo"; break;
    case TextObjectClass: typeName = "text"; break;
    case FrameObjectClass: typeName = "frame"; break;
    default: return nullptr;
  }
  // Uses the registry that LoadAppLayout gives the layout loader. Detach passes the reference to
  // the caller, who has to give it back through Tsi0Release.
  return ControlRegistry::BuiltIn().Create(typeName).Detach();
}

int Tsi0Retain(Object* object) { return object != nullptr ? object->Retain() : 0; }

int Tsi0Release(Object* object) { return object != nullptr ? object->Release() : 0; }

int Tsi0ConfigEngine(int option, std::intptr_t value) {
  if (!Engine().core || option != EngineOptionRightToLeft) return 0;
  Engine().rightToLeftOption = value != 0;
  return 1;
}

Object* Tsi0GetGValue(int slot) {
  return slot == CapturedControl ? Engine().capturedControl : nullptr;
}

int Tsi0SetGValue(int slot, Object* value) {
  if (slot != CapturedControl) return 0;
  // Null clears the slot, so it is told apart from an object that is not a control, which is
  // refused.
  if (value != nullptr && As<Control>(value) == nullptr) return 0;
  Engine().capturedControl = value;
  return 1;
}

std::int32_t SetGlobalSetting(Object* settings, const SettingRecord& record) {
  if (As<SettingsObject>(settings) == nullptr) return 0;
  EngineState& engine = Engine();
  switch (record.kind) {
    case SettingLanguage:
      if (!IsLanguageCode(record.value)) return 0;
      engine.language = record.value;
      return 1;
    case SettingLayoutDirection:
      if (record.value != LayoutLeftToRight && record.value != LayoutRightToLeft) return 0;
      engine.layoutDirection = record.value;
      return 1;
    default:
      return 0;
  }
}

std::int32_t GetGlobalSetting(Object* settings, const SettingRecord& record) {
  if (As<SettingsObject>(settings) == nullptr) return 0;
  const EngineState& engine = Engine();
  switch (record.kind) {
    case SettingLanguage:
      return engine.language;
    case SettingLayoutDirection:
      // 0 stands for a direction not set; SetGlobalSetting refuses it, and the caller's own value
      // is returned in its place. The language has no such fallback.
      return engine.layoutDirection != 0 ? engine.layoutDirection : record.value;
    default:
      return record.value;
  }
}

// ---- Application --------------------------------------------------------

Application* CreateTsiAppW(const AppDescriptor& descriptor) {
  EngineState& engine = Engine();
  if (!engine.engine || engine.services.window == nullptr || engine.services.process == nullptr) {
    return nullptr;
  }
  const std::string program = platform::Utf16ToUtf8(engine.services.process->ModuleFileName());
  // The data folders are worked out from this path, so an empty or relative one ends the call.
  if (program.empty() || program.front() != '/') return nullptr;
  const std::string programFolder = FolderOf(program);
  const std::string skinName = NormalisePath(platform::Utf16ToUtf8(FieldText(descriptor.skinFolder)));
  const std::u16string mainLayout = FieldText(descriptor.mainLayout);
  if (mainLayout.empty()) return nullptr;

  // A build tree keeps the skin folder beside the program; an installed
  // program finds it in its share folder.
  const std::string installed = JoinPath(FolderOf(programFolder), VIVEDUZA_DATA_SUBDIR);
  const std::string layoutName = NormalisePath(platform::Utf16ToUtf8(mainLayout));
  std::string dataFolder;
  // The program's own folder is tried first and wins when both hold the skin. The test looks for
  // the main layout file itself, so a skin folder without it does not count.
  for (const std::string& candidate : {programFolder, installed}) {
    if (FileExists(JoinPath(JoinPath(candidate, skinName), layoutName))) {
      dataFolder = candidate;
      break;
    }
  }
  if (dataFolder.empty()) return nullptr;

  // Until Detach at the end, this Ref holds the application, so each early return below lets go of
  // it.
  Ref<Application> app = MakeRef<Application>(descriptor, programFolder, dataFolder,
                                              JoinPath(dataFolder, skinName));
  Layout layout;
  if (!LoadAppLayout(*app, mainLayout, &layout)) return nullptr;

  std::u16string title = FieldText(descriptor.windowTitle);
  if (title.empty()) title = layout.title;
  Ref<Window> window =
      MakeRef<Window>(app.Get(), WindowRole::Main, std::move(layout.root), CurrentRightToLeft());
  window->SetMinimumSize(layout.minimumSize);
  // The window is made hidden, and RunMessageLoop shows it. Just layout.root has been moved away
  // above, so the title and sizes can still be read.
  if (!window->Create(title, {0, 0, layout.size.width, layout.size.height}, nullptr,
                      Window::Modality::Modeless, Window::Visibility::Hidden, WindowIcons(*app))) {
    return nullptr;
  }
  app->AddWindow(window);
  app->SetMainWindow(window.Get());
  // The list holds a plain pointer. The reference that Detach hands out is the one DestroyApp or
  // Tsi0UninitEngine later releases, so the caller must not release it separately.
  engine.apps.push_back(app.Get());
  SetPostedTasksWindow(window->NativeHandle(), 0);
  return app.Detach();
}

int DestroyApp(Application* app) {
  if (As<Application>(app) == nullptr) return 0;
  EngineState& engine = Engine();
  const auto it = std::find(engine.apps.begin(), engine.apps.end(), app);
  if (it == engine.apps.end()) return 0;
  engine.apps.erase(it);
  // Done before Shutdown, while the main window can still give the handle to compare, so no later
  // task sends its wake message to a window that is going away.
  if (Window* main = app->MainWindow()) SetPostedTasksWindow(0, main->NativeHandle());
  app->Shutdown();
  app->Release();
  return 1;
}

int RunMessageLoop(Application* app) {
  if (As<Application>(app) == nullptr) return 0;
  platform::WindowService* service = Services().window;
  if (service == nullptr) return 0;
  if (Window* main = app->MainWindow()) {
    const platform::NativeWindow native = main->NativeHandle();
    if (native != 0 && !service->IsWindowVisible(native)) {
      service->ShowWindow(native, ShowCommandFor(app->Descriptor().showCommand));
    }
  }
  platform::MessageRecord message;
  int exitCode = 0;
  while (service->GetMessage(&message, &exitCode)) {
    // Windows closed while a message runs go once it has returned.
    DispatchScope scope;
    service->DispatchMessage(message);
  }
  return exitCode;
}

void PostToUiThread(std::function<void()> task) {
  if (!task) return;
  PostedTasks& posted = Posted();
  std::lock_guard lock(posted.mutex);
  // The parameter outlives the lock, so a dropped task's captures are destroyed unlocked and may
  // post again.
  if (posted.service == nullptr) return;
  posted.tasks.push_back(std::move(task));
  // One message wakes the loop for every task queued until it runs them.
  if (!posted.wakePending && posted.wakeWindow != 0) {
    posted.wakePending =
        posted.service->PostMessageFromAnyThread(posted.wakeWindow, MsgRunPostedTasks, 0);
  }
}

int RunPostedTasks() {
  std::deque<std::function<void()>> tasks;
  {
    PostedTasks& posted = Posted();
    std::lock_guard lock(posted.mutex);
    // Taking the whole queue lets the tasks run without the lock, so they may call PostToUiThread
    // themselves. What they post goes into the new queue and, with wakePending cleared, sends its
    // own message, so a task that posts itself again cannot keep this call going forever.
    tasks.swap(posted.tasks);
    posted.wakePending = false;
  }
  int ran = 0;
  for (std::function<void()>& task : tasks) {
    task();
    ++ran;
  }
  return ran;
}

Window* GetMainWindow(Application* app) {
  return As<Application>(app) != nullptr ? app->MainWindow() : nullptr;
}

Object* GetResourceManager(Application* app) {
  return As<Application>(app) != nullptr ? app->Resources() : nullptr;
}

Object* LoadPanel(Application* app, const char16_t* layoutFile) {
  if (As<Application>(app) == nullptr || layoutFile == nullptr) return nullptr;
  Layout layout;
  if (!LoadAppLayout(*app, layoutFile, &layout)) return nullptr;
  return layout.root.Detach();
}

Window* OpenDialog(Application* app, const DialogDescriptor& descriptor) {
  if (As<Application>(app) == nullptr || descriptor.layoutFile == nullptr) return nullptr;
  platform::WindowService* service = Services().window;
  if (service == nullptr) return nullptr;
  Layout layout;
  if (!LoadAppLayout(*app, descriptor.layoutFile, &layout)) return nullptr;

  DialogRoles roles;
  // std::string must not be built from null, so an absent name becomes empty. The names are copied
  // and may go after the call; the callback's context is kept as a bare pointer and has to stay
  // valid while the dialog can still report a result.
  const auto name = [](const char* text) { return text != nullptr ? std::string(text) : std::string(); };
  roles.firstButton = name(descriptor.firstButton);
  roles.secondButton = name(descriptor.secondButton);
  roles.closeButton = name(descriptor.closeButton);
  roles.dragControl = name(descriptor.dragControl);
  roles.resultCallback = descriptor.resultCallback;
  roles.context = descriptor.context;

  Window* owner = app->MainWindow();
  const platform::Size size = layout.size;
  platform::Point position{descriptor.x, descriptor.y};
  // A position of (0, 0) means centred, so a caller cannot ask for that exact corner when there is
  // an area to centre on.
  if (descriptor.x == 0 && descriptor.y == 0) {
    platform::Rect centre;
    // The main window's rectangle is preferred; with no usable window the primary monitor's work
    // area serves, and with neither the dialog stays at (0, 0).
    bool haveCentre = owner != nullptr && owner->NativeHandle() != 0 &&
                      service->GetWindowRect(owner->NativeHandle(), &centre);
    if (!haveCentre && Services().monitors != nullptr) {
      centre = Services().monitors->PrimaryWorkArea();
      haveCentre = true;
    }
    if (haveCentre) {
      // An owner spanning 100 to 900 across and 50 to 650 down has its centre at (500, 350); a 400
      // by 200 dialog then goes to (300, 250).
      position = {(centre.left + centre.right) / 2 - size.width / 2,
                  (centre.top + centre.bottom) / 2 - size.height / 2};
    }
  }

  Ref<Window> dialog =
      MakeRef<Window>(app, WindowRole::Dialog, std::move(layout.root), CurrentRightToLeft());
  dialog->SetDialogRoles(std::move(roles));
  dialog->SetMinimumSize(layout.minimumSize);
  if (!dialog->Create(layout.title,
                      {position.x, position.y, position.x + size.width, position.y + size.height},
                      owner, descriptor.modal != 0 ? Window::Modality::Modal : Window::Modality::Modeless,
                      Window::Visibility::Shown, WindowIcons(*app))) {
    return nullptr;
  }
  // The dialog joins the application once Create has succeeded. Get then hands out a borrowed
  // pointer with no reference for the caller, unlike the result of LoadPanel.
  app->AddWindow(dialog);
  return dialog.Get();
}

// ---- Windows ------------------------------------------------------------

int CloseWindow(Window* window) {
  if (As<Window>(window) == nullptr) return 0;
  // A window already closing answers 0, so a repeated call makes no second request.
  if (window->NativeHandle() == 0 || window->IsClosing()) return 0;
  RequestClose(window);
  return 1;
}

platform::NativeWindow GetWindowHandle(Window* window) {
  return As<Window>(window) != nullptr ? window->NativeHandle() : 0;
}

Object* GetRootContainer(Window* window) {
  return As<Window>(window) != nullptr ? window->Root() : nullptr;
}

// ---- Controls -----------------------------------------------------------

Object* FindControl(Object* container, const char* name) {
  Control* control = As<Control>(container);
  if (control == nullptr || name == nullptr) return nullptr;
  return control->FindDescendant(name);
}

int BindEventMap(Object* container, const EventMapRow* rows, int count) {
  Control* control = As<Control>(container);
  if (control == nullptr || rows == nullptr || count <= 0) return 0;
  // Rows take effect in order. A row without a name is skipped, and one without a handler removes
  // the binding; the result is 1 even if every row was skipped.
  for (int i = 0; i < count; ++i) {
    const EventMapRow& row = rows[i];
    if (row.name == nullptr) continue;
    if (row.handler == nullptr) {
      control->UnbindName(row.name);
    } else {
      control->BindName(row.name, row.handler, row.context);
    }
  }
  return 1;
}

int SetVisible(Object* control, int visible) {
  Control* c = As<Control>(control);
  if (c == nullptr) return 0;
  c->SetVisible(visible != 0);
  return 1;
}

int IsEnabled(Object* control) {
  Control* c = As<Control>(control);
  return c != nullptr && c->Enabled() ? 1 : 0;
}

int SetEnabled(Object* control, int enabled) {
  Control* c = As<Control>(control);
  if (c == nullptr) return 0;
  c->SetEnabled(enabled != 0);
  return 1;
}

int SetReadOnly(Object* control, int readOnly) {
  auto* edit = As<EditBox>(control);
  if (edit == nullptr) return 0;
  edit->SetReadOnly(readOnly != 0);
  return 1;
}

int SetParentControl(Object* control, Object* parent, int index) {
  Control* c = As<Control>(control);
  Control* p = As<Control>(parent);
  // A null parent detaches, so a non-null parent of the wrong kind has to be refused here and not
  // taken for null.
  if (c == nullptr || (parent != nullptr && p == nullptr)) return 0;
  return c->SetParent(p, index) ? 1 : 0;
}

int CopyControlStyle(Object* control, Object* from) {
  Control* to = As<Control>(control);
  const Control* source = As<Control>(from);
  if (to == nullptr || source == nullptr) return 0;
  // Copies the whole style, leftToRightText included, so SetLeftToRightText has to be called after
  // this and not before. The assignment goes straight into the style, so the repaint is asked for
  // separately.
  to->Style() = source->Style();
  to->Invalidate();
  return 1;
}

int SetLeftToRightText(Object* control, int leftToRight) {
  Control* c = As<Control>(control);
  if (c == nullptr) return 0;
  c->Style().leftToRightText = leftToRight != 0;
  // A combo box shows its selection in its edit part.
  if (auto* combo = As<ComboBox>(c); combo != nullptr && combo->EditPart() != nullptr) {
    combo->EditPart()->Style().leftToRightText = leftToRight != 0;
    combo->EditPart()->Invalidate();
  }
  c->Invalidate();
  return 1;
}

int SetControlName(Object* control, const char* name) {
  Control* c = As<Control>(control);
  if (c == nullptr || name == nullptr) return 0;
  c->SetName(name);
  return 1;
}

int SetEventCallback(Object* control, EventHandler handler, void* context) {
  Control* c = As<Control>(control);
  if (c == nullptr) return 0;
  c->SetCallback(handler, context);
  return 1;
}

int GetControlName(Object* control, char* buffer) {
  Control* c = As<Control>(control);
  if (c == nullptr) return 0;
  const std::string& name = c->Name();  // at most ControlNameLimit bytes
  if (buffer != nullptr) {
    // There is no capacity to check: the buffer must hold 260 bytes, enough for the longest name
    // of 259 and the terminator.
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = '\0';
  }
  return Length(name.size());
}

int GetControlRect(Object* control, platform::Rect* rect) {
  Control* c = As<Control>(control);
  if (c == nullptr || rect == nullptr) return 0;
  *rect = c->Rect();
  return 1;
}

int SetControlRect(Object* control, const platform::Rect& rect) {
  Control* c = As<Control>(control);
  if (c == nullptr) return 0;
  c->SetRect(rect);
  return 1;
}

int SetHintText(Object* control, const char16_t* text) {
  Control* c = As<Control>(control);
  if (c == nullptr) return 0;
  // Null text becomes an empty hint.
  c->SetHintText(TextOf(text));
  return 1;
}

int EnableHint(Object* control, int enable) {
  Control* c = As<Control>(control);
  if (c == nullptr) return 0;
  c->SetHintEnabled(enable != 0);
  return 1;
}

int ConfigureScrollPane(Object* control, int first, int second) {
  ScrollPane* pane = As<ScrollPane>(control);
  if (pane == nullptr) return 0;
  pane->Configure(first, second);
  return 1;
}

int GetCheck(Object* control) {
  CheckBox* box = As<CheckBox>(control);
  return box != nullptr && box->Checked() ? 1 : 0;
}

int SetImagePicture(Object* image, std::shared_ptr<const platform::Image> picture) {
  Image* control = As<Image>(image);
  if (control == nullptr) return 0;
  control->SetPicture(std::move(picture));
  return 1;
}

int SetCheck(Object* control, int checked) {
  CheckBox* box = As<CheckBox>(control);
  if (box == nullptr) return 0;
  box->SetChecked(checked != 0);
  return 1;
}

int GetText(Object* control, int capacity, char16_t* buffer) {
  if (const ResourceText* item = As<ResourceText>(control)) {
    return CopyOut(item->Text(), capacity, buffer);
  }
  Control* c = As<Control>(control);
  // 0 is also the length of an empty text, but here the buffer is left untouched, so a caller that
  // reads it after a 0 has to have cleared it first.
  if (c == nullptr || !c->HasText()) return 0;
  return CopyOut(c->Text(), capacity, buffer);
}

int SetText(Object* control, const char16_t* text) {
  Control* c = As<Control>(control);
  if (c == nullptr || !c->HasText()) return 0;
  // Null clears the text, whereas ComboAddItem refuses a null text.
  c->SetText(TextOf(text));
  return 1;
}

int GetSliderPos(Object* slider) {
  Slider* s = As<Slider>(slider);
  return s != nullptr ? s->Position() : 0;
}

int SetSliderPos(Object* slider, int position) {
  Slider* s = As<Slider>(slider);
  if (s == nullptr) return 0;
  s->SetPosition(position);
  return 1;
}

int GetSliderInfo(Object* slider, SliderInfo* info) {
  Slider* s = As<Slider>(slider);
  if (s == nullptr || info == nullptr) return 0;
  s->GetInfo(info);
  return 1;
}

int SetSliderInfo(Object* slider, const SliderInfo& info) {
  Slider* s = As<Slider>(slider);
  if (s == nullptr) return 0;
  s->SetInfo(info);
  return 1;
}

int SliderRefresh(Object* slider) {
  Slider* s = As<Slider>(slider);
  if (s == nullptr) return 0;
  s->Invalidate();
  return 1;
}

int ComboDeleteItem(Object* combo, int index) {
  ComboBox* box = As<ComboBox>(combo);
  return box != nullptr && box->DeleteItem(index) ? 1 : 0;
}

int ComboReset(Object* combo) {
  ComboBox* box = As<ComboBox>(combo);
  if (box == nullptr) return 0;
  box->Reset();
  return 1;
}

int ComboGetSel(Object* combo) {
  ComboBox* box = As<ComboBox>(combo);
  return box != nullptr ? box->Selection() : 0;
}

int ComboSetSel(Object* combo, int index) {
  ComboBox* box = As<ComboBox>(combo);
  return box != nullptr && box->SetSelection(index) ? 1 : 0;
}

int ComboCount(Object* combo) {
  ComboBox* box = As<ComboBox>(combo);
  return box != nullptr ? box->Count() : 0;
}

int EnableItemHints(Object* combo, int enable) {
  ComboBox* box = As<ComboBox>(combo);
  if (box == nullptr) return 0;
  box->SetItemHintsEnabled(enable != 0);
  return 1;
}

int ComboAppendItem(Object* combo, const char16_t* text) {
  // -1 makes AddItem append; the kind and null checks are left to ComboAddItem.
  return ComboAddItem(combo, -1, text);
}

int ComboAddItem(Object* combo, int index, const char16_t* text) {
  ComboBox* box = As<ComboBox>(combo);
  if (box == nullptr || text == nullptr) return 0;
  return box->AddItem(index, text) ? 1 : 0;
}

int ComboFindExact(Object* combo, int start, const char16_t* text) {
  ComboBox* box = As<ComboBox>(combo);
  if (box == nullptr) return 0;
  if (text == nullptr) return -1;
  return box->FindExact(start, text);
}

int SetItemHint(Object* combo, int index, const char16_t* text) {
  ComboBox* box = As<ComboBox>(combo);
  return box != nullptr && box->SetItemHint(index, TextOf(text)) ? 1 : 0;
}

int ComboGetItemText(Object* combo, int index, int capacity, char16_t* buffer) {
  ComboBox* box = As<ComboBox>(combo);
  if (box == nullptr) return 0;
  const std::u16string* text = box->ItemText(index);
  if (text == nullptr) {
    // Leaves an empty string for an index without an item, so a caller that ignores the result
    // does not show the buffer's earlier contents. GetText has no such step.
    if (buffer != nullptr && capacity > 0) buffer[0] = u'\0';
    return 0;
  }
  return CopyOut(*text, capacity, buffer);
}

// ---- Resources ----------------------------------------------------------

Object* LoadResourcePackage(Object* resourceManager, const char16_t* path) {
  ResourceManager* manager = As<ResourceManager>(resourceManager);
  if (manager == nullptr || path == nullptr || *path == u'\0') return nullptr;
  Application* app = manager->Owner();
  // With an owning application the path goes through its DataPath; a manager without one takes the
  // path as written, after conversion and normalising.
  const std::string file = app != nullptr ? app->DataPath(path)
                                          : NormalisePath(platform::Utf16ToUtf8(path));
  const std::size_t before = manager->Packages().size();
  ResourcePackage* package = manager->LoadPackage(file);
  // Windows loaded before the package show its texts from now on.
  if (package != nullptr && app != nullptr && manager->Packages().size() != before) {
    app->ResolveAllResources();
  }
  return package;
}

Object* FindResourceText(Object* package, int id) {
  ResourcePackage* p = As<ResourcePackage>(package);
  // CurrentLanguage is asked at each call, so the answer follows the language in force at that
  // moment.
  return p != nullptr ? p->TextItem(id, CurrentLanguage()) : nullptr;
}

}  // namespace skin
