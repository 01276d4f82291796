// The setting panel on the fake platform's toolkit over the real backend,
// and what its rows show.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace skin {
class Object;
class Application;
}  // namespace skin
namespace panel {
class SettingPanel;
}

namespace rig {

class BoundCamera;

struct RowView {
  bool shown = false;
  bool sliderEnabled = false;
  bool autoEnabled = false;
  bool autoChecked = false;
  std::int32_t position = 0;
  std::string valueText;
};

class RigPanel {
 public:
  RigPanel();  // opens the panel on the first camera
  ~RigPanel();
  RigPanel(const RigPanel&) = delete;
  RigPanel& operator=(const RigPanel&) = delete;

  bool HasCamera() const;
  std::string DeviceId() const;
  RowView View(int row) const;
  // As the user does; each returns once the camera has the writes.
  void ClickAuto(int row);
  void MoveSlider(int row, std::int32_t position);
  void ClickDefault();
  // A control of the panel by name (the More section's rows too), and a
  // wait until the camera has every write the panel asked for.
  skin::Object* Find(const char* name) const { return Control(name); }
  void Settle();

 private:
  struct Parts;
  skin::Object* Control(const char* name) const;

  std::unique_ptr<Parts> m_parts;
  skin::Application* m_app = nullptr;
  std::unique_ptr<panel::SettingPanel> m_panel;
};

// Every row of `panel` against what `camera` reports now.
void CheckRowsAsTheCameraReports(const RigPanel& panel, BoundCamera& camera, const std::string& when);

}  // namespace rig
