/*
 * Finds a property row by control name: both public searches pass a member pointer to one shared
 * linear scan of the catalogue.
 */
#include "camera/camera_property_catalogue.h"

namespace camera {
namespace {

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsAsciiNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (AsciiLower(*a) != AsciiLower(*b)) return false;
    // The characters matched above, so a terminator here ends both strings; a mere prefix has
    // already failed the comparison.
    if (*a == '\0') return true;
  }
}

template <typename Field>
int FindRow(const char* name, Field field) {
  if (name == nullptr) return -1;
  for (int i = 0; i < CameraPropertyCatalogue::kPropertyCount; ++i) {
    if (EqualsAsciiNoCase(CameraPropertyCatalogue::Row(i).*field, name)) return i;
  }
  return -1;
}

}  // namespace

int CameraPropertyCatalogue::FindSliderRow(const char* name) {
  return FindRow(name, &CameraPropertyRow::slider);
}

int CameraPropertyCatalogue::FindAutoCheckRow(const char* name) {
  return FindRow(name, &CameraPropertyRow::autoCheck);
}

}  // namespace camera
