// The resources the program carries itself: its string table and icon ids.
#pragma once

#include <cstddef>
#include <cstdint>

namespace app {

// Identifies the module whose resources are meant; 0 names none. The
// program is a single module, so its handle is the address of its own table.
using ModuleInstance = std::uintptr_t;

ModuleInstance ProgramModule();

inline constexpr std::int32_t ProgramIconLarge = 102;
inline constexpr std::int32_t ProgramIconSmall = 103;

// The string table entry `id` of `module` into `buffer` of `capacity` units,
// cut to fit; an unknown id or module gives an empty text. Returns the
// units copied without the terminator.
std::size_t LoadModuleString(ModuleInstance module, int id, char16_t* buffer,
                             std::size_t capacity);

}  // namespace app
