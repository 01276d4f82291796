// The camera's other controls as a profile keeps them: each control's
// driver id, its name and its value, stored as child elements of the
// profile's record, where the record's 37 attributes stay as they are and
// readers that know nothing of them pass them by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/xml/xml_document.h"
#include "profiles/xml/xml_node.h"

namespace profiles {

struct ExtraSetting {
  std::uint32_t id = 0;  // the driver's control id
  std::string name;      // the driver's name for it (UTF-8)
  std::int32_t value = 0;

  friend bool operator==(const ExtraSetting&, const ExtraSetting&) = default;
  // The same control: id and name both; a value is applied only to it.
  bool SameControl(std::uint32_t otherId, std::string_view otherName) const {
    return id == otherId && name == otherName;
  }
};

using ExtraSettings = std::vector<ExtraSetting>;

// Bounds on what one record may hold or a reader take from one.
inline constexpr std::size_t MaxExtraSettings = 256;
inline constexpr std::size_t ExtraSettingNameBytes = 31;

inline constexpr char16_t ExtraSettingElementName[] = u"Control";

// The record's settings in file order. A child that is no readable setting
// (an id that is no id, a name too long or empty, a value that is no 32-bit
// number) and a second child for the same control are passed over; they
// stay in the file.
ExtraSettings ReadRecordExtras(xml::XmlNode record);

// Writes each of `settings` (at most MaxExtraSettings, valid ones only) into
// `record`: the child of the same control is replaced, every other child is
// kept where it is, new ones are appended.
xml::Status WriteRecordExtras(xml::XmlDocument& document, xml::XmlNode record,
                              const ExtraSettings& settings);

// The form of a setting the store takes: a non-zero id without the
// enumeration bits, a name of 1 to ExtraSettingNameBytes bytes.
bool IsValidExtraSetting(const ExtraSetting& setting);

}  // namespace profiles
