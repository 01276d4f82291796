// The profile commands against the real profile file: listing, applying,
// saving with the trim to five, refusing listed names, deleting, and the
// capture and apply of one record.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "panel_test_support.h"
#include "profiles/camera_memory.h"
#include "profiles/profile_list.h"
#include "skin/window.h"

namespace panel::test {
namespace {

// Plays a user's work with profiles through the real panel: tests put records into a profile file
// on disk, open the panel, press its buttons and those of its popups, and check the combo box, the
// file and the simulated camera. A raised event leads to a popup or straight to the session, whose
// background work SettleCamera waits for. Seeds tie the checks together: a record's seed is its
// Brightness, so the camera's Brightness tells which profile was applied. Records are stored
// before OpenPanel, or announced afterwards through the fake file watch.
constexpr std::u16string_view kOtherCamera = u"\\\\?\\usb#vid_9999&pid_0001&mi_00#other";

class ProfileCommandsTest : public PanelTest {
 protected:
  // A stored record of `camera` whose Brightness and Zoom are `seed` and
  // 100 + `seed`, everything else at its zero.
  profiles::CameraProfile Record(std::u16string_view camera, std::u16string_view name, int seed) {
    profiles::CameraProfile profile{};
    profiles::SetDevVidPid(profile, camera);
    profiles::SetProfileName(profile, name);
    profile.values[kBrightness] = seed;
    profile.values[kZoom] = 100 + seed;
    return profile;
  }
  // Writes through a store of its own, apart from the panel's; the two meet only in the file, as
  // two programs would.
  void Store(const profiles::CameraProfile& profile) {
    profiles::ProfileStore store(fake.Services());
    ASSERT_TRUE(store.SaveProfile(profile));
  }
  // Seeds follow the position in `names`: with {One, Two}, One stores Brightness 1 and Zoom 101,
  // Two stores 2 and 102. A second call starts at 1 again.
  void StoreNames(std::u16string_view camera, const std::vector<std::u16string>& names) {
    int seed = 1;
    for (const std::u16string& name : names) Store(Record(camera, name, seed++));
  }

  // Names in the file, in file order, of one camera.
  std::vector<std::u16string> StoredNames(std::u16string_view camera) {
    std::vector<std::u16string> names;
    profiles::ProfileList all;
    profiles::ProfileStore store(fake.Services());
    store.LoadAllProfiles(all);
    for (const profiles::CameraProfile& profile : all) {
      if (profiles::BelongsToCamera(profile, camera)) {
        names.emplace_back(profiles::ProfileNameText(profile));
      }
    }
    return names;
  }

  skin::Object* Combo() const { return Control("comb_Current"); }
  std::vector<std::u16string> Listed() const {
    std::vector<std::u16string> names;
    for (const auto& item : Typed<skin::ComboBox>(Combo()).Items()) names.push_back(item.text);
    return names;
  }
  int Selection() const { return skin::ComboGetSel(Combo()); }

  // A popup is a window of its own, so its controls are looked up from that window's root and not
  // from the panel.
  skin::Object* PopupControl(const char* name) const {
    return skin::FindControl(skin::GetRootContainer(panel->ActivePopup()), name);
  }
  void ClickPopup(const char* button) {
    ASSERT_NE(panel->ActivePopup(), nullptr);
    Click(PopupControl(button));
  }

  // The user picks an entry of the combo box; what the session then does
  // on its threads is shown.
  void Choose(int index) {
    skin::ComboSetSel(Combo(), index);
    skin::RaiseEvent(&Typed<skin::Control>(Combo()), skin::EventSelChange, nullptr);
    panel->SettleCamera();
  }
  // Save, type the name, then press `button` of the name dialog.
  void SaveAs(std::u16string_view name, const char* button = "butn_OK") {
    // Returns with a second popup open when the name was already listed or the save failed, so
    // such a test must close that message itself.
    Click(Control("butn_save"));
    ASSERT_NE(panel->ActivePopup(), nullptr);
    skin::SetText(PopupControl("cedt_profilename"), std::u16string(name).c_str());
    ClickPopup(button);
    panel->SettleCamera();
  }
  void DeleteSelected(const char* button = "butn_Yes") {
    Click(Control("butn_Del"));
    ASSERT_NE(panel->ActivePopup(), nullptr);
    // The fixture's uiString answers every id with "text " and the number, so this checks which
    // string the dialog asked for, here 24. Texts of this kind below are read the same way.
    EXPECT_EQ(Text(PopupControl("view_message")), u"text 24");
    ClickPopup(button);
    panel->SettleCamera();
  }
};

using Names = std::vector<std::u16string>;

// Starts from no file at all. The saved record must hold what the panel shows at that moment,
// including the slider move made just before, and not only what was read from the camera on
// opening.
TEST_F(ProfileCommandsTest, WithoutAFileTheFirstSaveListsTheOnlyEntry) {
  UseCameras(kWebcam);
  OpenPanel();
  EXPECT_TRUE(Listed().empty());
  EXPECT_FALSE(Enabled(Combo()));
  EXPECT_FALSE(Enabled(Control("butn_Del")));
  EXPECT_TRUE(Enabled(Control("butn_save")));

  MoveSlider(Slider(kBrightness), -7);
  Click(Control("butn_save"));
  ASSERT_NE(panel->ActivePopup(), nullptr);
  EXPECT_EQ(Text(PopupControl("cedt_profilename")), u"text 25");
  EXPECT_EQ(fake.window.Find(skin::GetWindowHandle(panel->ActivePopup()))->rect.left, 300);
  skin::SetText(PopupControl("cedt_profilename"), u"Office");
  ClickPopup("butn_OK");
  panel->SettleCamera();

  EXPECT_EQ(panel->ActivePopup(), nullptr);
  EXPECT_EQ(std::u16string_view(panel->NameBuffer()), u"Office");
  EXPECT_EQ(Listed(), Names{u"Office"});
  EXPECT_EQ(Selection(), 0);
  EXPECT_TRUE(Enabled(Combo()));
  EXPECT_TRUE(Enabled(Control("butn_Del")));
  profiles::CameraProfile stored{};
  // Looked up as `office` though saved as `Office`: names are found without regard to case.
  ASSERT_TRUE(profiles::FindProfile(fake.Services(), kWebcamDeviceId, u"office", stored));
  EXPECT_EQ(stored.values[kBrightness], -7);
  EXPECT_EQ(stored.values[kZoom], 150);
  EXPECT_EQ(stored.autoFlags[kWhite], 1);
  EXPECT_EQ(profiles::DevVidPidText(stored), kWebcamDeviceId);
}

// Records of another camera stand between this camera's own in the file, so the list must filter
// by device and still keep file order. The slider at 10 rather than at a seed shows that nothing
// was applied.
TEST_F(ProfileCommandsTest, AtStartupTheCamerasProfilesAreListedInFileOrderAndNoneIsApplied) {
  StoreNames(kWebcamDeviceId, {u"One", u"Two"});
  StoreNames(kOtherCamera, {u"Elsewhere"});
  StoreNames(kWebcamDeviceId, {u"Three"});
  UseCameras(kWebcam);
  OpenPanel();
  EXPECT_EQ(Listed(), (Names{u"One", u"Two", u"Three"}));
  EXPECT_EQ(Selection(), -1);
  EXPECT_TRUE(Enabled(Combo()));
  EXPECT_FALSE(Enabled(Control("butn_Del")));
  EXPECT_EQ(skin::GetSliderPos(Slider(kBrightness)), 10) << "the camera's own value";
  EXPECT_TRUE(Writes().empty());
}

// viveduza-ctl saves and deletes while the window is open: the window's
// list follows the profile file, keeps the order it shows and the user's
// selection, and drops a selection whose profile went.
TEST_F(ProfileCommandsTest, WhatAnotherProgramStoresOrRemovesIsListedAndTheSelectionKept) {
  StoreNames(kWebcamDeviceId, {u"One", u"Two"});
  UseCameras(kWebcam);
  OpenPanel();
  ASSERT_EQ(fake.fileWatch.Watched().size(), 1U) << "the profile file is watched";
  const std::u16string file = fake.fileWatch.Watched().front();
  EXPECT_TRUE(file.ends_with(u"/WebCamSetting.xml"));
  Choose(1);
  ASSERT_EQ(Listed(), (Names{u"One", u"Two"}));
  ClearWrites();

  // Changes the file through a separate store, then reports the change through the fake watch, as
  // the cue for the panel to read the file again; SettleCamera waits for that.
  const auto anotherProgram = [&](const std::function<void(profiles::ProfileStore&)>& change) {
    profiles::ProfileStore store(fake.Services());
    change(store);
    fake.fileWatch.Changed(file);
    panel->SettleCamera();
  };
  anotherProgram([&](profiles::ProfileStore& store) {
    ASSERT_TRUE(store.SaveProfile(Record(kWebcamDeviceId, u"Evening", 5)));
    ASSERT_TRUE(store.SaveProfile(Record(kOtherCamera, u"Elsewhere", 6)));
    // The seed of 0 differs from the stored 1, and the delete must still succeed: camera and name
    // identify a record, not its values.
    ASSERT_TRUE(store.DeleteProfile(Record(kWebcamDeviceId, u"One", 0)));
  });
  EXPECT_EQ(Listed(), (Names{u"Two", u"Evening"}));
  // Two was at index 1 and moves to 0 once One is gone: the selection follows the profile, not the
  // position.
  ASSERT_EQ(Selection(), 0);
  EXPECT_TRUE(Enabled(Control("butn_Del")));
  EXPECT_TRUE(Writes().empty()) << "listing applies nothing";

  // The profile chosen now is the one stored now.
  anotherProgram([&](profiles::ProfileStore& store) {
    ASSERT_TRUE(store.SaveProfile(Record(kWebcamDeviceId, u"Evening", 9)));
  });
  Choose(1);
  // Evening was listed with 5 and then saved again with 9; getting 9 means that no older copy was
  // applied.
  EXPECT_EQ(Property(kBrightness).value, 9);

  anotherProgram([&](profiles::ProfileStore& store) {
    ASSERT_TRUE(store.DeleteProfile(Record(kWebcamDeviceId, u"Evening", 0)));
  });
  EXPECT_EQ(Listed(), Names{u"Two"});
  EXPECT_EQ(Selection(), -1) << "the profile selected is gone";
  EXPECT_FALSE(Enabled(Control("butn_Del")));

  panel->Close();
  panel.reset();
  EXPECT_TRUE(fake.fileWatch.Watched().empty()) << "watched no longer than the panel lives";
}

// The new entry goes to the front and the list keeps five, so with A to E stored, E goes from the
// combo and the file. With seven, E, F and G all go, though opening the panel had listed all
// seven: the trim happens on saving, not on reading.
TEST_F(ProfileCommandsTest, ASaveBeyondFiveTrimsTheComboAndTheFileOfThisCameraOnly) {
  struct Case {
    const char* what;
    Names stored;
    Names listedAfter;
  } cases[] = {
      {"five listed",
       {u"A", u"B", u"C", u"D", u"E"},
       {u"New", u"A", u"B", u"C", u"D"}},
      {"seven stored at start-up",
       {u"A", u"B", u"C", u"D", u"E", u"F", u"G"},
       {u"New", u"A", u"B", u"C", u"D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(appData.Path());
    std::filesystem::create_directories(appData.Path());
    StoreNames(kWebcamDeviceId, c.stored);
    // Six records, one more than the limit, so a trim that ignored the camera would show.
    StoreNames(kOtherCamera, {u"O1", u"O2", u"O3", u"O4", u"O5", u"O6"});
    UseCameras(kWebcam);
    OpenPanel();
    EXPECT_EQ(Listed(), c.stored);

    SaveAs(u"New");
    EXPECT_EQ(Listed(), c.listedAfter);
    EXPECT_EQ(Selection(), 0);
    Names file = StoredNames(kWebcamDeviceId);
    // Both sides are sorted because only the set of names in the file matters here, not where the
    // new record stands.
    std::sort(file.begin(), file.end());
    Names expected = c.listedAfter;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(file, expected);
    EXPECT_EQ(StoredNames(kOtherCamera), (Names{u"O1", u"O2", u"O3", u"O4", u"O5", u"O6"}));
    panel->Close();
    panel.reset();
  }
}

TEST_F(ProfileCommandsTest, AListedNameIsRefusedWhicheverButtonClosesTheMessage) {
  for (const char* button : {"butn_Yes", "butn_No", "butn_Close"}) {
    SCOPED_TRACE(button);
    std::filesystem::remove_all(appData.Path());
    std::filesystem::create_directories(appData.Path());
    StoreNames(kWebcamDeviceId, {u"Office", u"Home"});
    UseCameras(kWebcam);
    OpenPanel();
    // 60 differs from the stored seed 1, so an overwrite of Office would show in the record read
    // at the end.
    MoveSlider(Slider(kBrightness), 60);

    SaveAs(u"office");
    ASSERT_NE(panel->ActivePopup(), nullptr) << "the name-already-listed message";
    EXPECT_EQ(Text(PopupControl("view_message")), u"text 23");
    ClickPopup(button);
    EXPECT_EQ(panel->ActivePopup(), nullptr);
    EXPECT_EQ(Listed(), (Names{u"Office", u"Home"}));
    profiles::CameraProfile stored{};
    ASSERT_TRUE(profiles::FindProfile(fake.Services(), kWebcamDeviceId, u"Office", stored));
    EXPECT_EQ(stored.values[kBrightness], 1) << "the stored profile is unchanged";
    panel->Close();
    panel.reset();
  }
}

// Choosing Office first gives the dialog a name to propose. It must propose it again on the second
// round, so the text typed and abandoned in the first one is not kept.
TEST_F(ProfileCommandsTest, CancellingTheNameDialogChangesNothing) {
  StoreNames(kWebcamDeviceId, {u"Office"});
  UseCameras(kWebcam);
  OpenPanel();
  Choose(0);
  for (const char* button : {"butn_Cancel", "butn_Close"}) {
    SCOPED_TRACE(button);
    Click(Control("butn_save"));
    EXPECT_EQ(Text(PopupControl("cedt_profilename")), u"Office") << "the selected entry's name";
    skin::SetText(PopupControl("cedt_profilename"), u"Typed");
    ClickPopup(button);
    EXPECT_EQ(panel->ActivePopup(), nullptr);
    EXPECT_EQ(Listed(), Names{u"Office"});
    EXPECT_EQ(StoredNames(kWebcamDeviceId), Names{u"Office"});
  }
}

// The list is full at five on purpose: if room were made before the store had accepted the name, E
// would be lost to a save that never happened.
TEST_F(ProfileCommandsTest, ANameTheStoreRefusesIsNeitherListedNorMakesRoom) {
  StoreNames(kWebcamDeviceId, {u"A", u"B", u"C", u"D", u"E"});
  UseCameras(kWebcam);
  OpenPanel();
  SaveAs(u"   ");
  SaveAs(u"");
  EXPECT_EQ(Listed(), (Names{u"A", u"B", u"C", u"D", u"E"}));
  EXPECT_EQ(StoredNames(kWebcamDeviceId), (Names{u"A", u"B", u"C", u"D", u"E"}));
}

// A save that fails tells the user why in a message with one OK button;
// the list, the stored profiles and whatever is in the file's way stay.
TEST_F(ProfileCommandsTest, AFailedSaveSaysWhyAndLosesNothing) {
  // Searches for the file because the folder below the application-data root is the store's own
  // choice; an empty path means not found.
  const auto profileFile = [this] {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(appData.Path())) {
      if (entry.path().filename() == "WebCamSetting.xml") return entry.path();
    }
    return std::filesystem::path();
  };
  enum class InTheWay { FileCannotGrow, FolderForTheFile, FolderForTheLock };
  const struct {
    InTheWay obstacle;
    const char* title;
    const char16_t* message;
  } cases[] = {
      {InTheWay::FileCannotGrow, "the file cannot grow", u"text 26\ntext 30"},
      {InTheWay::FolderForTheFile, "a folder in the file's place", u"text 26\ntext 28"},
      {InTheWay::FolderForTheLock, "a folder in the lock file's place", u"text 26\ntext 180"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    std::filesystem::remove_all(appData.Path());
    std::filesystem::create_directories(appData.Path());
    StoreNames(kWebcamDeviceId, {u"A", u"B", u"C", u"D", u"E"});
    const std::filesystem::path file = profileFile();
    ASSERT_FALSE(file.empty());
    const std::filesystem::path lock = file.string() + ".lock";
    if (c.obstacle == InTheWay::FolderForTheFile) {
      std::filesystem::remove(file);
      // The folder has something inside, so it cannot be removed or replaced as an empty one
      // could, and its content shows afterwards that nothing was cleared away.
      std::filesystem::create_directories(file / "kept");
    }
    if (c.obstacle == InTheWay::FolderForTheLock) {
      std::filesystem::remove(lock);
      std::filesystem::create_directories(lock / "kept");
    }
    UseCameras(kWebcam);
    OpenPanel();
    // Taken from the open panel instead of the five names, since with a folder in the file's place
    // there are no records to list.
    const Names listed = Listed();

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered, to 256 bytes; the hard limit stays, which lets the process
    // raise it back.
    small.rlim_cur = 256;
    // A write past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error instead, which is the case under test.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    if (c.obstacle == InTheWay::FileCannotGrow) {
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    // Limit and handler hold for the whole process, so they are put back right after the save,
    // before later checks or cases write files.
    SaveAs(u"New");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    ASSERT_NE(panel->ActivePopup(), nullptr) << "the message of the failed save";
    EXPECT_EQ(Text(PopupControl("view_message")), c.message);
    EXPECT_TRUE(Visible(PopupControl("butn_Yes")));
    EXPECT_EQ(Text(PopupControl("butn_Yes")), u"text 104");
    EXPECT_FALSE(Visible(PopupControl("butn_No")));
    ClickPopup("butn_Yes");
    EXPECT_EQ(panel->ActivePopup(), nullptr);
    EXPECT_EQ(Listed(), listed);
    if (c.obstacle == InTheWay::FolderForTheFile) {
      EXPECT_TRUE(std::filesystem::is_directory(file / "kept"));
    } else {
      EXPECT_EQ(StoredNames(kWebcamDeviceId), (Names{u"A", u"B", u"C", u"D", u"E"}));
    }
    if (c.obstacle == InTheWay::FolderForTheLock) {
      EXPECT_TRUE(std::filesystem::is_directory(lock / "kept"));
    }
    panel->Close();
    panel.reset();
  }
}

TEST_F(ProfileCommandsTest, ATypedNameIsCutTo259Units) {
  UseCameras(kWebcam);
  OpenPanel();
  SaveAs(std::u16string(300, u'n'));
  ASSERT_EQ(Listed().size(), 1u);
  EXPECT_EQ(Listed()[0], std::u16string(259, u'n'));
  EXPECT_EQ(StoredNames(kWebcamDeviceId), Names{std::u16string(259, u'n')});

  // A cut never splits a surrogate pair.
  std::u16string emoji(258, u'e');
  emoji += u"\U0001F600";
  // 258 units and a surrogate pair make 260. A cut at 259 would keep half of the pair, so the
  // whole pair goes and 258 units remain.
  SaveAs(emoji);
  EXPECT_EQ(Listed()[0], std::u16string(258, u'e'));
}

TEST_F(ProfileCommandsTest, ChoosingAnEntryAppliesItsProfile) {
  profiles::CameraProfile focusAuto = Record(kWebcamDeviceId, u"Focus auto", 5);
  focusAuto.values[kFocus] = 77;
  focusAuto.autoFlags[kFocus] = 1;
  focusAuto.LedOn = 1;
  focusAuto.VidOff = 1;
  Store(focusAuto);
  UseCameras(kWebcam);
  OpenPanel();
  Choose(0);
  panel->SettleCamera();

  EXPECT_EQ(skin::GetSliderPos(Slider(kBrightness)), 5);
  EXPECT_EQ(Text(ValueBox(kZoom)), u"105");
  EXPECT_EQ(Property(kBrightness).value, 5);
  EXPECT_EQ(Property(kZoom).value, 105);
  // The value goes first as a manual setting, then the row goes automatic.
  std::vector<std::pair<std::int32_t, std::int32_t>> focus;
  // The list holds the writes in order; filtering to Focus makes the pair {77, 2}, {77, 1}
  // comparable whatever the other rows wrote. Flag 2 is manual, 1 automatic.
  for (const SimWrite& write : Writes()) {
    if (write.interface == camera::PropertyInterface::CameraControl &&
        write.id == camera::CameraControl_Focus) {
      focus.emplace_back(write.value, write.flags);
    }
  }
  EXPECT_EQ(focus, (std::vector<std::pair<std::int32_t, std::int32_t>>{{77, 2}, {77, 1}}));
  EXPECT_EQ(Property(kFocus).mode, camera::CameraControl_Flags_Auto);
  EXPECT_TRUE(Checked(AutoBox(kFocus)));
  EXPECT_FALSE(Enabled(Slider(kFocus)));
  // An automatic-only row whose record says manual stays as the camera allows.
  EXPECT_EQ(Property(kGain).mode, camera::VideoProcAmp_Flags_Auto);
  // The LED and video-off boxes stay as at start and take the profile's state.
  EXPECT_TRUE(Visible(Control("chck_Led")));
  EXPECT_TRUE(Enabled(Control("chck_Led")));
  EXPECT_TRUE(Checked(Control("chck_Led")));
  EXPECT_TRUE(Checked(Control("chck_video")));
  EXPECT_TRUE(Enabled(Control("butn_Del")));
  EXPECT_EQ(Typed<skin::ComboBox>(Combo()).EditPart()->HintText(), u"Focus auto");
}

TEST_F(ProfileCommandsTest, TheProfileLastChosenOrSavedIsRememberedAndDeletingItForgetsIt) {
  StoreNames(kWebcamDeviceId, {u"One", u"Two"});
  UseCameras(kWebcam);
  OpenPanel();
  // Reads the memory from storage each time instead of asking the panel, so the checks prove that
  // it was stored.
  const auto remembered = [&] {
    return profiles::ReadCameraMemory(fake.Services()).LastProfile(kWebcamDeviceId);
  };
  EXPECT_EQ(remembered(), u"");
  Choose(1);
  EXPECT_EQ(remembered(), u"Two");
  SaveAs(u"Three");
  EXPECT_EQ(remembered(), u"Three");
  // After the save the list is Three, One, Two, so index 2 is Two and index 1 is One.
  Choose(2);
  EXPECT_EQ(remembered(), u"Two");
  Choose(1);
  EXPECT_EQ(remembered(), u"One");
  // Deleting it forgets it; the neighbour the panel then applies was not
  // the user's choice and is not remembered.
  DeleteSelected();
  EXPECT_EQ(Listed(), (Names{u"Three", u"Two"}));
  EXPECT_EQ(Selection(), 1);
  EXPECT_EQ(remembered(), u"");
}

TEST_F(ProfileCommandsTest, TheRememberedProfileIsAppliedAgainAndSelected) {
  StoreNames(kWebcamDeviceId, {u"One", u"Two"});
  // The remembered name is spelt TWO, while the profile is Two: the match ignores case, and the
  // values 2 and 102 show which record was applied.
  ASSERT_TRUE(profiles::UpdateCameraMemory(
      fake.Services(), [](profiles::CameraMemory& m) { m.SetLastProfile(kWebcamDeviceId, u"TWO"); }));
  UseCameras(kWebcam);
  OpenPanel();
  // Opening applies nothing.
  EXPECT_EQ(Selection(), -1);
  EXPECT_TRUE(Writes().empty());
  panel->ApplyRememberedProfile();
  panel->SettleCamera();
  EXPECT_EQ(Selection(), 1);
  EXPECT_EQ(Property(kBrightness).value, 2);
  EXPECT_EQ(Property(kZoom).value, 102);
  EXPECT_TRUE(Enabled(Control("butn_Del")));

  // A remembered profile that is no longer stored applies nothing.
  ASSERT_TRUE(profiles::UpdateCameraMemory(
      fake.Services(), [](profiles::CameraMemory& m) { m.SetLastProfile(kWebcamDeviceId, u"Gone"); }));
  const std::size_t writes = Writes().size();
  panel->ApplyRememberedProfile();
  panel->SettleCamera();
  EXPECT_EQ(Writes().size(), writes);
  EXPECT_EQ(Selection(), 1);
}

TEST_F(ProfileCommandsTest, MirrorOfAProfileReachesOnlyACameraThatCanFlip) {
  // The record asks for mirroring, but the camera's one pin lacks the flip entry. Brightness must
  // still arrive as the seed 3, so only the mirror part is left out.
  profiles::CameraProfile mirrored = Record(u"\\\\?\\usb#noflip", u"Mirrored", 3);
  mirrored.MirrorFilp = 1;
  Store(mirrored);
  UseCameras(R"(device
friendly Cam
display @device:pnp:\\?\usb#noflip#{c}
property VideoProcAmp_Brightness min 0 max 9 default 5 caps manual value 2 mode manual
pin output mode 0
)");
  OpenPanel();
  Choose(0);
  EXPECT_FALSE(Checked(Control("chck_Mirror")));
  EXPECT_EQ(Property(kBrightness).value, 3);
  for (const SimWrite& write : Writes()) EXPECT_NE(write.kind, SimWrite::Kind::PinMode);
}

// The camera offers the camera interface only. The record's Zoom is 101, yet the slider must stay
// at 150: the whole profile is passed over, not just the rows that are missing.
TEST_F(ProfileCommandsTest, WithoutVideoProcessingChoosingAnEntryDoesNothing) {
  StoreNames(u"\\\\?\\usb#x", {u"Office"});
  UseCameras(R"(device
friendly Cam
display @device:pnp:\\?\usb#x#{c}
interfaces camera
property CameraControl_Zoom min 100 max 500 default 100 caps manual value 150 mode manual
)");
  OpenPanel();
  ASSERT_EQ(Listed(), Names{u"Office"});
  skin::ComboSetSel(Combo(), 0);
  EXPECT_EQ(panel->OnProfileSelChange(Combo(), skin::EventSelChange, nullptr), 0);
  EXPECT_EQ(skin::GetSliderPos(Slider(kZoom)), 150);
  EXPECT_TRUE(Writes().empty());
}

TEST_F(ProfileCommandsTest, DeletingSelectsAndAppliesTheNeighbour) {
  // The entry that moves up into the deleted one's index is selected: deleting P2 at index 1
  // selects P3, now at index 1, seed 3. When the last entry goes, the new last one is taken:
  // deleting P3 at index 2 gives P2 at index 1, seed 2. With none left the selection is -1 and the
  // camera is left alone.
  struct Case {
    const char* what;
    int stored;
    int chosen;
    Names listedAfter;
    int selectedAfter;
    int appliedSeed;  // 0: nothing applied
  } cases[] = {
      {"entry i of n", 3, 1, {u"P1", u"P3"}, 1, 3},
      {"the last entry", 3, 2, {u"P1", u"P2"}, 1, 2},
      {"the only entry", 1, 0, {}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(appData.Path());
    std::filesystem::create_directories(appData.Path());
    Names names;
    for (int i = 1; i <= c.stored; ++i) names.push_back(u"P" + U16(std::to_string(i)));
    StoreNames(kWebcamDeviceId, names);
    // The same names under another camera: a delete by name alone would remove one of these.
    StoreNames(kOtherCamera, {u"P1", u"P2", u"P3"});
    UseCameras(kWebcam);
    OpenPanel();
    Choose(c.chosen);
    // Choosing wrote to the camera; once cleared, the writes checked below are those of the delete
    // alone.
    ClearWrites();
    const int shownBefore = skin::GetSliderPos(Slider(kBrightness));

    DeleteSelected();
    EXPECT_EQ(panel->ActivePopup(), nullptr);
    EXPECT_EQ(Listed(), c.listedAfter);
    EXPECT_EQ(StoredNames(kWebcamDeviceId), c.listedAfter);
    EXPECT_EQ(StoredNames(kOtherCamera), (Names{u"P1", u"P2", u"P3"}));
    EXPECT_EQ(Selection(), c.selectedAfter);
    EXPECT_EQ(Enabled(Control("butn_Del")), c.selectedAfter != -1);
    EXPECT_EQ(Enabled(Combo()), !c.listedAfter.empty());
    if (c.appliedSeed != 0) {
      EXPECT_EQ(Property(kBrightness).value, c.appliedSeed);
      EXPECT_EQ(skin::GetSliderPos(Slider(kBrightness)), c.appliedSeed);
    } else {
      EXPECT_TRUE(Writes().empty());
      EXPECT_EQ(skin::GetSliderPos(Slider(kBrightness)), shownBefore);
    }
    panel->Close();
    panel.reset();
  }
}

TEST_F(ProfileCommandsTest, DeclinedDeleteConfirmationDeletesNothing) {
  StoreNames(kWebcamDeviceId, {u"Office", u"Home"});
  UseCameras(kWebcam);
  OpenPanel();
  Choose(1);
  for (const char* button : {"butn_No", "butn_Close"}) {
    SCOPED_TRACE(button);
    DeleteSelected(button);
    EXPECT_EQ(panel->ActivePopup(), nullptr);
    EXPECT_EQ(Listed(), (Names{u"Office", u"Home"}));
    EXPECT_EQ(StoredNames(kWebcamDeviceId), (Names{u"Office", u"Home"}));
    EXPECT_EQ(Selection(), 1);
  }
}

TEST_F(ProfileCommandsTest, ALongDeviceIdFindsItsProfilesAgainByItsCutForm) {
  // The camera identifier passes the record's 49 units.
  UseCameras(R"(device
friendly Long Cam
display @device:pnp:\\?\usb#vid_046d&pid_0825&mi_00#a-very-long-serial-number-0123456789abcdef#{c}
property VideoProcAmp_Brightness min 0 max 9 default 5 caps manual value 2 mode manual
)");
  OpenPanel();
  // Makes sure that the id is longer than a record can hold; with a shorter one the test would
  // pass without any cut.
  ASSERT_GT(panel->DeviceId().size(), profiles::DevVidPidUnits - 1);
  SaveAs(u"Long");
  panel->Close();
  panel.reset();

  // A new panel has to match its full id with the stored 49 units; an exact comparison would find
  // no profile.
  OpenPanel();
  EXPECT_EQ(Listed(), Names{u"Long"});
  profiles::ProfileList all;
  profiles::ProfileStore(fake.Services()).LoadAllProfiles(all);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(profiles::DevVidPidText(all[0]), panel->DeviceId().substr(0, 49));
}

TEST_F(ProfileCommandsTest, CaptureReadsEveryControlAndLeavesTheNameEmptyWithoutASelection) {
  UseCameras(kWebcam);
  OpenPanel();
  MoveSlider(Slider(kContrast), 44);
  ToggleAndClick(Control("chck_video"));
  ToggleAndClick(Control("chck_Mirror"));
  const profiles::CameraProfile profile = panel->Session()->CaptureProfile(u"");
  const profiles::CameraProfile zero{};
  EXPECT_TRUE(std::equal(std::begin(profile.ProfileName), std::end(profile.ProfileName),
                         std::begin(zero.ProfileName)));
  EXPECT_EQ(profiles::DevVidPidText(profile), kWebcamDeviceId);
  EXPECT_EQ(profile.values[kContrast], 44);
  EXPECT_EQ(profile.values[kWhite], 5000);
  // The webcam has no property for row 2, so its value stays 0.
  EXPECT_EQ(profile.values[2], 0);
  EXPECT_EQ(profile.autoFlags[kWhite], 1);
  EXPECT_EQ(profile.autoFlags[kBrightness], 0);
  EXPECT_EQ(profile.MirrorFilp, 1);
  EXPECT_EQ(profile.LedOn, 0);
  EXPECT_EQ(profile.VidOff, 1);
}

}  // namespace
}  // namespace panel::test
