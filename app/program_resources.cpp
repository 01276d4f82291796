/*
 * Serves a small table of texts compiled into the program. A lookup first checks that the handle
 * is the table's own address, then scans the rows by id.
 */
#include "app/program_resources.h"

#include <array>
#include <string_view>

#include "platform/text.h"

namespace app {
namespace {

struct StringRow {
  int id;
  std::u16string_view text;
};

// The toolkit may ask for these; the program's own code never does.
constexpr std::array<StringRow, 3> kStringTable{{
    {1, u"TARSIAPP_WNDCLASS"},
    {2, u"Corvane VIveduza Property"},
    {3, u"UI\\Frame.aui"},
}};

}  // namespace

ModuleInstance ProgramModule() { return reinterpret_cast<ModuleInstance>(&kStringTable); }

std::size_t LoadModuleString(ModuleInstance module, int id, char16_t* buffer,
                             std::size_t capacity) {
  // Writes nothing when there is no room for a terminator. Later misses still reach CopyText, with
  // an empty view.
  if (buffer == nullptr || capacity == 0) return 0;
  std::u16string_view text;
  if (module == ProgramModule()) {
    for (const StringRow& row : kStringTable) {
      if (row.id == id) text = row.text;
    }
  }
  return platform::CopyText(buffer, capacity, text);
}

}  // namespace app
