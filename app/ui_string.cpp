/*
 * Finds a text in the resource package or, when the package has no such item, in the string table
 * of the given module. An item whose text is empty still counts as found, so the table is not
 * asked.
 */
#include "app/ui_string.h"

#include <algorithm>
#include <limits>

#include "skin/toolkit.h"

namespace app {
namespace {

skin::Object* g_uiResourcePackage = nullptr;
ModuleInstance g_programInstance = 0;
char16_t g_uiStringBuffer[UiStringChars] = {};

}  // namespace

skin::Object* UiResourcePackage() { return g_uiResourcePackage; }
void SetUiResourcePackage(skin::Object* package) { g_uiResourcePackage = package; }

ModuleInstance ProgramInstance() { return g_programInstance; }
void SetProgramInstance(ModuleInstance instance) { g_programInstance = instance; }

void LoadUiString(ModuleInstance instance, int id, char16_t* buffer, std::size_t capacity) {
  if (buffer == nullptr || capacity == 0) return;
  if (skin::Object* item = skin::FindResourceText(g_uiResourcePackage, id)) {
    const int length = skin::GetText(item, 0, nullptr);
    // Adds one unit for the terminator and takes a negative length as 0. With a capacity of 260,
    // length 12 asks for 13 units and length 300 for 260.
    const std::size_t wanted = static_cast<std::size_t>(std::max(length, 0)) + 1;
    const std::size_t units =
        std::min({wanted, capacity, static_cast<std::size_t>(std::numeric_limits<int>::max())});
    // Leaves an empty text if GetText writes nothing.
    buffer[0] = u'\0';
    skin::GetText(item, static_cast<int>(units), buffer);
    return;
  }
  LoadModuleString(instance, id, buffer, capacity);
}

const char16_t* GetUiString(int id) {
  LoadUiString(g_programInstance, id, g_uiStringBuffer, UiStringChars);
  return g_uiStringBuffer;
}

}  // namespace app
