// Build tool: writes a C++ source that places a version block in the
// program file's version section.
//   version_block_generator OUTPUT.cpp LLLLCCCC Name=Value...
// LLLLCCCC is the one translation (language and code page in hexadecimal);
// the names and values are UTF-8.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "platform/version_block.h"

namespace {

// Accepts exactly eight hexadecimal digits in either case; on failure the translation is left
// untouched.
bool ParseTranslation(std::string_view text, platform::VersionTranslation* translation) {
  if (text.size() != 8) return false;
  unsigned long value = 0;
  for (char c : text) {
    unsigned long digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned long>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned long>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned long>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value * 16 + digit;
  }
  // The upper four digits are the language and the lower four the code page: 040904B0 gives 0x0409
  // and 0x04B0.
  translation->language = static_cast<std::uint16_t>(value >> 16);
  translation->codePage = static_cast<std::uint16_t>(value & 0xFFFF);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  platform::VersionTranslation translation;
  // The count is tested first, so argv[2] is read only when it exists.
  if (argc < 3 || !ParseTranslation(argv[2], &translation)) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp LLLLCCCC Name=Value...\n", argv[0]);
    return 2;
  }
  platform::VersionStringTable table{translation, {}};
  for (int i = 3; i < argc; ++i) {
    const std::string_view entry = argv[i];
    const std::size_t equals = entry.find('=');
    // The first equals sign splits the entry: A=b=c gives the value b=c, A= an empty value, and =x
    // is refused.
    if (equals == std::string_view::npos || equals == 0) {
      std::fprintf(stderr, "not Name=Value: %s\n", argv[i]);
      return 2;
    }
    table.strings.emplace_back(platform::Utf8ToUtf16(entry.substr(0, equals)),
                               platform::Utf8ToUtf16(entry.substr(equals + 1)));
  }
  const std::vector<std::uint8_t> block = platform::BuildVersionBlock({translation}, {table});
  if (block.empty()) {
    std::fprintf(stderr, "the texts do not fit a version block\n");
    return 1;
  }

  // Nothing refers to the array, so used keeps the compiler from dropping it and retain keeps the
  // linker's section collection from doing so.
  std::string source =
      "// Generated at build time: this program file's version block.\n"
      "#include <cstdint>\n\n"
      "namespace {\n\n"
      "[[gnu::used, gnu::retain, gnu::section(\"";
  source += platform::kVersionSectionName;
  source += "\")]] alignas(4) const std::uint8_t kVersionBlock[] = {";
  char byte[16];
  for (std::size_t i = 0; i < block.size(); ++i) {
    // Twelve bytes go on a row; the longest piece is 10 characters plus the terminator, within the
    // 16 available.
    std::snprintf(byte, sizeof byte, "%s0x%02x,", i % 12 == 0 ? "\n    " : " ", block[i]);
    source += byte;
  }
  source += "\n};\n\n}  // namespace\n";

  // Opened only once the block is built, so rejected input leaves an existing output as it was.
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(source.data(), 1, source.size(), out) == source.size();
  // Buffered data may fail only when flushed, so fclose is checked too, and it runs even after a
  // short write.
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
