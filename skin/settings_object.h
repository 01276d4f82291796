// The settings object (class 256): the door to the engine-wide settings.
#pragma once

#include "skin/object.h"

namespace skin {

class SettingsObject : public Object {
 public:
  static bool IsKindOf(const Object& object) {
    return object.Kind() == ObjectKind::SettingsObject;
  }

  SettingsObject() : Object(ObjectKind::SettingsObject) {}

 protected:
  ~SettingsObject() override;
};

}  // namespace skin
