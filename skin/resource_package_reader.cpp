// Reads the resource package file format (docs/skin-format.md).
#include <pugixml.hpp>

#include <string_view>

#include "platform/text.h"
#include "skin/layout_attributes.h"
#include "skin/resource_package.h"

namespace skin {

namespace {

constexpr std::size_t StringEntryLimit = 65536;
constexpr std::size_t ImageEntryLimit = 4096;
constexpr std::size_t ImagePathLimit = 1024;

// Packs two lower-case ASCII letters into one number, the first in the high byte: "en" is 0x65 and
// 0x6E, so 0x656E. Anything else, such as "EN" or "en-GB", fails and leaves *code untouched.
bool ParseLanguage(std::string_view text, LanguageCode* code) {
  if (text.size() != 2) return false;
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  if (!lower(text[0]) || !lower(text[1])) return false;
  *code = static_cast<LanguageCode>((static_cast<unsigned>(text[0]) << 8) |
                                    static_cast<unsigned>(text[1]));
  return true;
}

bool ParseId(const pugi::xml_node& node, int* id) {
  const auto parsed = ParseLayoutInteger(node.attribute("id").value());
  if (!parsed || *parsed < 0 || *parsed > ResourceIdLimit) return false;
  *id = static_cast<int>(*parsed);
  return true;
}

std::u16string EntryText(const pugi::xml_node& node) {
  const pugi::xml_attribute attribute = node.attribute("text");
  const char* utf8 = attribute ? attribute.value() : node.text().get();
  // A UTF-16 unit takes at most three UTF-8 bytes, so four bytes per unit leave enough input to
  // fill the limit while bounding the conversion of a huge entry.
  std::u16string text = platform::Utf8ToUtf16(std::string_view(utf8).substr(0, LayoutTextLimit * 4));
  text.resize(platform::FitUnits(text, LayoutTextLimit));
  return text;
}

}  // namespace

bool IsLanguageCode(std::int64_t value) {
  // The range check comes first because the masks below would drop higher bits and let 0x1656E
  // pass as "en".
  if (value < 0 || value > 0xFFFF) return false;
  const auto high = static_cast<char>((value >> 8) & 0xFF);
  const auto low = static_cast<char>(value & 0xFF);
  return high >= 'a' && high <= 'z' && low >= 'a' && low <= 'z';
}

bool ReadResourcePackage(const void* data, std::size_t size, ResourcePackageData* out) {
  *out = ResourcePackageData{};
  // *out is already empty here, so a failed read leaves no earlier contents behind. A malformed
  // entry further down is skipped and does not fail the package.
  if (data == nullptr || size == 0 || size > ResourceFileLimit) return false;
  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_buffer(data, size, pugi::parse_default, pugi::encoding_auto);
  if (!parsed) return false;
  const pugi::xml_node root = document.document_element();
  if (std::string_view(root.name()) != "resources") return false;

  std::size_t strings = 0;
  for (const pugi::xml_node& node : root.children()) {
    const std::string_view tag = node.name();
    if (tag == "strings") {
      LanguageCode language = 0;
      if (!ParseLanguage(node.attribute("lang").value(), &language)) continue;
      // Two blocks of one language share this table, and the first entry with an id wins.
      auto& table = out->strings[language];
      for (const pugi::xml_node& entry : node.children("string")) {
        int id = 0;
        // The count runs over all languages together; past the limit, images are still read.
        if (strings >= StringEntryLimit) break;
        if (!ParseId(entry, &id) || table.contains(id)) continue;
        table.emplace(id, EntryText(entry));
        ++strings;
      }
    } else if (tag == "image") {
      int id = 0;
      const std::string_view file = node.attribute("file").value();
      if (out->images.size() >= ImageEntryLimit || !ParseId(node, &id) || file.empty() ||
          file.size() > ImagePathLimit || out->images.contains(id)) {
        continue;
      }
      // Copied, since the view points into the XML document, which dies on return.
      out->images.emplace(id, std::string(file));
    }
  }
  return true;
}

}  // namespace skin
