// An enumerator over a fixed list of items, for backends that know all
// their devices or pins up front.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "camera/capture_device.h"

namespace camera {

// Enumerator is IEnumPins or IEnumMoniker; Item is the interface it hands out.
template <typename Enumerator, typename Item>
class ListEnumerator final : public RefCounted<Enumerator> {
 public:
  explicit ListEnumerator(std::vector<RefPtr<Item>> items) : m_items(std::move(items)) {}

  Status Reset() override {
    m_next = 0;
    return StatusOk;
  }
  Status Next(RefPtr<Item>& item) override {
    if (m_next >= m_items.size()) {
      item = nullptr;
      return StatusFalse;
    }
    item = m_items[m_next++];
    return StatusOk;
  }

 private:
  std::vector<RefPtr<Item>> m_items;
  std::size_t m_next = 0;
};

using ListEnumPins = ListEnumerator<IEnumPins, IPin>;
using ListEnumMoniker = ListEnumerator<IEnumMoniker, IMoniker>;

}  // namespace camera
