// The input side of the toolkit, for the window driver only: the program
// never calls these. Setting state through the toolkit's operations never
// raises an event; events come from here.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "skin/toolkit.h"

namespace skin {

class Control;
class Window;

// Delivers an event of user input on `control`, in this order:
//   1. the control's own callback (SetEventCallback), if any;
//   2. the event-map row for the control's name bound on its nearest
//      ancestor that has one (BindEventMap); farther ancestors' rows for
//      the same name do not run;
//   3. the toolkit's own dialog actions: a click on the dialog's first,
//      second or close button reports result 1, 2 or 0 to the dialog's
//      result callback, and mouse events on its drag control drag it.
// Events other than the three mouse events are dropped when the control
// or one of its ancestors is hidden or disabled. Windows closed meanwhile
// are destroyed once the outermost event returns. Returns the value of the
// last handler that ran, or 0.
std::intptr_t RaiseEvent(Control* control, std::uint32_t code, const void* data);

// The dialog key semantics: Enter clicks the first button, Escape the
// close button (or reports result 0 when the dialog names none). Returns
// false for other keys and for windows that are no dialog.
bool HandleDialogKey(Window* window, std::uint32_t virtualKey);

// The toolkit window of a native window, or null.
Window* WindowFromNative(platform::NativeWindow native);

// The services the engine runs on; null members until Tsi0InitEngine.
const platform::Platform& Services();

}  // namespace skin
