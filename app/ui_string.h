// Translated interface texts by number: the skin's resource package first,
// the program's own string table as the fallback.
#pragma once

#include <cstddef>

#include "app/program_resources.h"

namespace skin {
class Object;
}

namespace app {

inline constexpr std::size_t UiStringChars = 260;

// The resource package loaded at start-up, or null; borrowed from the
// application, which outlives every caller.
skin::Object* UiResourcePackage();
void SetUiResourcePackage(skin::Object* package);

// The module whose string table is the fallback (stored first thing at start-up).
ModuleInstance ProgramInstance();
void SetProgramInstance(ModuleInstance instance);

// Text `id` into `buffer` of `capacity` units (terminator included); an empty
// text when neither the package nor the string table has it.
void LoadUiString(ModuleInstance instance, int id, char16_t* buffer, std::size_t capacity);

// Text `id` in one buffer of UiStringChars units shared by every call: the
// pointer stays valid, but the next call overwrites what it shows. Copy the
// text before asking for another one.
const char16_t* GetUiString(int id);

}  // namespace app
