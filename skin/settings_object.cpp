/*
 * Defines the settings object's destructor out of line; the class adds no data.
 */
#include "skin/settings_object.h"

namespace skin {

SettingsObject::~SettingsObject() = default;

}  // namespace skin
