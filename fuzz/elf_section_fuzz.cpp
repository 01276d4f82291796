// The ELF section reader on any file contents, then the block it finds.
#include <cstddef>
#include <cstdint>

#include "platform/linux/elf_section_reader.h"
#include "platform/version_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto block = platform::ReadElfSection({data, size}, platform::kVersionSectionName, 0x10000);
  if (block) {
    platform::QueryVersionTranslations(*block);
    platform::QueryVersionString(*block, u"\\StringFileInfo\\040904b0\\FileVersion");
  }
  return 0;
}
