// The seam through which the main window drives the setting panel it hosts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/preview_window.h"

namespace skin {
class Application;
class Object;
}  // namespace skin

namespace app {

// The panel also tells the preview which camera it shows.
class PanelHost : public PreviewSource {
 public:
  ~PanelHost() override = default;

  virtual int Open() = 0;
  virtual int Close() = 0;
  // Acts on EventClick only; the main window passes every event on.
  virtual std::intptr_t RestoreDefaults(skin::Object* control, std::uint32_t code,
                                        const void* data) = 0;
};

// Makes the panel for the host control "Main" of the main window. The host is
// borrowed for the call: a panel that keeps it retains it.
using PanelFactory =
    std::function<std::unique_ptr<PanelHost>(skin::Application* application, skin::Object* host)>;

}  // namespace app
