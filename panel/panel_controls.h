// The names the setting panel looks its controls up by, in its own layout
// and in its dialogs', with the kind of control it takes each for. The
// catalogue's rows and toggles and the More section's templates are named
// where they are defined; the shipped-layout test checks the skin against
// all of them.
#pragma once

#include <array>

namespace panel::controls {

struct Named {
  const char* name;
  const char* layoutType;  // as a layout writes it; null: any control will do
};

inline constexpr char kProfileCombo[] = "comb_Current";
inline constexpr char kComboEdit[] = "cedt";  // the edit part inside a combo box
inline constexpr char kSaveButton[] = "butn_save";
inline constexpr char kDeleteButton[] = "butn_Del";
inline constexpr char kDefaultButton[] = "butn_Default";
inline constexpr char kSaveState[] = "view_SaveState";
inline constexpr char kSettingPane[] = "scpn_setting";
inline constexpr char kProfileCard[] = "cata_Current";
inline constexpr char kCameraCard[] = "cata_Camera";
inline constexpr char kCameraCombo[] = "comb_Camera";
inline constexpr char kCameraState[] = "view_CameraState";
// Where the profile card and the settings pane stand while the camera card
// above them shows: places the layout gives, never shown themselves.
inline constexpr char kProfileCardWithCamera[] = "place_CurrentWithCamera";
inline constexpr char kSettingPaneWithCamera[] = "place_SettingWithCamera";

// Pressing on these drags the main window.
inline constexpr std::array<const char*, 7> kDragSources = {
    "hcata", "view", "vcata", kProfileCard, kCameraCard, "view_Camera", "frame"};

inline constexpr std::array<Named, 12> kPanel{{
    {kProfileCombo, "combo"},
    {kSaveButton, "button"},
    {kDeleteButton, "button"},
    {kDefaultButton, "button"},
    {kSaveState, "text"},
    {kSettingPane, "scrollpane"},
    {kProfileCard, nullptr},
    {kCameraCard, nullptr},
    {kCameraCombo, "combo"},
    {kCameraState, "text"},
    {kProfileCardWithCamera, nullptr},
    {kSettingPaneWithCamera, nullptr},
}};

// Both dialogs are dragged by and closed with these.
inline constexpr char kDialogDrag[] = "vcata";
inline constexpr char kDialogClose[] = "butn_Close";

inline constexpr char kNameEdit[] = "cedt_profilename";
inline constexpr char kNameOk[] = "butn_OK";
inline constexpr char kNameCancel[] = "butn_Cancel";
inline constexpr std::array<Named, 5> kProfileNameDialog{{
    {kNameEdit, "edit"},
    {kNameOk, "button"},
    {kNameCancel, "button"},
    {kDialogClose, "button"},
    {kDialogDrag, nullptr},
}};

inline constexpr char kMessage[] = "view_message";
inline constexpr char kMessageYes[] = "butn_Yes";
inline constexpr char kMessageNo[] = "butn_No";
inline constexpr std::array<Named, 5> kMessageBox{{
    {kMessage, "text"},
    {kMessageYes, "button"},
    {kMessageNo, "button"},
    {kDialogClose, "button"},
    {kDialogDrag, nullptr},
}};

}  // namespace panel::controls
