/*
 * Lists, reads and writes the user and camera class controls that the catalogue does not already
 * cover. ControlQuerier hides which of two query ioctls the driver answers and fills a neutral
 * Query, which IsExtra filters and InfoOf converts. ListControls walks the driver's controls in id
 * order, adding menu entries and current values. GetState and SetValue look up a single control
 * through Describe with the same filter, so an id taken from elsewhere cannot reach a control that
 * the list would leave out.
 */
#include "camera/v4l2/v4l2_extra_controls.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "camera/v4l2/v4l2_device.h"
#include "camera/v4l2/v4l2_filter.h"

namespace camera::v4l2 {
namespace {

// A driver that keeps answering NEXT_CTRL stops here.
constexpr int kMaxEnumerated = 4096;
// Menu indexes asked for per menu, listed or not.
constexpr std::int64_t kMaxMenuQueries = 1024;

// One control as either query ioctl describes it.
struct Query {
  std::uint32_t id = 0;
  std::uint32_t type = 0;
  std::string name;
  std::int64_t minimum = 0;
  std::int64_t maximum = 0;
  std::int64_t step = 0;
  std::int64_t defaultValue = 0;
  std::uint32_t flags = 0;
  // Zero for a single value; anything above makes TypeOf report Compound, whatever the element
  // type.
  std::uint32_t dimensions = 0;
};

// A template because the name fields are char in one struct and unsigned char in others. The
// length is bounded by the array, so a name without a terminator is not read past its end.
template <typename Char, std::size_t N>
std::string NameOf(const Char (&field)[N]) {
  static_assert(sizeof(Char) == 1);
  const auto* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, std::min(N, kExtraControlNameBytes)));
}

class ControlQuerier {
 public:
  explicit ControlQuerier(V4l2Device& device) : m_device(device) {}

  // `id` may carry the NEXT flags; 0 or a negative errno (EINVAL: none).
  int Ask(std::uint32_t id, Query& query) {
    // Starts with the extended query and drops it for this querier's lifetime after the first
    // ENOTTY. Other errors are real answers and do not cause a fallback.
    if (m_extended) {
      v4l2_query_ext_ctrl ext;
      std::memset(&ext, 0, sizeof ext);
      ext.id = id;
      const int error = m_device.Ioctl(VIDIOC_QUERY_EXT_CTRL, &ext);
      if (error != -ENOTTY) {
        if (error < 0) return error;
        query.id = ext.id;
        query.type = ext.type;
        query.name = NameOf(ext.name);
        query.minimum = ext.minimum;
        query.maximum = ext.maximum;
        // The extended step is unsigned; from 2^63 up it would turn negative in the signed field,
        // so it is capped at the largest signed value.
        query.step = ext.step > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                         ? std::numeric_limits<std::int64_t>::max()
                         : static_cast<std::int64_t>(ext.step);
        query.defaultValue = ext.default_value;
        query.flags = ext.flags;
        query.dimensions = ext.nr_of_dims;
        return 0;
      }
      // Drivers older than the extended query answer only the plain one.
      m_extended = false;
    }
    v4l2_queryctrl plain;
    std::memset(&plain, 0, sizeof plain);
    // The plain query knows no compound controls.
    plain.id = id & ~static_cast<std::uint32_t>(V4L2_CTRL_FLAG_NEXT_COMPOUND);
    if (const int error = m_device.Ioctl(VIDIOC_QUERYCTRL, &plain); error < 0) return error;
    query.id = plain.id;
    query.type = plain.type;
    query.name = NameOf(plain.name);
    query.minimum = plain.minimum;
    query.maximum = plain.maximum;
    query.step = plain.step;
    query.defaultValue = plain.default_value;
    query.flags = plain.flags;
    query.dimensions = 0;
    return 0;
  }

 private:
  V4l2Device& m_device;
  bool m_extended = true;
};

ExtraControlType TypeOf(const Query& query) {
  if (query.dimensions > 0) return ExtraControlType::Compound;
  switch (query.type) {
    case V4L2_CTRL_TYPE_INTEGER:
      return ExtraControlType::Integer;
    case V4L2_CTRL_TYPE_BOOLEAN:
      return ExtraControlType::Boolean;
    case V4L2_CTRL_TYPE_MENU:
      return ExtraControlType::Menu;
    case V4L2_CTRL_TYPE_INTEGER_MENU:
      return ExtraControlType::IntegerMenu;
    case V4L2_CTRL_TYPE_BUTTON:
      return ExtraControlType::Button;
    case V4L2_CTRL_TYPE_INTEGER64:
      return ExtraControlType::Integer64;
    case V4L2_CTRL_TYPE_STRING:
      return ExtraControlType::String;
    case V4L2_CTRL_TYPE_BITMASK:
      return ExtraControlType::Bitmask;
    default:
      return ExtraControlType::Compound;
  }
}

// The controls this interface reports: user and camera classes, present
// and not already the catalogue's.
bool IsExtra(const Query& query) {
  // The class is part of the id, so codec, flash and other classes are left out without asking the
  // driver more.
  const std::uint32_t controlClass = V4L2_CTRL_ID2CLASS(query.id);
  if (controlClass != V4L2_CTRL_CLASS_USER && controlClass != V4L2_CTRL_CLASS_CAMERA) return false;
  if (query.type == V4L2_CTRL_TYPE_CTRL_CLASS) return false;
  if ((query.flags & V4L2_CTRL_FLAG_DISABLED) != 0) return false;
  return !IsCatalogueControl(query.id);
}

bool IsReadable(const ExtraControlInfo& info) {
  return IsShownType(info.type) && info.type != ExtraControlType::Button && !info.writeOnly;
}

ExtraControlInfo InfoOf(const Query& query) {
  ExtraControlInfo info;
  info.id = query.id;
  info.name = query.name;
  info.type = TypeOf(query);
  info.minimum = query.minimum;
  info.maximum = query.maximum;
  info.step = query.step;
  info.defaultValue = query.defaultValue;
  info.readOnly = (query.flags & V4L2_CTRL_FLAG_READ_ONLY) != 0;
  info.writeOnly = (query.flags & V4L2_CTRL_FLAG_WRITE_ONLY) != 0;
  info.inactive = (query.flags & V4L2_CTRL_FLAG_INACTIVE) != 0;
  // A button has no value to read, so it is marked write-only even when the driver does not set
  // that flag.
  if (info.type == ExtraControlType::Button) info.writeOnly = true;
  return info;
}

// 0 or a negative errno other than EINVAL (an index the menu skips).
int ReadMenuItems(V4l2Device& device, ExtraControlInfo& info) {
  // For a menu from 0 to 5000 the last index asked for is 1023. The 32-bit limit keeps the cast to
  // the item's index exact, and a range that ends below zero gives no items.
  const std::int64_t first = std::max<std::int64_t>(info.minimum, 0);
  const std::int64_t last =
      std::min({info.maximum, first + kMaxMenuQueries - 1,
                static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max())});
  for (std::int64_t index = first; index <= last; ++index) {
    if (info.items.size() >= kMaxExtraMenuItems) break;
    v4l2_querymenu menu;
    std::memset(&menu, 0, sizeof menu);
    menu.id = info.id;
    menu.index = static_cast<std::uint32_t>(index);
    const int error = device.Ioctl(VIDIOC_QUERYMENU, &menu);
    // Menus may have holes; a skipped index uses up a query but no place in the list.
    if (error == -EINVAL) continue;
    if (error < 0) return error;
    ExtraMenuItem item;
    item.index = static_cast<std::int32_t>(index);
    if (info.type == ExtraControlType::IntegerMenu) {
      item.value = menu.value;
    } else {
      item.name = NameOf(menu.name);
    }
    info.items.push_back(std::move(item));
  }
  return 0;
}

// Keeps no control data between calls. Flags such as inactive can change when another control is
// written, so every call asks the driver again.
class V4l2ExtraControls final : public RefCounted<IExtraControls> {
 public:
  explicit V4l2ExtraControls(std::shared_ptr<V4l2Device> device) : m_device(std::move(device)) {}

  Status ListControls(std::vector<ExtraControlInfo>& controls) override {
    // Collected apart, so the caller's list is untouched when a later query fails.
    std::vector<ExtraControlInfo> found;
    ControlQuerier querier(*m_device);
    std::uint32_t after = 0;
    for (int asked = 0; asked < kMaxEnumerated; ++asked) {
      Query query;
      // NEXT_CTRL asks for the first control above the given id. With controls 10 and 20, the walk
      // asks after 0, 10 and 20, and the third answer is EINVAL. A driver without any controls
      // gives an empty list and StatusOk.
      const int error =
          querier.Ask(after | V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND, query);
      if (error == -EINVAL) break;  // past the last control
      if (error < 0) return StatusFromError(error);
      // Each answer must move on, or a broken driver would loop forever.
      if (query.id <= after) break;
      after = query.id;
      // Skipped controls have already moved the walk on, so leaving one out does not end it.
      if (!IsExtra(query) || found.size() >= kMaxExtraControls) continue;
      ExtraControlInfo info = InfoOf(query);
      if (info.type == ExtraControlType::Menu || info.type == ExtraControlType::IntegerMenu) {
        if (const int menuError = ReadMenuItems(*m_device, info); menuError < 0) {
          return StatusFromError(menuError);
        }
      }
      if (IsReadable(info)) {
        const int got = m_device->GetControl(info.id, info.value);
        // A control that refuses to be read is still listed, with valueRead false and value 0;
        // other errors, such as a device that is gone, fail the whole list.
        if (got < 0 && got != -EACCES && got != -EINVAL) return StatusFromError(got);
        info.valueRead = got == 0;
        if (got < 0) info.value = 0;
      }
      found.push_back(std::move(info));
    }
    controls = std::move(found);
    return StatusOk;
  }

  Status GetState(std::uint32_t id, ExtraControlState& state) override {
    ExtraControlInfo info;
    if (const Status status = Describe(id, info); Failed(status)) return status;
    ExtraControlState result;
    result.inactive = info.inactive;
    if (IsReadable(info)) {
      const int got = m_device->GetControl(id, result.value);
      // Only EACCES is tolerated here; EINVAL, which ListControls accepts, is returned as
      // StatusInvalidArgument.
      if (got < 0 && got != -EACCES) return StatusFromError(got);
      result.valueRead = got == 0;
      if (got < 0) result.value = 0;
    }
    state = result;
    return StatusOk;
  }

  Status SetValue(std::uint32_t id, std::int32_t value) override {
    ExtraControlInfo info;
    if (const Status status = Describe(id, info); Failed(status)) return status;
    // Only read-only controls are refused up front; an inactive one is still passed to the driver.
    if (info.readOnly) return StatusAccessDenied;
    switch (info.type) {
      // V4L2 ignores the value written to a button, so there is nothing to check.
      case ExtraControlType::Button:
        break;
      case ExtraControlType::Menu:
      case ExtraControlType::IntegerMenu:
        if (value < info.minimum || value > info.maximum) return StatusInvalidArgument;
        // Being in range is not enough for a menu with holes: with entries 0, 1 and 3, a 2 passes
        // the range test and is rejected here, while a 4 never gets this far.
        if (const int listed = m_device->QueryMenuEntry(id, value); listed < 0) {
          return listed == -EINVAL ? StatusInvalidArgument : StatusFromError(listed);
        }
        break;
      default:
        if (const Status checked = CheckExtraValue(info, value); Failed(checked)) return checked;
        break;
    }
    return StatusFromError(m_device->SetControl(id, value));
  }

 private:
  // The control `id` as ListControls would report it, without its menu.
  Status Describe(std::uint32_t id, ExtraControlInfo& info) {
    // With a NEXT flag in the id, the driver would describe the following control instead of the
    // one named.
    if ((id & (V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND)) != 0) {
      return StatusNotSupported;
    }
    ControlQuerier querier(*m_device);
    Query query;
    if (const int error = querier.Ask(id, query); error < 0) {
      return error == -EINVAL ? StatusNotSupported : StatusFromError(error);
    }
    if (query.id != id || !IsExtra(query)) return StatusNotSupported;
    info = InfoOf(query);
    // ListControls also reports types that IsShownType refuses, but they can be neither read nor
    // set through this interface.
    return IsShownType(info.type) ? StatusOk : StatusNotSupported;
  }

  // Shared ownership keeps the descriptor open for as long as this interface is held.
  std::shared_ptr<V4l2Device> m_device;
};

}  // namespace

RefPtr<IExtraControls> MakeV4l2ExtraControls(std::shared_ptr<V4l2Device> device) {
  return MakeRef<V4l2ExtraControls>(std::move(device));
}

}  // namespace camera::v4l2
