// Reference counting, ownership of the control tree, look-up by name and
// moving controls between parents.
#include "skin/controls/button.h"
#include "skin/controls/container.h"
#include "skin/controls/frame.h"
#include "skin_test_support.h"

namespace skin::test {
namespace {

// A container that reports its destruction.
class TrackedContainer : public Container {
 public:
  // The counter belongs to the test and must outlive the object, since the destructor writes to
  // it.
  explicit TrackedContainer(int* destroyed) : m_destroyed(destroyed) {}

 protected:
  // Protected, so the object can go away only through its reference count, not by delete or as a
  // local variable.
  ~TrackedContainer() override { ++*m_destroyed; }

 private:
  int* m_destroyed;
};

// Returns the control it was given, which lets a test create and name it in one expression.
Ref<Control> Named(Ref<Control> control, const char* name) {
  control->SetName(name);
  return control;
}

class ObjectModelTest : public ToolkitTest {};

TEST_F(ObjectModelTest, RetainAndReleaseCountAndReleasingARootDestroysItsTree) {
  int destroyed = 0;
  // Held by a raw pointer so that the test alone drives the count. A new object starts with one
  // reference, which is why the first Tsi0Retain below returns 2.
  auto* root = new TrackedContainer(&destroyed);
  Ref<Control> child = MakeRef<TrackedContainer>(&destroyed);
  Ref<Control> grandchild = MakeRef<TrackedContainer>(&destroyed);
  ASSERT_TRUE(child->SetParent(root, -1));
  ASSERT_TRUE(grandchild->SetParent(child.Get(), -1));
  // The raw pointer stays valid after the resets because the parent holds a reference of its own.
  Control* grandchildRaw = grandchild.Get();
  child.Reset();
  grandchild.Reset();

  EXPECT_EQ(Tsi0Retain(root), 2);
  EXPECT_EQ(Tsi0Release(root), 1);
  EXPECT_EQ(destroyed, 0);

  // A holder outside the tree keeps its control alive, detached.
  EXPECT_EQ(Tsi0Retain(grandchildRaw), 2);
  EXPECT_EQ(Tsi0Release(root), 0);
  // The root and the child are destroyed, while the grandchild lives on through the extra
  // reference taken just before.
  EXPECT_EQ(destroyed, 2);
  // The destroyed parent must clear this link, or the survivor would keep a dangling pointer.
  EXPECT_EQ(grandchildRaw->Parent(), nullptr);
  EXPECT_EQ(Tsi0Release(grandchildRaw), 0);
  EXPECT_EQ(destroyed, 3);
}

TEST_F(ObjectModelTest, FindControlSearchesTheWholeSubtreeButNotTheContainerItself) {
  Ref<Control> root = Named(MakeRef<Container>(), "root");
  Ref<Control> panel = Named(MakeRef<Container>(), "panel");
  Ref<Control> frame = Named(MakeRef<Frame>(), "frame");
  Ref<Control> deep = Named(MakeRef<Button>(), "butn_deep");
  Ref<Control> first = Named(MakeRef<Button>(), "twin");
  Ref<Control> second = Named(MakeRef<Button>(), "twin");
  // Builds root with panel and the second twin, panel with frame and the first twin, and frame
  // with butn_deep. The first twin is thus deeper than the second, yet comes earlier in the walk.
  panel->SetParent(root.Get(), -1);
  frame->SetParent(panel.Get(), -1);
  deep->SetParent(frame.Get(), -1);
  first->SetParent(panel.Get(), -1);
  second->SetParent(root.Get(), -1);

  EXPECT_EQ(FindControl(root.Get(), "butn_deep"), deep.Get());
  EXPECT_EQ(FindControl(panel.Get(), "butn_deep"), deep.Get());
  // A search starts below the given control, so a button without children does not find itself.
  EXPECT_EQ(FindControl(deep.Get(), "butn_deep"), nullptr);
  EXPECT_EQ(FindControl(root.Get(), "root"), nullptr);
  EXPECT_EQ(FindControl(root.Get(), "missing"), nullptr);
  EXPECT_EQ(FindControl(root.Get(), nullptr), nullptr);
  // Depth first, in child order.
  EXPECT_EQ(FindControl(root.Get(), "twin"), first.Get());
}

TEST_F(ObjectModelTest, SetParentControlMovesAppendsInsertsAndRefusesCycles) {
  Ref<Control> host = Named(MakeRef<Container>(), "Main");
  Ref<Control> a = Named(MakeRef<Button>(), "a");
  Ref<Control> b = Named(MakeRef<Button>(), "b");
  Ref<Control> panel = Named(MakeRef<Container>(), "panel");
  ASSERT_EQ(SetParentControl(a.Get(), host.Get(), -1), 1);
  ASSERT_EQ(SetParentControl(b.Get(), host.Get(), -1), 1);
  ASSERT_EQ(SetParentControl(panel.Get(), host.Get(), 0), 1);
  ASSERT_EQ(host->Children().size(), 3u);
  // Position 0 puts the panel in front, so the order is panel, a, b.
  EXPECT_EQ(host->Children()[0].Get(), panel.Get());
  EXPECT_EQ(host->Children()[2].Get(), b.Get());
  EXPECT_EQ(a->RefCount(), 2);  // ours and the parent's

  // Moving keeps one parent reference; detaching drops it.
  ASSERT_EQ(SetParentControl(a.Get(), panel.Get(), 99), 1);
  // Position 99 is far past the end of the empty panel and simply appends.
  EXPECT_EQ(a->Parent(), panel.Get());
  EXPECT_EQ(host->Children().size(), 2u);
  EXPECT_EQ(a->RefCount(), 2);
  // A null parent detaches the control. The test's own reference keeps it alive afterwards.
  ASSERT_EQ(SetParentControl(a.Get(), nullptr, -1), 1);
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_EQ(a->RefCount(), 1);

  // No control goes under itself or its own descendants.
  EXPECT_EQ(SetParentControl(host.Get(), host.Get(), -1), 0);
  // The panel is already a child of host. Accepting this would make each the parent of the other,
  // and their references would keep both alive for good.
  EXPECT_EQ(SetParentControl(host.Get(), panel.Get(), -1), 0);
  EXPECT_EQ(panel->Parent(), host.Get());
}

TEST_F(ObjectModelTest, ControlNameRectAndFlags) {
  Ref<Control> button = Named(MakeRef<Button>(), "butn_OK");
  char name[260] = {};
  // The result is the length without the terminator: seven characters for "butn_OK".
  EXPECT_EQ(GetControlName(button.Get(), name), 7);
  EXPECT_STREQ(name, "butn_OK");

  // Names beyond 259 bytes are cut so that they always fit the buffer.
  button->SetName(std::string(400, 'n'));
  EXPECT_EQ(GetControlName(button.Get(), name), 259);
  EXPECT_EQ(name[259], '\0');

  platform::Rect rect;
  ASSERT_EQ(SetControlRect(button.Get(), {10, 20, 110, 45}), 1);
  ASSERT_EQ(GetControlRect(button.Get(), &rect), 1);
  EXPECT_EQ(rect, (platform::Rect{10, 20, 110, 45}));
  // An inverted rectangle becomes an empty one at its origin.
  SetControlRect(button.Get(), {50, 50, 40, 10});
  GetControlRect(button.Get(), &rect);
  EXPECT_EQ(rect, (platform::Rect{50, 50, 50, 50}));

  EXPECT_EQ(IsEnabled(button.Get()), 1);
  SetEnabled(button.Get(), 0);
  EXPECT_EQ(IsEnabled(button.Get()), 0);
  SetVisible(button.Get(), 0);
  EXPECT_FALSE(button->Visible());
}

TEST_F(ObjectModelTest, CapturedControlSlotHoldsControlsOnlyAndForgetsDestroyedOnes) {
  Ref<Control> frame = MakeRef<Frame>();
  Object* settings = Tsi0CreateObj(SettingsObjectClass);
  EXPECT_EQ(Tsi0GetGValue(CapturedControl), nullptr);
  EXPECT_EQ(Tsi0SetGValue(CapturedControl, frame.Get()), 1);
  EXPECT_EQ(Tsi0GetGValue(CapturedControl), frame.Get());
  // A refused object leaves the slot as it was; the frame is still in it afterwards.
  EXPECT_EQ(Tsi0SetGValue(CapturedControl, settings), 0);
  EXPECT_EQ(Tsi0GetGValue(CapturedControl), frame.Get());
  EXPECT_EQ(Tsi0GetGValue(2), nullptr);

  // The slot holds no reference of its own. This drops the last one, so the frame is destroyed and
  // the slot must empty itself.
  frame.Reset();
  EXPECT_EQ(Tsi0GetGValue(CapturedControl), nullptr);
  // Null is the way to clear the slot and succeeds even when it is empty already.
  EXPECT_EQ(Tsi0SetGValue(CapturedControl, nullptr), 1);
  Tsi0Release(settings);
}

}  // namespace
}  // namespace skin::test
